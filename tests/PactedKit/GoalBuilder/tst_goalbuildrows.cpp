// Goal entry and milestone rows: round trips, required keys that fail a row, and lenient
// keys whose malformed values read as absent and are left out when written.

#include "PactedKit/Records/GoalBuildRows.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

json entryRow()
{
    return json{{"id", "e1"},
                {"user_id", "u1"},
                {"goal_id", "g1"},
                {"value", 5.5},
                {"unit", "km"},
                {"observed_at", "2026-03-14T07:30:00.250Z"},
                {"observed_on", "2026-03-14"},
                {"kind", "measurement"},
                {"source", "manual"},
                {"note", "felt easy"},
                {"label", "Morning run"},
                {"client_id", "c-9"},
                {"deleted_at", "2026-03-15T00:00:00Z"},
                {"created_at", "2026-03-14T07:31:00Z"},
                {"updated_at", "2026-03-14T07:32:00Z"}};
}

json milestoneRow()
{
    return json{{"id", "m1"},          {"user_id", "u1"},
                {"goal_id", "g1"},     {"title", "First 5k"},
                {"position", 2},       {"done_at", "2026-03-01T10:00:00Z"},
                {"client_id", "c-1"},  {"deleted_at", "2026-03-02T10:00:00Z"},
                {"created_at", "2026-02-01T10:00:00Z"}, {"updated_at", "2026-03-02T10:00:00Z"}};
}

json changed(json row, const QString &key, const QString &value)
{
    if (value.isEmpty())
        row.erase(key.toStdString());
    else
        row[key.toStdString()] = json::parse(value.toStdString());
    return row;
}

template <class Row> Row decoded(const json &row)
{
    auto value = Row::fromJson(row);
    if (!value)
        qFatal("row did not decode: %s", qPrintable(value.error().description()));
    return *value;
}

void addRowColumns()
{
    QTest::addColumn<bool>("milestone");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // empty: the key is left out
}

} // namespace

class TstGoalBuildRows : public QObject
{
    Q_OBJECT

private slots:
    void fullRowsRoundTrip()
    {
        const auto entry = decoded<GoalEntryRow>(entryRow());
        QCOMPARE(entry.value, 5.5);
        QCOMPARE(entry.observedOn, QStringLiteral("2026-03-14"));
        QCOMPARE(entry.observedAt, QStringLiteral("2026-03-14T07:30:00.250Z"));
        QCOMPARE(entry.deletedAt, std::optional<QString>(QStringLiteral("2026-03-15T00:00:00Z")));
        QVERIFY(entry.toJson() == entryRow());
        QCOMPARE(qHash(decoded<GoalEntryRow>(entry.toJson())), qHash(entry));

        const auto milestone = decoded<GoalMilestoneRow>(milestoneRow());
        QCOMPARE(milestone.position, qint64(2));
        QCOMPARE(milestone.doneAt, std::optional<QString>(QStringLiteral("2026-03-01T10:00:00Z")));
        QVERIFY(milestone.toJson() == milestoneRow());

        // Keys are written in member order.
        const auto keys = [](const nlohmann::ordered_json &object) {
            QStringList out;
            for (const auto &item : object.items())
                out << QString::fromStdString(item.key());
            return out;
        };
        QCOMPARE(keys(milestone.toOrderedJson()),
                 (QStringList{"id", "user_id", "goal_id", "title", "position", "done_at", "client_id", "deleted_at",
                              "created_at", "updated_at"}));
        QCOMPARE(keys(entry.toOrderedJson()).mid(3, 4), (QStringList{"value", "unit", "observed_at", "observed_on"}));
    }

    void requiredKeysFailTheRow_data()
    {
        addRowColumns();
        QTest::newRow("entry id missing") << false << "id" << "";
        QTest::newRow("entry id a number") << false << "id" << "7";
        QTest::newRow("entry user null") << false << "user_id" << "null";
        QTest::newRow("entry goal missing") << false << "goal_id" << "";
        QTest::newRow("entry value text") << false << "value" << "\"5\"";
        QTest::newRow("entry value null") << false << "value" << "null";
        QTest::newRow("entry value bool") << false << "value" << "true";
        QTest::newRow("entry observed at missing") << false << "observed_at" << "";
        QTest::newRow("entry observed on missing") << false << "observed_on" << "";
        QTest::newRow("entry kind null") << false << "kind" << "null";
        QTest::newRow("entry source a number") << false << "source" << "1";
        QTest::newRow("entry created at missing") << false << "created_at" << "";
        QTest::newRow("entry updated at null") << false << "updated_at" << "null";
        QTest::newRow("milestone id missing") << true << "id" << "";
        QTest::newRow("milestone goal null") << true << "goal_id" << "null";
        QTest::newRow("milestone title missing") << true << "title" << "";
        QTest::newRow("milestone position fraction") << true << "position" << "2.5";
        QTest::newRow("milestone position text") << true << "position" << "\"2\"";
        QTest::newRow("milestone position missing") << true << "position" << "";
        QTest::newRow("milestone created at missing") << true << "created_at" << "";
        QTest::newRow("milestone updated at a number") << true << "updated_at" << "0";
    }
    void requiredKeysFailTheRow()
    {
        QFETCH(bool, milestone);
        QFETCH(QString, key);
        QFETCH(QString, value);
        if (milestone) {
            const auto row = GoalMilestoneRow::fromJson(changed(milestoneRow(), key, value));
            QVERIFY(!row);
            QCOMPARE(row.error().path, key);
        } else {
            const auto row = GoalEntryRow::fromJson(changed(entryRow(), key, value));
            QVERIFY(!row);
            QCOMPARE(row.error().path, key);
        }
    }

    void lenientKeysReadAsAbsent_data()
    {
        addRowColumns();
        QTest::newRow("entry unit missing") << false << "unit" << "";
        QTest::newRow("entry unit a number") << false << "unit" << "5";
        QTest::newRow("entry note null") << false << "note" << "null";
        QTest::newRow("entry note an object") << false << "note" << "{}";
        QTest::newRow("entry label a list") << false << "label" << "[\"a\"]";
        QTest::newRow("entry client id a bool") << false << "client_id" << "false";
        QTest::newRow("entry deleted at a number") << false << "deleted_at" << "0";
        QTest::newRow("entry deleted at null") << false << "deleted_at" << "null";
        QTest::newRow("milestone done at missing") << true << "done_at" << "";
        QTest::newRow("milestone done at a bool") << true << "done_at" << "true";
        QTest::newRow("milestone client id a number") << true << "client_id" << "3";
        QTest::newRow("milestone deleted at null") << true << "deleted_at" << "null";
    }
    void lenientKeysReadAsAbsent()
    {
        QFETCH(bool, milestone);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const json row = milestone ? milestoneRow() : entryRow();
        const json written = milestone ? decoded<GoalMilestoneRow>(changed(row, key, value)).toJson()
                                       : decoded<GoalEntryRow>(changed(row, key, value)).toJson();
        QVERIFY2(written == changed(row, key, QString()), written.dump().c_str());
    }

    void integralValuesAndUnknownKeys()
    {
        json row = entryRow();
        row["value"] = 3;
        row["done"] = true;
        const auto entry = decoded<GoalEntryRow>(row);
        QCOMPARE(entry.value, 3.0);
        QVERIFY(!entry.toJson().contains("done"));

        json milestone = milestoneRow();
        milestone["position"] = 4.0;
        milestone["done"] = false;
        QCOMPARE(decoded<GoalMilestoneRow>(milestone).position, qint64(4));
    }
};

QTEST_GUILESS_MAIN(TstGoalBuildRows)
#include "tst_goalbuildrows.moc"
