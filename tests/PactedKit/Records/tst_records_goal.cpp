#include "PactedKit/Records/Goal.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

json minimalGoal()
{
    return json{{"id", "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"},
                {"user_id", "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716"},
                {"title", "Run a marathon"},
                {"position", 2},
                {"archived", false}};
}

json receipt()
{
    return json{{"planId", "p"}, {"goalId", "g"}, {"noteId", "n"}, {"milestoneIds", {"m1"}},
                {"replayed", false}, {"areaAddedKey", "body_health"}};
}

Goal decoded(const json &row)
{
    auto goal = Goal::fromJson(row);
    if (!goal)
        qFatal("goal did not decode: %s", qPrintable(goal.error().description()));
    return *goal;
}

} // namespace

class TstRecordsGoal : public QObject
{
    Q_OBJECT

private slots:
    void minimalGoalWritesSixKeys()
    {
        const Goal goal = decoded(minimalGoal());
        QVERIFY(!goal.isState);
        QVERIFY(!goal.domain && !goal.progress && !goal.builtWork && !goal.checkinRule);
        const json out = goal.toJson();
        QCOMPARE(out.size(), size_t(6));
        QVERIFY(out.at("is_state") == json(false));
        QCOMPARE(decoded(out), goal);
    }

    void requiredFieldsFail_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("position fraction") << "position" << "2.5";
        QTest::newRow("position missing") << "position" << "";
        QTest::newRow("archived null") << "archived" << "null";
        QTest::newRow("id not uuid") << "id" << "\"x\"";
        QTest::newRow("title missing") << "title" << "";
    }
    void requiredFieldsFail()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        json row = minimalGoal();
        if (value.isEmpty())
            row.erase(key.toStdString());
        else
            row[key.toStdString()] = json::parse(value.toStdString());
        QVERIFY(!Goal::fromJson(row));
    }

    void tolerantFieldsAbsorbDefects_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("progress string") << "progress" << "\"half\"";
        QTest::newRow("is_state null") << "is_state" << "null";
        QTest::newRow("is_state string") << "is_state" << "\"true\"";
        QTest::newRow("plan note not uuid") << "plan_note_id" << "\"x\"";
        QTest::newRow("checkin rule bad weekday")
            << "checkin_rule" << R"({"enabled": true, "weekday": "monday", "local_time": "09:00"})";
        QTest::newRow("builder protocol fraction") << "builder_protocol" << "1.5";
        QTest::newRow("built work entry without status")
            << "built_work" << R"([{"status": "done"}, {"receipt": null}])";
        QTest::newRow("built work with bad receipt") << "built_work" << R"([{"status": "done", "receipt": {}}])";
        QTest::newRow("target value bool") << "target_value" << "true";
    }
    void tolerantFieldsAbsorbDefects()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        json row = minimalGoal();
        row[key.toStdString()] = json::parse(value.toStdString());
        QCOMPARE(decoded(row), decoded(minimalGoal()));
    }

    void isStateReadsOnlyBooleans()
    {
        json row = minimalGoal();
        row["is_state"] = true;
        QVERIFY(decoded(row).isState);
    }

    void builtWorkLists()
    {
        json row = minimalGoal();
        row["built_work"] = json::array();
        Goal goal = decoded(row);
        QVERIFY(goal.builtWork && goal.builtWork->empty());
        QVERIFY(goal.toJson().at("built_work") == json::array());

        row["built_work"] = json{json{{"status", "built"}, {"receipt", nullptr}},
                                 json{{"status", "committed"}, {"receipt", receipt()}}};
        goal = decoded(row);
        QCOMPARE(goal.builtWork->size(), size_t(2));
        QVERIFY(!(*goal.builtWork)[0].receipt);
        QCOMPARE(*(*goal.builtWork)[1].receipt->areaAddedKey, BuilderAreaKey::bodyHealth);
        const json out = goal.toJson();
        QVERIFY(!out["built_work"][0].contains("receipt"));
        QVERIFY(out["built_work"][1]["receipt"]["milestoneIds"] == json({"m1"}));
        QCOMPARE(decoded(out), goal);
    }

    void metricSourceKind()
    {
        Goal goal = decoded(minimalGoal());
        QVERIFY(!goal.metricSourceKind());
        goal.metricSource = QStringLiteral("Health");
        QVERIFY(!goal.metricSourceKind());
        goal.metricSource = QStringLiteral("health");
        QCOMPARE(*goal.metricSourceKind(), GoalMetricSource::health);
    }

    void fullGoalRoundTripsAndKeepsKeyOrder()
    {
        json row = minimalGoal();
        row["north_star"] = "Finish strong";
        row["progress"] = 0.25;
        row["target_value"] = 42;
        row["plan_note_id"] = "5E4D3C2B-1A09-4F8E-8D7C-6B5A49382716";
        row["checkin_rule"] = json{{"enabled", true}, {"weekday", "sun"}, {"local_time", "18:00"}};
        row["builder_protocol"] = 3;
        row["why"] = "health";
        const Goal goal = decoded(row);
        QCOMPARE(*goal.targetValue, 42.0);
        QCOMPARE(decoded(goal.toJson()), goal);
        QCOMPARE(qHash(decoded(goal.toJson())), qHash(goal));
        std::vector<std::string> keys;
        const auto ordered = goal.toOrderedJson();
        for (auto it = ordered.begin(); it != ordered.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"id", "user_id", "title", "why", "progress", "position",
                                                 "archived", "north_star", "target_value", "is_state",
                                                 "plan_note_id", "checkin_rule", "builder_protocol"}));
    }
};

QTEST_GUILESS_MAIN(TstRecordsGoal)
#include "tst_records_goal.moc"
