#include "PactedKit/Records/Habit.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

json minimalHabit()
{
    return json{{"id", "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"}, {"user_id", "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716"},
                {"label", "Walk"}, {"category", "health"}, {"position", 1}, {"active", true}};
}

json minimalLog()
{
    return json{{"id", "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"}, {"user_id", "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716"},
                {"habit_id", "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716"}, {"date", "2024-05-01"}, {"done", true}};
}

Habit habit(const json &row)
{
    auto decoded = Habit::fromJson(row);
    if (!decoded)
        qFatal("habit did not decode: %s", qPrintable(decoded.error().description()));
    return *decoded;
}

} // namespace

class TstRecordsHabit : public QObject
{
    Q_OBJECT

private slots:
    void minimalHabitTakesDefaults()
    {
        const Habit h = habit(minimalHabit());
        QCOMPARE(h.designSource, QStringLiteral("manual"));
        QCOMPARE(h.designVersion, 1);
        QVERIFY(h.showOnCalendar);
        QVERIFY(!h.kind && !h.scheduleDays && !h.pactedRule);
        const json out = h.toJson();
        QCOMPARE(out.size(), size_t(9));
        QVERIFY(out.at("design_source") == json("manual"));
        QVERIFY(out.at("show_on_calendar") == json(true));
        QCOMPARE(habit(out), h);
    }

    void fallbacks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // JSON of the field after decoding
        QTest::newRow("calendar null") << "show_on_calendar" << "null" << "true";
        QTest::newRow("calendar false") << "show_on_calendar" << "false" << "false";
        QTest::newRow("calendar string") << "show_on_calendar" << "\"no\"" << "true";
        QTest::newRow("version string") << "design_version" << "\"2\"" << "1";
        QTest::newRow("version 3") << "design_version" << "3" << "3";
        QTest::newRow("source empty") << "design_source" << "\"\"" << "\"\"";
        QTest::newRow("source number") << "design_source" << "4" << "\"manual\"";
    }
    void fallbacks()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        json row = minimalHabit();
        row[key.toStdString()] = json::parse(value.toStdString());
        QVERIFY(habit(row).toJson().at(key.toStdString()) == json::parse(expected.toStdString()));
    }

    void tolerantFieldsGiveAbsent()
    {
        json row = minimalHabit();
        row["schedule_days"] = json{1, "2", 3};
        row["weekly_target"] = "three";
        row["goal_id"] = "nope";
        row["pacted_rule"] = json{{"comparator", "lt"}};
        const Habit h = habit(row);
        QVERIFY(!h.scheduleDays && !h.weeklyTarget && !h.goalId && !h.pactedRule);

        row["schedule_days"] = json::array();
        row["pacted_rule"] = json{{"comparator", "lt"}, {"window", "day"}, {"count", 2},
                                  {"relative", {{"basis", "baseline"}, {"observeDays", 7}}}};
        const Habit full = habit(row);
        QVERIFY(full.scheduleDays && full.scheduleDays->empty());
        QVERIFY(full.toJson().at("schedule_days") == json::array());
        QCOMPARE(full.pactedRule->relative->observeDays, 7);
        QCOMPARE(habit(full.toJson()), full);
    }

    void requiredFieldsFail()
    {
        for (const char *key : {"id", "user_id", "label", "category", "position", "active"}) {
            json row = minimalHabit();
            row.erase(key);
            QVERIFY2(!Habit::fromJson(row), key);
        }
        json row = minimalHabit();
        row["position"] = 1.5;
        QVERIFY(!Habit::fromJson(row));
    }

    void chipText()
    {
        Habit h = habit(minimalHabit());
        QVERIFY(!h.chipText());
        h.metric = QStringLiteral("  steps  ");
        QCOMPARE(*h.chipText(), QStringLiteral("steps"));
        h.metric = QStringLiteral("   ");
        h.weeklyTarget = 3;
        QCOMPARE(*h.chipText(), QStringLiteral("3× / week"));
        h.weeklyTarget = 0;
        h.cadence = QStringLiteral("daily\n");
        QCOMPARE(*h.chipText(), QStringLiteral("daily"));
        h.cadence = QStringLiteral(" ");
        QVERIFY(!h.chipText());
    }

    void logIsStrict()
    {
        json row = minimalLog();
        QVERIFY(HabitLog::fromJson(row));
        row["marked_via"] = 3;
        QVERIFY(!HabitLog::fromJson(row));
        row["marked_via"] = nullptr;
        auto log = HabitLog::fromJson(row);
        QVERIFY(log && !log->markedVia);
        QVERIFY(!log->toJson().contains("marked_via"));
        row["health_receipt_id"] = "0B3C5A8E-1F2D-4C6B-9A7E-3D2F1E0C9B8A";
        QCOMPARE(*HabitLog::fromJson(HabitLog::fromJson(row)->toJson()), *HabitLog::fromJson(row));
    }

    void dayKeyIsUpperCase()
    {
        const QUuid id(QStringLiteral("0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"));
        QCOMPARE(HabitLog::dayKey(id, QStringLiteral("2024-05-01")),
                 QStringLiteral("0B3C5A8E-1F2D-4C6B-9A7E-3D2F1E0C9B8A|2024-05-01"));
    }

    void overrideNeedsEveryKey()
    {
        json row{{"id", "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"}, {"user_id", "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716"},
                 {"habit_id", "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716"}, {"on_date", "2024-05-01"},
                 {"scheduled_time", "07:30"}};
        auto value = HabitScheduleOverride::fromJson(row);
        QVERIFY(value);
        QCOMPARE(*HabitScheduleOverride::fromJson(value->toJson()), *value);
        row.erase("scheduled_time");
        QVERIFY(!HabitScheduleOverride::fromJson(row));
    }
};

QTEST_GUILESS_MAIN(TstRecordsHabit)
#include "tst_records_habit.moc"
