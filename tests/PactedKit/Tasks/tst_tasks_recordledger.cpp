#include "PactedKit/Tasks/RecordLedger.h"

#include <QtCore/QTimeZone>
#include <QtTest/QTest>

using namespace pacted;
using nlohmann::json;

namespace {

RecordUnit unit(RecordUnitKind kind, const QString &key, const QString &day,
                std::optional<QString> via = QStringLiteral("client"),
                std::optional<QString> label = std::nullopt,
                std::optional<QString> acceptedAt = std::nullopt)
{
    RecordUnit u;
    u.kind = kind;
    u.key = key;
    u.dayKey = day;
    u.via = via;
    u.label = label;
    u.acceptedAt = acceptedAt;
    u.title = key;
    return u;
}

RecordLedger emptyLedger(std::optional<qint64> daysPacted)
{
    return RecordLedger({}, std::nullopt, daysPacted, QStringLiteral("2024-04-01"),
                        RecordReference::current);
}

} // namespace

class TestTasksRecordLedger : public QObject
{
    Q_OBJECT
private slots:
    void approximateByVia()
    {
        QVERIFY(!unit(RecordUnitKind::habit, "h", "d", QStringLiteral("health")).isApproximate());
        QVERIFY(!unit(RecordUnitKind::agentHabit, "h", "d", QStringLiteral("health")).isApproximate());
        QVERIFY(unit(RecordUnitKind::task, "t", "d", QStringLiteral("health")).isApproximate());
        QVERIFY(unit(RecordUnitKind::task, "t", "d", std::nullopt).isApproximate());
        QVERIFY(!unit(RecordUnitKind::focus, "f", "d").isApproximate());
        QVERIFY(unit(RecordUnitKind::task, "t", "d", QStringLiteral("mcp")).isApproximate());
        QCOMPARE(unit(RecordUnitKind::agentTask, "K", "d").ledgerKey(), QStringLiteral("task|K"));
    }
    void pendingThenAccepted()
    {
        const QString d = QStringLiteral("2024-05-01");
        RecordDay day(d, {}, std::nullopt, RecordReference::current);
        day.insert(unit(RecordUnitKind::agentTask, "K", d, QStringLiteral("agent"), QStringLiteral("Scout")));
        QCOMPARE(day.pending, 1);
        QCOMPARE(day.agentAccepted, 0);
        QCOMPARE(day.pacted(), 0);
        day.insert(unit(RecordUnitKind::agentTask, "K", d, QStringLiteral("agent"),
                        QStringLiteral("Scout"), QStringLiteral("2024-05-01T10:00:00Z")));
        QCOMPARE(day.pending, 0);
        QCOMPARE(day.agentAccepted, 1);
        QVERIFY(day.approximate);
        QVERIFY(day.remove(QStringLiteral("task|K")));
        QCOMPARE(day.agentAccepted, 0);
        QVERIFY(!day.approximate);
        QVERIFY(!day.remove(QStringLiteral("task|K")));
    }
    void insertRules()
    {
        const QString d = QStringLiteral("2024-05-01");
        RecordDay day(d, {}, std::nullopt, RecordReference::current);
        day.insert(unit(RecordUnitKind::task, "t", QStringLiteral("2024-05-02")));
        QCOMPARE(day.tasks, 0);
        RecordDay server(RecordDayRow{d, -3, 2, 1, 0, 0, true}, RecordReference::current);
        QCOMPARE(server.habits, 0);
        QCOMPARE(server.source, RecordSource::server);
        const RecordDay before = server;
        server.insert(unit(RecordUnitKind::task, "t", d));
        QVERIFY(server == before);
        QVERIFY(!server.remove(QStringLiteral("task|t")));
        // Two units with one key: the later stays, counted once.
        RecordDay twice(d, {unit(RecordUnitKind::habit, "h", d, std::nullopt), unit(RecordUnitKind::habit, "h", d)},
                        std::nullopt, RecordReference::current);
        QCOMPARE(twice.habits, 1);
        QVERIFY(!twice.approximate);
    }
    void capsAndIndex()
    {
        RecordDay day(RecordDayRow{QStringLiteral("2024-05-01"), 15, 0, 0, 20, 0, false},
                      RecordReference::current);
        QCOMPARE(day.pacted(), 35);
        QCOMPARE(day.personUnits(), 10);
        QCOMPARE(day.indexUnits(), 22);
        QCOMPARE(day.index(), 22.0 / 5.0);
    }
    void dayKeys()
    {
        QCOMPARE(RecordLedger::dayKeys(QStringLiteral("2024-03-02"), 3),
                 (std::vector<QString>{"2024-02-29", "2024-03-01", "2024-03-02"}));
        QVERIFY(RecordLedger::dayKeys(QStringLiteral("2024-03-02"), 0).empty());
        QVERIFY(!RecordLedger::date(QStringLiteral("2024-03")));
        QVERIFY(!RecordLedger::date(QString()));
        QCOMPARE(RecordLedger::date(QStringLiteral("2024-3-2"))->date(), QDate(2024, 3, 2));
        QCOMPARE(RecordLedger::dayKey(-1, QStringLiteral("2025-01-01")).value_or("-"), QStringLiteral("2024-12-31"));
        QCOMPARE(RecordLedger::dayKey(QDateTime(QDate(2024, 5, 1), QTime(23, 30), QTimeZone("Europe/Berlin"))),
                 QStringLiteral("2024-05-01"));
    }
    void window()
    {
        RecordLedger ledger = emptyLedger(std::nullopt);
        ledger.days.emplace(QStringLiteral("2024-05-06"),
                            RecordDay(RecordDayRow{QStringLiteral("2024-05-06"), 4, 0, 0, 0, 0, false}, ledger.reference));
        ledger.days.emplace(QStringLiteral("2024-05-07"),
                            RecordDay(RecordDayRow{QStringLiteral("2024-05-07"), 0, 3, 0, 0, 1, false}, ledger.reference));
        ledger.days.emplace(QStringLiteral("2024-04-01"),
                            RecordDay(RecordDayRow{QStringLiteral("2024-04-01"), 9, 0, 0, 0, 0, false}, ledger.reference));
        const RecordWindow w = ledger.window(7, QStringLiteral("2024-05-07"));
        QCOMPARE(w.days.size(), size_t(2));
        QCOMPARE(w.pacted, 7);
        QCOMPARE(w.pending, 1);
        QCOMPARE(w.index, 0.2);
    }
    void applyDeltas()
    {
        RecordLedger ledger = emptyLedger(qint64(4));
        const QString d = QStringLiteral("2024-05-01");
        const auto add = RecordDelta::make(RecordUnitKind::task, QStringLiteral("T"), d, true);
        ledger.apply(add);
        QCOMPARE(ledger.days.count(d), size_t(1));
        QCOMPARE(*ledger.daysPacted, 5);
        QVERIFY(ledger.insightUnitsByKey.contains(QStringLiteral("task|T")));
        auto withdraw = add;
        withdraw.added = false;
        ledger.apply(withdraw);
        QCOMPARE(ledger.days.count(d), size_t(0));
        QCOMPARE(*ledger.daysPacted, 4);
        QVERIFY(ledger.insightUnitsByKey.isEmpty());

        // A withdrawal of a unit the day does not hold changes no counts.
        ledger.apply(add);
        ledger.insightUnitsByKey.insert(QStringLiteral("task|X"), add.unit);
        ledger.apply(RecordDelta::make(RecordUnitKind::task, QStringLiteral("X"), d, false));
        QCOMPARE(ledger.days.at(d).tasks, 1);
        QCOMPARE(*ledger.daysPacted, 5);
        QVERIFY(!ledger.insightUnitsByKey.contains(QStringLiteral("task|X")));

        // A day with notes stays after its last unit goes.
        ledger.days.at(d).activity = RecordActivity{2, 0};
        ledger.apply(withdraw);
        QCOMPARE(ledger.days.count(d), size_t(1));
        QCOMPARE(ledger.days.at(d).pacted(), 0);
        QCOMPARE(*ledger.daysPacted, 4);

        // Before the boundary: ignored.
        ledger.apply(RecordDelta::make(RecordUnitKind::task, QStringLiteral("old"), QStringLiteral("2024-03-01"), true));
        QCOMPARE(ledger.days.count(QStringLiteral("2024-03-01")), size_t(0));

        RecordLedger noCount = emptyLedger(std::nullopt);
        noCount.apply(add);
        QVERIFY(!noCount.daysPacted);
    }
    void snapshotCoding()
    {
        RecordServerSnapshot snapshot;
        snapshot.scope = {QUuid::createUuid(), 7};
        snapshot.fetchedAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
        snapshot.days = {RecordDayRow{QStringLiteral("2024-05-01"), 1, 2, 3, 4, 5, true}};
        const json out = snapshot.toJson();
        QCOMPARE(out.size(), size_t(3));
        QVERIFY(out.contains("scope") && out.contains("fetchedAt") && out.contains("days"));
        QCOMPARE(out["scope"].size(), size_t(2));
        QCOMPARE(out["scope"]["userID"].get<std::string>(), wire::toUtf8(wire::uuidText(snapshot.scope.userID)));
        QCOMPARE(out["days"][0]["agent_accepted"].get<int>(), 4);
        auto back = RecordServerSnapshot::fromJson(out);
        QVERIFY(back);
        QVERIFY(*back == snapshot);
        json broken = out;
        broken["scope"].erase("generation");
        QVERIFY(!RecordServerSnapshot::fromJson(broken));
        QCOMPARE(RecordDayRow{}.toOrderedJson().dump(),
                 std::string(R"({"day":"","habits":0,"tasks":0,"focus":0,"pending":0,"approximate":false,"agent_accepted":0})"));
        json row = json::parse(R"({"day":"d","habits":0,"tasks":0,"focus":0,"pending":0,"approximate":false})");
        QVERIFY(!RecordDayRow::fromJson(row));
    }
    void referenceFigures()
    {
        const RecordReference r = RecordReference::current;
        QCOMPARE(r.version, 1);
        QCOMPARE(r.pactedPerDay, 5);
        QCOMPARE(r.pactedPerWeek, 35);
        QCOMPARE(r.caps.habits, 10);
        QCOMPARE(r.caps.tasks, 12);
        QCOMPARE(r.caps.focus, 6);
        QCOMPARE(r.caps.agents, 12);
        QCOMPARE(r.localWindowDays, 30);
        QVERIFY(r == RecordReference{});
    }
    void referenceDayCount()
    {
        const json fixture = json::parse(R"({
          "schema": "pacted.record-fixture/1", "from": "2025-03-01", "to": "2025-03-03",
          "habit_logs": [
            {"date": "2025-03-01", "done": true, "marked_via": "health"},
            {"date": "2025-03-01", "done": true, "marked_via": "agent", "marked_by_label": "Scout"},
            {"date": "2025-03-02", "done": true, "marked_via": "client", "marked_by_label": "Scout", "marked_accepted_at": "t"},
            {"date": "2025-03-02", "done": false},
            {"date": "2025-02-28", "done": true, "marked_via": "client"},
            {"date": "2025-03-03", "done": true, "marked_via": "client"}
          ],
          "tasks": [
            {"done": true, "completed_day": "2025-03-01", "completed_at": "2025-03-09T10:00:00Z", "updated_at": "x", "completed_via": "client"},
            {"done": true, "completed_at": "2025-03-02T01:30:00+02:00", "updated_at": "x", "completed_via": "client"},
            {"done": true, "completed_at": "2025-03-01T23:30:00.250Z", "updated_at": "2025-03-03T08:00:00Z", "completed_via": "backfill"},
            {"done": true, "updated_at": "garbage", "completed_via": "client"},
            {"done": false, "completed_day": "2025-03-01", "updated_at": "x"}
          ],
          "focus_sessions": [
            {"completed": true, "minutes": 25, "day": "2025-03-02"},
            {"completed": true, "minutes": 0, "day": "2025-03-02"},
            {"completed": true, "day": "2025-03-02"},
            {"completed": false, "minutes": 30, "day": "2025-03-02"},
            {"completed": true, "minutes": 30, "started_at": "2025-03-03T09:00:00Z"}
          ],
          "days": [
            {"day": "2025-03-01", "habits": 1, "tasks": 2, "focus": 0, "pending": 1, "approximate": true, "agent_accepted": 0},
            {"day": "2025-03-02", "habits": 0, "tasks": 0, "focus": 1, "pending": 0, "approximate": false, "agent_accepted": 1},
            {"day": "2025-03-03", "habits": 1, "tasks": 1, "focus": 1, "pending": 0, "approximate": true, "agent_accepted": 0}
          ]})");
        auto decoded = RecordLedger::Fixture::fromJson(fixture);
        QVERIFY2(decoded, decoded ? "" : qPrintable(decoded.error().description()));
        const auto days = RecordLedger::referenceDays(decoded->from, decoded->to, decoded->habitLogs,
                                                      decoded->tasks, decoded->focusSessions);
        QCOMPARE(days.size(), decoded->days.size());
        for (size_t i = 0; i < days.size(); ++i)
            QVERIFY2(days[i] == decoded->days[i], qPrintable(QString::fromStdString(days[i].toJson().dump())));
        QVERIFY(RecordLedger::referenceDays(QStringLiteral("2025-01-01"), QStringLiteral("2025-01-02"), {}, {}, {}).empty());
        json broken = fixture;
        broken.erase("focus_sessions");
        QVERIFY(!RecordLedger::Fixture::fromJson(broken));
    }
};

QTEST_GUILESS_MAIN(TestTasksRecordLedger)
#include "tst_tasks_recordledger.moc"
