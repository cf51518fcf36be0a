// The store's realtime channel against the local service: notices, debounce, gaps,
// refused joins, and the health tick on the store's clock.

#include "Pacted/Store/MacStore.h"
#include "Platform/Reachability/Reachability.h"
#include "PactedKit/Backend/Realtime.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

const QUuid goalID = QUuid::fromString(QStringLiteral("10000000-0000-4000-8000-000000000001"));
const QUuid habitID = QUuid::fromString(QStringLiteral("10000000-0000-4000-8000-000000000002"));
const QUuid taskID = QUuid::fromString(QStringLiteral("10000000-0000-4000-8000-000000000003"));
const QUuid noteID = QUuid::fromString(QStringLiteral("10000000-0000-4000-8000-000000000004"));

std::string text(const QUuid &id) { return wire::uuidText(id).toLower().toStdString(); }
std::string freshID() { return text(QUuid::createUuid()); }

// A row the service accepts for each streamed table, owned by `user`.
json rowFor(const QString &table, const std::string &user)
{
    const std::string t = table.toStdString();
    json row = {{"user_id", user}, {"id", freshID()}};
    if (t == "tasks") row["title"] = "Call the plumber";
    else if (t == "habits") row.update({{"label", "Walk"}, {"category", "health"}});
    else if (t == "habit_groups") row["name"] = "Mornings";
    else if (t == "habit_logs") row.update({{"habit_id", text(habitID)}, {"date", "2026-01-02"}});
    else if (t == "meals") row["name"] = "Soup";
    else if (t == "workouts") row["name"] = "Run";
    else if (t == "events") row.update({{"title", "Dentist"}, {"date", "2026-01-02"}});
    else if (t == "goals") row["title"] = "Read more";
    else if (t == "goal_entries") row["goal_id"] = text(goalID);
    else if (t == "goal_milestones") row.update({{"goal_id", text(goalID)}, {"title", "Half way"}});
    else if (t == "subtasks") row.update({{"task_id", text(taskID)}, {"title", "Find the number"}});
    else if (t == "task_comments") row.update({{"task_id", text(taskID)}, {"body", "Done soon"}});
    else if (t == "task_note_links") row.update({{"task_id", text(taskID)}, {"note_id", text(noteID)}});
    else if (t == "task_asks") row = {{"id", freshID()}, {"owner_user_id", user}, {"task_id", text(taskID)}};
    else if (t == "lifts") row.update({{"exercise", "Squat"}, {"weight_kg", 60.0}, {"reps", 5}});
    else if (t == "mood_logs") row.update({{"date", "2026-01-03"}, {"mood", 4}});
    else if (t == "sleep_days") row = {{"user_id", user}, {"date", "2026-01-04"}};
    else if (t == "daily_plans") row = {{"user_id", user}, {"plan_date", "2026-01-04"}};
    else if (t == "user_facts") row.update({{"kind", "preference"}, {"text", "Mornings"}});
    return row;
}

// GET requests of the service's journal for one table.
int readsOf(test::LocalServiceControl &control, const QString &table)
{
    int count = 0;
    for (const json &entry : control.journal(QStringLiteral("/rest/v1/") + table))
        if (entry.value("method", std::string()) == "GET" && entry.value("path", std::string()) == "/rest/v1/" + table.toStdString())
            ++count;
    return count;
}

} // namespace

class StoreRealtimeTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SignedInKit> m_kit;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<Reachability> m_reachability;
    std::unique_ptr<MacStore> m_store;

    // A store of the kit's person whose reads go to the local service; its timers run on a
    // manual clock while the network runs in real time.
    void startStore(bool realtime = true)
    {
        MacStore::Reads reads = MacStore::Reads::service();
        reads.realtime = realtime;
        m_store = std::make_unique<MacStore>(nullptr, reads, *m_clock);
        MacRealtimeSync::Environment env = MacRealtimeSync::Environment::process();
        env.reachability = m_reachability.get();
        env.watchSystemSleep = false;
        m_store->configureRealtime(env);
        QCoro::waitFor(m_store->activateAccount(m_kit->user));
    }

    // A store whose realtime side has no service to join: the health tick and the
    // triggers run alone on the manual clock.
    void startUnjoinableStore(std::function<std::optional<QUuid>()> sessionOwner = {})
    {
        startStore(false);
        MacRealtimeSync::Environment env;
        env.reachability = m_reachability.get();
        env.watchSystemSleep = false;
        env.sessionOwner = std::move(sessionOwner);
        m_store->configureRealtime(env);
    }

    bool waitJoined()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (m_store->realtime().health().channelJoined && m_store->syncing() == false)
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return false;
    }

    // The person's id as the service writes it.
    std::string me() const { return text(m_kit->user); }

    json seedParents()
    {
        const std::string user = me();
        return m_kit->service.control().seed({{"goals", {{{"id", text(goalID)}, {"user_id", user}, {"title", "Parent"}}}},
                                              {"habits", {{{"id", text(habitID)}, {"user_id", user}, {"label", "Parent"}, {"category", "health"}}}},
                                              {"tasks", {{{"id", text(taskID)}, {"user_id", user}, {"title", "Parent"}}}},
                                              {"notes", {{{"id", text(noteID)}, {"user_id", user}, {"title", "Parent"}}}}});
    }

private slots:
    void initTestCase() { qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1"); }

    void init()
    {
        m_kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(m_kit->ok(), qPrintable(m_kit->error()));
        m_clock = std::make_unique<ManualClock>();
        m_reachability = std::make_unique<Reachability>(false, true);
    }

    void cleanup()
    {
        m_store.reset();
        QTest::qWait(50);
        m_kit.reset();
        m_reachability.reset();
        m_clock.reset();
    }

    void theChannelStreamsEveryTableUnderAFreshTopic()
    {
        QCOMPARE(MacRealtimeSync::streamedTables(false).size(), 21);
        QCOMPARE(MacRealtimeSync::streamedTables(true).size(), 23);
        QCOMPARE(MacRealtimeSync::streamedTables(true).mid(21), (QStringList{"task_agent_links", "agents"}));
        startStore();
        QVERIFY(waitJoined());
        const QString first = m_store->realtime().channelTopic();
        QVERIFY(first.startsWith(MacRealtimeSync::topicPrefix()));
        QCOMPARE(first.size(), MacRealtimeSync::topicPrefix().size() + 36);
        QCOMPARE(first, first.toLower());
        const json state = m_kit->service.control().realtimeState();
        QCOMPARE(state["sockets"].size(), 1u);
        const json channel = state["sockets"][0]["channels"][0];
        QCOMPARE(channel["topic"], "realtime:" + first.toStdString());
        QCOMPARE(channel["user_id"], me());
        json tables = json::array();
        for (const QString &t : MacRealtimeSync::streamedTables(false))
            tables.push_back(t.toStdString());
        QCOMPARE(channel["tables"], tables);

        // A second subscribe removes the first channel before making its own.
        QCoro::waitFor(m_store->subscribeRealtime());
        QVERIFY(waitJoined());
        QVERIFY(m_store->realtime().channelTopic() != first);
        const json after = m_kit->service.control().realtimeState();
        QCOMPARE(after["sockets"][0]["channels"].size(), 1u);
        QCOMPARE(after["sockets"][0]["channels"][0]["topic"], "realtime:" + m_store->realtime().channelTopic().toStdString());
    }

    void aBurstOfTaskNoticesGivesOneReadAtTheCeiling()
    {
        startStore();
        QVERIFY(waitJoined());
        auto &control = m_kit->service.control();
        QSignalSpy notices(m_store->realtime().channel(), &backend::RealtimeChannel::postgresChange);
        control.clearJournal();
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                m_clock->advance(500);
            control.seed({{"tasks", {rowFor("tasks", me())}}}, true);
            QTRY_COMPARE(notices.count(), i + 1);
        }
        // Notices at 0.0, 0.5 and 1.0 s: nothing read before 1.5 s, one read at 1.5 s.
        m_clock->advance(499);
        QTest::qWait(200);
        QCOMPARE(readsOf(control, "tasks"), 0);
        m_clock->advance(1);
        QTRY_COMPARE(readsOf(control, "tasks"), 1);
        QTRY_COMPARE(m_store->tasks().size(), size_t(3));
        QTest::qWait(200);
        QCOMPARE(readsOf(control, "tasks"), 1);

        // A single notice is read 0.6 s later.
        control.clearJournal();
        control.seed({{"tasks", {rowFor("tasks", me())}}}, true);
        QTRY_COMPARE(notices.count(), 4);
        m_clock->advance(599);
        QTest::qWait(100);
        QCOMPARE(readsOf(control, "tasks"), 0);
        m_clock->advance(1);
        QTRY_COMPARE(readsOf(control, "tasks"), 1);
    }

    void eachStreamedTableNoticeReadsThatTable_data()
    {
        QTest::addColumn<QString>("table");
        for (const QString &table : MacRealtimeSync::streamedTables(false))
            QTest::newRow(qPrintable(table)) << table;
    }
    void eachStreamedTableNoticeReadsThatTable()
    {
        QFETCH(QString, table);
        seedParents();
        startStore();
        QVERIFY(waitJoined());
        auto &control = m_kit->service.control();
        QSignalSpy notices(m_store->realtime().channel(), &backend::RealtimeChannel::postgresChange);
        control.clearJournal();
        const json row = rowFor(table, me());
        const json seeded = control.seed({{table.toStdString(), {row}}}, true);
        QVERIFY2(!seeded.is_null(), qPrintable(control.lastError()));
        QTRY_COMPARE(notices.count(), 1);
        m_clock->advance(MacRealtimeSync::debounceMs);
        QTRY_COMPARE(readsOf(control, table), 1);
        if (!MacStore::realtimeTables().contains(table)) {
            QTRY_COMPARE(m_store->tableRows(table).size(), size_t(1));
        }
    }

    void anotherAccountsChangesAreNeverHeard()
    {
        startStore();
        QVERIFY(waitJoined());
        auto &control = m_kit->service.control();
        const auto other = control.signIn(QStringLiteral("bob@example.com"));
        QSignalSpy notices(m_store->realtime().channel(), &backend::RealtimeChannel::postgresChange);
        json row = rowFor("tasks", other.userId.toStdString());
        const auto inserted = m_kit->service.send("POST", "/rest/v1/tasks", QByteArray::fromStdString(row.dump()), other.accessToken,
                                                  {{"Content-Type", "application/json"}});
        QCOMPARE(inserted.status, 201);
        const json rename = {{"title", "Renamed"}};
        const auto updated = m_kit->service.send("PATCH", QStringLiteral("/rest/v1/tasks?id=eq.%1").arg(QString::fromStdString(row["id"])),
                                                 QByteArray::fromStdString(rename.dump()), other.accessToken,
                                                 {{"Content-Type", "application/json"}});
        QCOMPARE(updated.status / 100, 2);
        // One of our own afterwards is heard: the channel was listening all along.
        control.seed({{"tasks", {rowFor("tasks", me())}}}, true);
        QTRY_COMPARE(notices.count(), 1);
        QTest::qWait(300);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).value<backend::PostgresChange>().record["user_id"], me());
    }

    void aNoteDeletionWithAnIdRemovesTheNoteWithoutARead()
    {
        seedParents();
        startStore();
        QVERIFY(waitJoined());
        QTRY_COMPARE(m_store->notes().size(), size_t(1));
        auto &control = m_kit->service.control();
        QSignalSpy notices(m_store->realtime().channel(), &backend::RealtimeChannel::postgresChange);
        control.clearJournal();
        const auto removed = m_kit->service.send("DELETE", QStringLiteral("/rest/v1/notes?id=eq.%1").arg(wire::uuidText(noteID)),
                                                 {}, Supa::currentSession()->accessToken.toUtf8());
        QCOMPARE(removed.status / 100, 2);
        QTRY_COMPARE(notices.count(), 1);
        QTRY_COMPARE(m_store->notes().size(), size_t(0));
        m_clock->advance(MacRealtimeSync::debounceCeilingMs);
        QTest::qWait(200);
        QCOMPARE(readsOf(control, "notes"), 0);
    }

    // Rows written while the channel was down never arrive as notices: the join that
    // ends the gap reads every streamed table again.
    void rowsInsertedWhileTheSocketWasDroppedAreReadAfterTheRejoin()
    {
        startStore();
        QVERIFY(waitJoined());
        auto &control = m_kit->service.control();
        QCOMPARE(control.call("POST", "/realtime/drop")["status"], 200);
        const std::string user = me();
        const json task = rowFor("tasks", user);
        const json meal = rowFor("meals", user);
        control.seed({{"tasks", {task}}, {"meals", {meal}}}, true);
        // The client reconnects by itself a second later; the store's own rebuild waits 2 s
        // on its clock, which this test never advances far enough for.
        QTRY_VERIFY_WITH_TIMEOUT(m_store->tasks().size() == 1, 10000);
        QTRY_COMPARE(m_store->tableRows("meals").size(), size_t(1));
        QCOMPARE(m_store->tableRows("meals")[0]["id"], meal["id"]);
        QVERIFY(m_store->realtime().trace().contains("gapRead"));

        // The same once the store's own rebuild runs.
        QCOMPARE(control.call("POST", "/realtime/drop")["status"], 200);
        control.seed({{"tasks", {rowFor("tasks", user)}}}, true);
        QTRY_VERIFY(!m_store->realtime().health().socketLive);
        m_clock->advance(MacRealtimeSync::socketDropGraceMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_store->tasks().size() == 2, 10000);
        QVERIFY(m_store->realtime().trace().contains("rebuild:socketDropped"));
    }

    void refusedJoinsRetryAtGrowingIntervals()
    {
        auto &control = m_kit->service.control();
        QCOMPARE(control.call("POST", "/realtime/refuse", {{"times", 7}, {"reason", "feed not ready"}})["status"], 200);
        startStore();
        QSignalSpy refused(&m_store->realtime(), &MacRealtimeSync::joinRefused);
        QTRY_COMPARE(refused.count(), 1);
        const qint64 expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
        for (int attempt = 1; attempt <= 7; ++attempt) {
            QCOMPARE(refused.last().at(0).toInt(), attempt);
            QVERIFY(m_store->realtime().retryPending());
            m_clock->advance(expected[attempt - 1] - 1);
            QTest::qWait(50);
            QCOMPARE(refused.count(), attempt);
            control.clearJournal();
            m_clock->advance(1);
            if (attempt < 7)
                QTRY_COMPARE(refused.count(), attempt + 1);
        }
        // The eighth joins and, as it ends a gap, reads every streamed table.
        QVERIFY(waitJoined());
        QTRY_COMPARE(readsOf(control, "meals"), 1);
        QTRY_COMPARE(readsOf(control, "user_facts"), 1);
        const QStringList trace = m_store->realtime().trace();
        QCOMPARE(trace.count("joinRefused"), 7);
        QVERIFY(trace.contains("joinRefused:subscription_failed"));
    }

    void aSubscribeForAnAccountSwitchedAwayLeavesNoChannel()
    {
        startStore();
        QVERIFY(waitJoined());
        const MacAccountScope stale = *m_store->accountScope();
        m_store->signOut();
        QVERIFY(!m_store->realtime().hasChannel());
        QCoro::waitFor(m_store->realtime().subscribeRealtime(stale, 1));
        QVERIFY(!m_store->realtime().hasChannel());
        QTRY_COMPARE(m_kit->service.control().realtimeState()["sockets"].size(), 0u);
    }

    void signingOutWhileTheChannelJoinsLeavesNoChannel()
    {
        startStore(); // the join has been sent, its answer not read yet
        QVERIFY(m_store->realtime().hasChannel());
        QVERIFY(!m_store->realtime().health().channelJoined);
        m_store->signOut();
        QVERIFY(!m_store->realtime().hasChannel());
        QTest::qWait(300);
        QTRY_VERIFY(m_kit->service.control().realtimeState()["sockets"].empty()
                    || m_kit->service.control().realtimeState()["sockets"][0]["channels"].empty());
        // A rebuild while joining leaves exactly the new channel.
        QCoro::waitFor(m_store->activateAccount(m_kit->user));
        QCoro::waitFor(m_store->subscribeRealtime());
        QVERIFY(waitJoined());
        QTRY_COMPARE(m_kit->service.control().realtimeState()["sockets"][0]["channels"].size(), 1u);
    }

    // The health tick on the store's clock, without a service to join.
    void healthChecks_data()
    {
        QTest::addColumn<double>("heartbeatAge");
        QTest::addColumn<double>("subscribeAge"); // < 0: none
        QTest::addColumn<double>("rebuildAge");   // < 0: none
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("ownSession");
        QTest::addColumn<bool>("poll");
        QTest::addColumn<bool>("rebuild");
        QTest::newRow("heartbeat 59 s") << 59.0 << -1.0 << 100.0 << true << true << false << false;
        QTest::newRow("heartbeat 60 s") << 60.0 << -1.0 << 100.0 << true << true << false << false;
        QTest::newRow("heartbeat 61 s") << 61.0 << -1.0 << 100.0 << true << true << true << true;
        QTest::newRow("rebuilt 20 s ago") << 61.0 << -1.0 << 20.0 << true << true << true << false;
        QTest::newRow("joining 5 s") << 61.0 << 5.0 << 5.0 << true << true << false << false;
        QTest::newRow("joining 10 s") << 61.0 << 10.0 << 10.0 << true << true << true << false;
        QTest::newRow("offline") << 500.0 << -1.0 << -1.0 << false << true << false << false;
        QTest::newRow("foreign session") << 500.0 << -1.0 << -1.0 << true << false << false << false;
    }
    void healthChecks()
    {
        QFETCH(double, heartbeatAge);
        QFETCH(double, subscribeAge);
        QFETCH(double, rebuildAge);
        QFETCH(bool, online);
        QFETCH(bool, ownSession);
        QFETCH(bool, poll);
        QFETCH(bool, rebuild);
        const QUuid user = m_kit->user;
        startUnjoinableStore([user, ownSession] { return std::optional<QUuid>(ownSession ? user : QUuid::createUuid()); });
        m_reachability->setOnline(online);
        m_clock->advance(1000 * 1000);
        const double now = m_store->realtime().now();
        PactedRealtimeHealth h;
        h.socketLive = true;
        h.channelJoined = subscribeAge < 0;
        h.lastHeartbeatOK = now - heartbeatAge;
        if (subscribeAge >= 0)
            h.subscribedAt = now - subscribeAge;
        if (rebuildAge >= 0)
            h.lastRebuild = now - rebuildAge;
        m_store->realtime().restoreHealth(h);
        QCOMPARE(m_store->realtime().checkRealtimeHealth(*m_store->accountScope(), now), poll);
        QCOMPARE(m_store->realtime().trace().contains("rebuild:unhealthyTick"), rebuild);
        if (poll && m_store->realtime().pollRefreshRunning()) // one poll read at a time
            QVERIFY(!m_store->realtime().checkRealtimeHealth(*m_store->accountScope(), now));
    }

    void ticksPollEveryTenSecondsAndRebuildAtMostEveryThirty()
    {
        const QUuid user = m_kit->user;
        startUnjoinableStore([user] { return std::optional<QUuid>(user); });
        QCoro::waitFor(m_store->subscribeRealtime()); // no service: never joins
        QStringList events;
        connect(&m_store->realtime(), &MacRealtimeSync::traced, this, [&](const QString &entry) {
            if (entry == "poll" || entry.startsWith("rebuild:"))
                events << QStringLiteral("%1@%2").arg(entry).arg(m_clock->monotonic() / 1000);
        });
        for (int i = 0; i < 10; ++i) {
            m_clock->advance(MacRealtimeSync::pollIntervalMs);
            QTRY_VERIFY(!m_store->realtime().pollRefreshRunning());
        }
        // Subscribed at 0: the tick at 10 s polls (the subscribe also counts as a rebuild),
        // the tick at 30 s rebuilds, which subscribes again, so the next is at 60 s.
        QCOMPARE(events, (QStringList{"poll@10", "poll@20", "poll@30", "rebuild:unhealthyTick@30", "poll@40", "poll@50",
                                      "poll@60", "rebuild:unhealthyTick@60", "poll@70", "poll@80", "poll@90",
                                      "rebuild:unhealthyTick@90", "poll@100"}));
    }

    void aWallClockJumpCountsAsAWake()
    {
        startUnjoinableStore();
        QCoro::waitFor(m_store->subscribeRealtime());
        m_clock->advance(MacRealtimeSync::pollIntervalMs);
        QVERIFY(!m_store->realtime().trace().contains("trigger:wake"));
        m_clock->setNow(m_clock->now().addSecs(3600)); // slept an hour
        m_clock->advance(MacRealtimeSync::pollIntervalMs);
        QVERIFY(m_store->realtime().trace().contains("trigger:wake"));
        QVERIFY(m_store->realtime().trace().contains("rebuild:wake"));
    }

    void triggersWhileRebuildingStartNoSecondRebuild()
    {
        startUnjoinableStore();
        auto &rt = m_store->realtime();
        rt.rebuildRealtime(*m_store->accountScope(), PactedRealtimeTrigger::socketDropped); // waits 2 s
        QVERIFY(rt.rebuildInFlight());
        rt.triggerRealtime(PactedRealtimeTrigger::wake);
        QCOMPARE(rt.trace().count("trigger:wake"), 1);
        QCOMPARE(rt.trace().filter("rebuild:").size(), 1);
        QCOMPARE(rt.trace().count("notesDelta"), 1); // the trigger forces a notes delta
        m_clock->advance(MacRealtimeSync::socketDropGraceMs);
        QTRY_VERIFY(!rt.rebuildInFlight());
        QCOMPARE(rt.trace().count("subscribe"), 1);

        // Unforced notes deltas are spaced one second apart.
        const int before = rt.trace().count("notesDelta");
        rt.requestNotesDelta(false);
        m_clock->advance(500);
        rt.requestNotesDelta(false);
        QCOMPARE(rt.trace().count("notesDelta"), before + 1);
        m_clock->advance(500);
        rt.requestNotesDelta(false);
        QCOMPARE(rt.trace().count("notesDelta"), before + 2);

        // The stop clears the flag; signed out, triggers leave no trace.
        rt.stopRealtimeLifecycle();
        QVERIFY(!rt.rebuildInFlight());
        QVERIFY(!rt.health().channelJoined);
        m_store->signOut();
        const int size = rt.trace().size();
        rt.triggerRealtime(PactedRealtimeTrigger::wake);
        QCOMPARE(rt.trace().size(), size);
    }

    void theTraceKeepsTheLatestEntriesOnly()
    {
        startStore(false);
        auto &rt = m_store->realtime();
        for (int i = 0; i < 300; ++i) {
            m_clock->advance(1000);
            rt.requestNotesDelta(false);
        }
        QCOMPARE(rt.trace().size(), MacRealtimeSync::traceCapacity);
    }
};

QTEST_GUILESS_MAIN(StoreRealtimeTest)
#include "tst_store_realtime.moc"
