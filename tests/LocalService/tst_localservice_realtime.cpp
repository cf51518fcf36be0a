// Realtime channels: joins with postgres_changes bindings, replies, heartbeats, token
// updates, refusals of bindings, change messages to those who may read the row (deletes to
// every subscriber of the table), filters compared as the column's type, both frame forms,
// binary broadcasts, presence joins and leaves, and private channels.

#include "tests/support/LocalServiceFixture.h"

#include <QtCore/QUuid>
#include <QtTest/QTest>
#include <QtWebSockets/QWebSocket>

using pacted::test::LocalServiceFixture;
using pacted::test::LocalServiceSession;

namespace {

QByteArray body(const nlohmann::json& j) { return QByteArray::fromStdString(j.dump()); }

// A socket that keeps every frame it receives, as {"topic","event","payload","ref"}.
class Client {
public:
    Client(LocalServiceFixture& service, bool arrayFrames = false) : arrays_(arrayFrames)
    {
        QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, [this](const QByteArray& bytes) { binaries.push_back(bytes); });
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
            auto f = nlohmann::json::parse(text.toStdString(), nullptr, false);
            if (f.is_array() && f.size() == 5)
                f = {{"join_ref", f[0]}, {"ref", f[1]}, {"topic", f[2]}, {"event", f[3]}, {"payload", f[4]}};
            frames.push_back(f);
        });
        socket_.open(service.realtimeSocketUrl(arrays_ ? QStringLiteral("2.0.0") : QStringLiteral("1.0.0")));
        // Connected, or refused (the state falls back to unconnected).
        (void)QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState || socket_.state() == QAbstractSocket::UnconnectedState; }, 5000);
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    void send(const std::string& topic, const std::string& event, const nlohmann::json& payload, const std::string& ref)
    {
        nlohmann::json f = arrays_ ? nlohmann::json::array({ref, ref, topic, event, payload})
                                   : nlohmann::json{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}, {"join_ref", ref}};
        socket_.sendTextMessage(QString::fromStdString(f.dump()));
    }

    // The first frame (after `from`) that satisfies the test, waiting up to 5 s.
    std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& test, size_t from = 0)
    {
        std::optional<nlohmann::json> found;
        (void)QTest::qWaitFor([&] {
            for (size_t i = from; i < frames.size(); ++i)
                if (test(frames[i])) {
                    found = frames[i];
                    return true;
                }
            return false;
        }, 5000);
        return found;
    }

    std::optional<nlohmann::json> reply(const std::string& ref)
    {
        return waitFor([&](const nlohmann::json& f) { return f["event"] == "phx_reply" && f["ref"] == ref; });
    }

    void sendBinary(const QByteArray& frame) { socket_.sendBinaryMessage(frame); }

    void join(const std::string& topic, const QByteArray& token, const nlohmann::json& bindings, const std::string& ref)
    {
        nlohmann::json payload = {{"config", {{"broadcast", {{"ack", false}, {"self", false}}},
                                              {"presence", {{"key", ""}, {"enabled", false}}},
                                              {"postgres_changes", bindings}, {"private", false}}}};
        if (!token.isEmpty())
            payload["access_token"] = token.toStdString();
        send(topic, "phx_join", payload, ref);
    }

    size_t count(const std::string& event) const
    {
        size_t n = 0;
        for (const auto& f : frames)
            n += f["event"] == event ? 1 : 0;
        return n;
    }

    std::vector<nlohmann::json> frames;
    std::vector<QByteArray> binaries;

private:
    bool arrays_ = false;
    QWebSocket socket_;
};

const nlohmann::json kTaskBinding = nlohmann::json::array({{{"event", "*"}, {"schema", "public"}, {"table", "tasks"}}});

nlohmann::json task(const LocalServiceSession& s, const QString& title)
{
    return {{"user_id", s.userId.toStdString()}, {"title", title.toStdString()}, {"priority", "high"}, {"done", false}, {"source", "manual"}};
}

} // namespace

class LocalServiceRealtimeTest : public QObject {
    Q_OBJECT

private slots:
    void joinEchoesBindingsAndDeliversTheOwnersChanges_data()
    {
        QTest::addColumn<bool>("arrayFrames");
        QTest::newRow("objects (1.0.0)") << false;
        QTest::newRow("arrays (2.0.0)") << true;
    }

    void joinEchoesBindingsAndDeliversTheOwnersChanges()
    {
        QFETCH(bool, arrayFrames);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const auto bob = service.control().signIn(QStringLiteral("bob@example.com"));
        Client adaSocket(service, arrayFrames);
        Client bobSocket(service, arrayFrames);
        QVERIFY(adaSocket.connected() && bobSocket.connected());
        adaSocket.join("realtime:pacted-ada", ada.accessToken, kTaskBinding, "1");
        bobSocket.join("realtime:pacted-bob", bob.accessToken, kTaskBinding, "1");
        const auto reply = adaSocket.reply("1");
        QVERIFY(reply);
        QCOMPARE((*reply)["payload"]["status"], "ok");
        const auto& echoed = (*reply)["payload"]["response"]["postgres_changes"];
        QCOMPARE(echoed.size(), 1u);
        QCOMPARE(echoed[0]["table"], "tasks");
        QCOMPARE(echoed[0]["event"], "*");
        QVERIFY(echoed[0]["id"].is_number_integer());
        const auto system = adaSocket.waitFor([](const nlohmann::json& f) { return f["event"] == "system"; });
        QVERIFY(system);
        QCOMPARE((*system)["payload"]["status"], "ok");
        QCOMPARE((*system)["payload"]["extension"], "postgres_changes");
        QVERIFY(bobSocket.reply("1"));

        const auto inserted = service.send("POST", QStringLiteral("/rest/v1/tasks"), body(task(ada, QStringLiteral("Ship"))), ada.accessToken,
                                           {{"Prefer", "return=representation"}});
        QCOMPARE(inserted.status, 201);
        const auto change = adaSocket.waitFor([](const nlohmann::json& f) { return f["event"] == "postgres_changes"; });
        QVERIFY(change);
        QCOMPARE((*change)["topic"], "realtime:pacted-ada");
        QCOMPARE((*change)["payload"]["ids"], nlohmann::json::array({echoed[0]["id"]}));
        const auto& data = (*change)["payload"]["data"];
        QCOMPARE(data["type"], "INSERT");
        QCOMPARE(data["table"], "tasks");
        QCOMPARE(data["schema"], "public");
        QCOMPARE(data["record"]["title"], "Ship");
        QVERIFY(data["commit_timestamp"].is_string());
        QVERIFY(data["columns"].is_array() && !data["columns"].empty());

        const std::string id = inserted.json()[0]["id"];
        service.send("PATCH", QStringLiteral("/rest/v1/tasks?id=eq.") + QString::fromStdString(id), body({{"done", true}}), ada.accessToken);
        const auto update = adaSocket.waitFor([](const nlohmann::json& f) {
            return f["event"] == "postgres_changes" && f["payload"]["data"]["type"] == "UPDATE";
        });
        QVERIFY(update);
        QCOMPARE((*update)["payload"]["data"]["old_record"]["id"], id);
        service.send("DELETE", QStringLiteral("/rest/v1/tasks?id=eq.") + QString::fromStdString(id), {}, ada.accessToken);
        QVERIFY(adaSocket.waitFor([](const nlohmann::json& f) {
            return f["event"] == "postgres_changes" && f["payload"]["data"]["type"] == "DELETE";
        }));
        // Bob's channel heard nothing of Ada's rows but their deletion, which names only the key.
        const auto heard = bobSocket.waitFor([](const nlohmann::json& f) { return f["event"] == "postgres_changes"; });
        QVERIFY(heard);
        QCOMPARE((*heard)["payload"]["data"]["type"], "DELETE");
        QCOMPARE((*heard)["payload"]["data"]["old_record"], nlohmann::json({{"id", id}}));
        QCOMPARE(bobSocket.count("postgres_changes"), 1u);
    }

    void theStoresChannelOfTwentyThreeStreamsJoins()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        nlohmann::json bindings = nlohmann::json::array();
        for (const char* table : {"tasks", "habits", "habit_groups", "habit_logs", "meals", "workouts", "events", "notes", "focus_sessions",
                                  "goals", "goal_entries", "goal_milestones", "subtasks", "task_comments", "task_note_links", "task_asks",
                                  "lifts", "mood_logs", "sleep_days", "daily_plans", "user_facts", "task_agent_links", "agents"})
            bindings.push_back({{"event", "*"}, {"schema", "public"}, {"table", table}});
        Client socket(service);
        socket.join("realtime:pacted-mac-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), ada.accessToken, bindings, "1");
        const auto reply = socket.reply("1");
        QVERIFY(reply);
        QCOMPARE((*reply)["payload"]["response"]["postgres_changes"].size(), 23u);
        const auto system = socket.waitFor([](const nlohmann::json& f) { return f["event"] == "system"; });
        QVERIFY(system);
        QCOMPARE((*system)["payload"]["status"], "ok");
    }

    void bindingsFilterByEventTableAndColumn()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        Client socket(service);
        const nlohmann::json bindings = nlohmann::json::array({
            {{"event", "INSERT"}, {"schema", "public"}, {"table", "goals"}},
            {{"event", "*"}, {"schema", "public"}, {"table", "tasks"}, {"filter", "title=eq.Watched"}},
        });
        socket.join("realtime:filters", ada.accessToken, bindings, "1");
        const auto reply = socket.reply("1");
        QVERIFY(reply);
        const int64_t goalsId = (*reply)["payload"]["response"]["postgres_changes"][0]["id"];
        const int64_t tasksId = (*reply)["payload"]["response"]["postgres_changes"][1]["id"];
        service.send("POST", QStringLiteral("/rest/v1/tasks"), body(task(ada, QStringLiteral("Other"))), ada.accessToken);
        service.send("POST", QStringLiteral("/rest/v1/tasks"), body(task(ada, QStringLiteral("Watched"))), ada.accessToken);
        const auto t = socket.waitFor([](const nlohmann::json& f) { return f["event"] == "postgres_changes"; });
        QVERIFY(t);
        QCOMPARE((*t)["payload"]["ids"], nlohmann::json::array({tasksId}));
        QCOMPARE((*t)["payload"]["data"]["record"]["title"], "Watched");
        const QString goal = QUuid::createUuid().toString(QUuid::WithoutBraces);
        service.send("POST", QStringLiteral("/rest/v1/goals"), body({{"id", goal.toStdString()}, {"user_id", ada.userId.toStdString()}, {"title", "G"}}),
                     ada.accessToken);
        service.send("PATCH", QStringLiteral("/rest/v1/goals?id=eq.") + goal, body({{"title", "G2"}}), ada.accessToken);
        const auto g = socket.waitFor([](const nlohmann::json& f) { return f["event"] == "postgres_changes" && f["payload"]["data"]["table"] == "goals"; });
        QVERIFY(g);
        QCOMPARE((*g)["payload"]["ids"], nlohmann::json::array({goalsId}));
        // The update of the goal matched no binding (INSERT only): exactly two change messages.
        const size_t before = socket.frames.size();
        service.send("POST", QStringLiteral("/rest/v1/tasks"), body(task(ada, QStringLiteral("Watched"))), ada.accessToken);
        QVERIFY(socket.waitFor([](const nlohmann::json& f) { return f["event"] == "postgres_changes"; }, before));
        QCOMPARE(socket.count("postgres_changes"), 3u);
    }

    void heartbeatIsAnsweredOnThePhoenixTopic()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        Client socket(service);
        socket.send("phoenix", "heartbeat", nlohmann::json::object(), "7");
        const auto reply = socket.reply("7");
        QVERIFY(reply);
        QCOMPARE((*reply)["topic"], "phoenix");
        QCOMPARE((*reply)["payload"]["status"], "ok");
    }

    void refusedBindingsAndTokens()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        Client socket(service);
        // A table the service lacks: joined, then a postgres_changes system error.
        socket.join("realtime:unknown", ada.accessToken, nlohmann::json::array({{{"event", "*"}, {"schema", "public"}, {"table", "nope"}}}), "1");
        QVERIFY(socket.reply("1"));
        const auto refusal = socket.waitFor([](const nlohmann::json& f) { return f["event"] == "system"; });
        QVERIFY(refusal);
        QCOMPARE((*refusal)["payload"]["status"], "error");
        QCOMPARE((*refusal)["payload"]["extension"], "postgres_changes");
        // A join without a person's token gets no changes either.
        socket.join("realtime:anon", {}, kTaskBinding, "2");
        QVERIFY(socket.reply("2"));
        QVERIFY(socket.waitFor([](const nlohmann::json& f) { return f["event"] == "system" && f["topic"] == "realtime:anon"; }));
        // An expired token is refused at join.
        service.control().setAccessTokenLifetime(1);
        const auto brief = service.control().signIn(QStringLiteral("ada@example.com"));
        service.control().advanceClock(5000);
        socket.join("realtime:late", brief.accessToken, kTaskBinding, "3");
        const auto late = socket.reply("3");
        QVERIFY(late);
        QCOMPARE((*late)["payload"]["status"], "error");
        // A bad access_token on a joined channel closes it.
        socket.join("realtime:ok", ada.accessToken, kTaskBinding, "4");
        QVERIFY(socket.reply("4"));
        socket.send("realtime:ok", "access_token", {{"access_token", "not-a-token"}}, "5");
        QVERIFY(socket.waitFor([](const nlohmann::json& f) { return f["event"] == "phx_close" && f["topic"] == "realtime:ok"; }));
        // Messages to a topic never joined are refused.
        socket.send("realtime:never", "broadcast", nlohmann::json::object(), "6");
        const auto unmatched = socket.reply("6");
        QVERIFY(unmatched);
        QCOMPARE((*unmatched)["payload"]["status"], "error");
    }

    void accessTokenMovesTheChannelToTheNewSubject()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        Client socket(service);
        socket.join("realtime:t", {}, kTaskBinding, "1");
        QVERIFY(socket.reply("1"));
        socket.send("realtime:t", "access_token", {{"access_token", ada.accessToken.toStdString()}}, "2");
        QTRY_COMPARE_WITH_TIMEOUT(service.control().realtimeState()["sockets"][0]["channels"][0]["user_id"].get<std::string>(),
                                  ada.userId.toStdString(), 5000);
    }

    void anExpiredTokenClosesTheChannelUnlessRenewed()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        service.control().setAccessTokenLifetime(60);
        const auto first = service.control().signIn(QStringLiteral("ada@example.com"));
        Client socket(service);
        socket.join("realtime:renewed", first.accessToken, kTaskBinding, "1");
        socket.join("realtime:stale", first.accessToken, kTaskBinding, "2");
        QVERIFY(socket.reply("1") && socket.reply("2"));
        service.control().advanceClock(30 * 1000);
        const auto renewed = service.control().signIn(QStringLiteral("ada@example.com"));
        socket.send("realtime:renewed", "access_token", {{"access_token", renewed.accessToken.toStdString()}}, "3");
        socket.send("phoenix", "heartbeat", nlohmann::json::object(), "31");
        QVERIFY(socket.reply("31"));   // the new token is in place before the clock moves
        service.control().advanceClock(31 * 1000);
        socket.send("phoenix", "heartbeat", nlohmann::json::object(), "4");
        QVERIFY(socket.reply("4"));
        const auto closed = socket.waitFor([](const nlohmann::json& f) { return f["event"] == "phx_close"; });
        QVERIFY(closed);
        QCOMPARE((*closed)["topic"], "realtime:stale");
        service.send("POST", QStringLiteral("/rest/v1/tasks"), body(task(renewed, QStringLiteral("still heard"))), renewed.accessToken);
        const auto change = socket.waitFor([](const nlohmann::json& f) { return f["event"] == "postgres_changes"; });
        QVERIFY(change);
        QCOMPARE((*change)["topic"], "realtime:renewed");
    }

    void leaveClosesTheChannel()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        Client socket(service);
        socket.join("realtime:x", ada.accessToken, kTaskBinding, "1");
        QVERIFY(socket.reply("1"));
        socket.send("realtime:x", "phx_leave", nlohmann::json::object(), "2");
        QVERIFY(socket.reply("2"));
        QVERIFY(socket.waitFor([](const nlohmann::json& f) { return f["event"] == "phx_close"; }));
        service.send("POST", QStringLiteral("/rest/v1/tasks"), body(task(ada, QStringLiteral("after"))), ada.accessToken);
        // A heartbeat round trip after the write: anything sent for the write came before its reply.
        socket.send("phoenix", "heartbeat", nlohmann::json::object(), "3");
        QVERIFY(socket.reply("3"));
        QCOMPARE(socket.count("postgres_changes"), 0u);
    }

    void broadcastAndPresenceReachTheOtherMembers()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        Client one(service);
        Client two(service);
        nlohmann::json config = {{"config", {{"broadcast", {{"self", false}, {"ack", true}}}, {"presence", {{"key", "one"}, {"enabled", true}}},
                                             {"postgres_changes", nlohmann::json::array()}}},
                                 {"access_token", ada.accessToken.toStdString()}};
        one.send("realtime:room", "phx_join", config, "1");
        config["config"]["presence"]["key"] = "two";
        two.send("realtime:room", "phx_join", config, "1");
        QVERIFY(one.reply("1") && two.reply("1"));
        QVERIFY(two.waitFor([](const nlohmann::json& f) { return f["event"] == "presence_state"; }));
        one.send("realtime:room", "broadcast", {{"type", "broadcast"}, {"event", "cursor"}, {"payload", {{"x", 1}}}}, "2");
        QVERIFY(one.reply("2"));   // acknowledged
        const auto b = two.waitFor([](const nlohmann::json& f) { return f["event"] == "broadcast"; });
        QVERIFY(b);
        QCOMPARE((*b)["payload"]["payload"]["x"], 1);
        one.send("realtime:room", "presence", {{"type", "presence"}, {"event", "track"}, {"payload", {{"name", "Ada"}}}}, "3");
        const auto diff = two.waitFor([](const nlohmann::json& f) { return f["event"] == "presence_diff"; });
        QVERIFY(diff);
        QCOMPARE((*diff)["payload"]["joins"]["one"]["metas"][0]["name"], "Ada");
        QCOMPARE(one.count("broadcast"), 0u);   // not sent back to the sender without "self"
    }

    void upgradesAreJournalledAndCanBeRefusedOrDropped()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        service.control().dropNth("GET", QStringLiteral("/realtime/v1/websocket"), 1);
        Client refused(service);
        QTRY_VERIFY_WITH_TIMEOUT(!refused.connected(), 5000);
        Client accepted(service);
        QVERIFY(accepted.connected());
        QCOMPARE(service.control().journal(QStringLiteral("/realtime/v1/websocket")).size(), 2u);
        // The control plane can drop every live socket, to exercise reconnection.
        QVERIFY(service.control().call("POST", QStringLiteral("/realtime/drop"), nlohmann::json::object())["status"] == 200);
        QTRY_VERIFY_WITH_TIMEOUT(!accepted.connected(), 5000);
    }

    void aSilentSocketIsClosedAfterSixtySeconds()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        Client quiet(service);
        Client talking(service);
        QVERIFY(quiet.connected() && talking.connected());
        service.control().advanceClock(45 * 1000);
        talking.send("phoenix", "heartbeat", nlohmann::json::object(), "1");
        QVERIFY(talking.reply("1"));
        service.control().advanceClock(20 * 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!quiet.connected(), 5000);
        QVERIFY(talking.connected());
    }

    void resetClosesSockets()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        Client socket(service);
        QVERIFY(socket.connected());
        QVERIFY(service.control().reset());
        QTRY_VERIFY_WITH_TIMEOUT(!socket.connected(), 5000);
    }

    void deletesReachEverySubscriberOfTheTableWhateverTheirFilters()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const auto bob = service.control().signIn(QStringLiteral("bob@example.com"));
        Client adaSocket(service);
        Client bobSocket(service);
        // Each listens to its own rows only, as a client filtering on its user id does.
        const auto ownRows = [](const LocalServiceSession& s) {
            return nlohmann::json::array({{{"event", "*"}, {"schema", "public"}, {"table", "tasks"},
                                           {"filter", "user_id=eq." + s.userId.toStdString()}}});
        };
        adaSocket.join("realtime:ada", ada.accessToken, ownRows(ada), "1");
        bobSocket.join("realtime:bob", bob.accessToken, ownRows(bob), "1");
        QVERIFY(adaSocket.reply("1") && bobSocket.reply("1"));
        const auto inserted = service.send("POST", QStringLiteral("/rest/v1/tasks"), body(task(ada, QStringLiteral("Gone"))), ada.accessToken,
                                           {{"Prefer", "return=representation"}});
        const std::string id = inserted.json()[0]["id"];
        QVERIFY(adaSocket.waitFor([](const nlohmann::json& f) { return f["event"] == "postgres_changes" && f["payload"]["data"]["type"] == "INSERT"; }));
        QCOMPARE(service.send("DELETE", QStringLiteral("/rest/v1/tasks?id=eq.") + QString::fromStdString(id), {}, ada.accessToken).status, 204);
        for (Client* socket : {&adaSocket, &bobSocket}) {
            const auto deleted = socket->waitFor([](const nlohmann::json& f) { return f["event"] == "postgres_changes" && f["payload"]["data"]["type"] == "DELETE"; });
            QVERIFY(deleted);
            QCOMPARE((*deleted)["payload"]["data"]["old_record"], nlohmann::json({{"id", id}}));
            QCOMPARE((*deleted)["payload"]["data"]["table"], "tasks");
        }
        QCOMPARE(bobSocket.count("postgres_changes"), 1u);   // the insert stayed Ada's
    }

    void sharedTableChangesReachSignedInSubscribers()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const auto bob = service.control().signIn(QStringLiteral("bob@example.com"));
        const nlohmann::json campaigns = nlohmann::json::array({{{"event", "*"}, {"schema", "public"}, {"table", "campaigns"}}});
        Client adaSocket(service);
        Client bobSocket(service);
        adaSocket.join("realtime:ada", ada.accessToken, campaigns, "1");
        bobSocket.join("realtime:bob", bob.accessToken, campaigns, "1");
        QVERIFY(adaSocket.reply("1") && bobSocket.reply("1"));
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        QVERIFY(!service.control().seed({{"campaigns", {{{"id", id}, {"key", "spring"}, {"title", "Spring"}}}}}, true).is_null());
        for (Client* socket : {&adaSocket, &bobSocket}) {
            const auto change = socket->waitFor([](const nlohmann::json& f) { return f["event"] == "postgres_changes"; });
            QVERIFY(change);
            QCOMPARE((*change)["payload"]["data"]["type"], "INSERT");
            QCOMPARE((*change)["payload"]["data"]["record"]["title"], "Spring");
        }
    }

    void filtersCompareAsTheColumnsType_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("heard");
        // The row: title "Watched", est_minutes 25, due_at 01:00 on New Year's Day at +02:00, done.
        QTest::newRow("eq is case-sensitive") << QStringLiteral("title=eq.watched") << false;
        QTest::newRow("eq exact") << QStringLiteral("title=eq.Watched") << true;
        QTest::newRow("neq other case") << QStringLiteral("title=neq.watched") << true;
        QTest::newRow("in exact") << QStringLiteral("title=in.(Seen,Watched)") << true;
        QTest::newRow("in other case") << QStringLiteral("title=in.(seen,watched)") << false;
        QTest::newRow("text orders by bytes") << QStringLiteral("title=lt.a") << true;
        QTest::newRow("bigint orders as numbers") << QStringLiteral("est_minutes=gt.9") << true;
        QTest::newRow("bigint lte") << QStringLiteral("est_minutes=lte.24") << false;
        QTest::newRow("timestamps order by instant") << QStringLiteral("due_at=lt.2026-01-01T00:00:00Z") << true;
        QTest::newRow("timestamps gte") << QStringLiteral("due_at=gte.2026-01-01T00:00:00Z") << false;
        QTest::newRow("timestamps equal in another zone") << QStringLiteral("due_at=eq.2025-12-31T23:00:00Z") << true;
        QTest::newRow("uuid in upper case") << QStringLiteral("user_id=eq.UPPER") << true;
        QTest::newRow("boolean") << QStringLiteral("done=eq.true") << true;
        QTest::newRow("number against text") << QStringLiteral("est_minutes=eq.many") << false;
    }

    void filtersCompareAsTheColumnsType()
    {
        QFETCH(QString, filter);
        QFETCH(bool, heard);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        filter.replace(QStringLiteral("UPPER"), ada.userId.toUpper());
        Client socket(service);
        // A second, unfiltered binding tells when the change has been published.
        const nlohmann::json bindings = nlohmann::json::array({
            {{"event", "INSERT"}, {"schema", "public"}, {"table", "tasks"}, {"filter", filter.toStdString()}},
            {{"event", "INSERT"}, {"schema", "public"}, {"table", "tasks"}},
        });
        socket.join("realtime:filters", ada.accessToken, bindings, "1");
        const auto reply = socket.reply("1");
        QVERIFY(reply);
        const int64_t filtered = (*reply)["payload"]["response"]["postgres_changes"][0]["id"];
        nlohmann::json row = task(ada, QStringLiteral("Watched"));
        row["est_minutes"] = 25;
        row["due_at"] = "2026-01-01T01:00:00+02:00";
        row["done"] = true;
        QCOMPARE(service.send("POST", QStringLiteral("/rest/v1/tasks"), body(row), ada.accessToken).status, 201);
        const auto change = socket.waitFor([](const nlohmann::json& f) { return f["event"] == "postgres_changes"; });
        QVERIFY(change);
        const auto& ids = (*change)["payload"]["ids"];
        QCOMPARE(ids.size(), heard ? 2u : 1u);
        QCOMPARE(std::find(ids.begin(), ids.end(), nlohmann::json(filtered)) != ids.end(), heard);
    }

    void privateChannelsFollowTheRuleOfTheirTopic_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("own user topic") << QStringLiteral("user:ADA") << QStringLiteral("ada") << true;
        QTest::newRow("own user topic with a suffix") << QStringLiteral("user:ADA:inbox") << QStringLiteral("ada") << true;
        QTest::newRow("another's user topic") << QStringLiteral("user:ADA") << QStringLiteral("bob") << false;
        QTest::newRow("anon key only") << QStringLiteral("user:ADA") << QString() << false;
        QTest::newRow("own note") << QStringLiteral("notes:NOTE:live") << QStringLiteral("ada") << true;
        QTest::newRow("another's note") << QStringLiteral("notes:NOTE:live") << QStringLiteral("bob") << false;
        QTest::newRow("missing row") << QStringLiteral("notes:00000000-0000-4000-8000-000000000000") << QStringLiteral("ada") << false;
        QTest::newRow("shared table row") << QStringLiteral("campaigns:CAMPAIGN") << QStringLiteral("bob") << true;
        QTest::newRow("hidden table") << QStringLiteral("pacted_auth_users:ADA") << QStringLiteral("ada") << false;
        QTest::newRow("no family") << QStringLiteral("lobby") << QStringLiteral("ada") << false;
    }

    void privateChannelsFollowTheRuleOfTheirTopic()
    {
        QFETCH(QString, topic);
        QFETCH(QString, who);
        QFETCH(bool, admitted);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const auto bob = service.control().signIn(QStringLiteral("bob@example.com"));
        const std::string note = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        const std::string campaign = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        QVERIFY(!service.control().seed({{"notes", {{{"id", note}, {"user_id", ada.userId.toStdString()}, {"title", "N"}}}},
                                         {"campaigns", {{{"id", campaign}, {"key", "k"}}}}}).is_null());
        topic.replace(QStringLiteral("ADA"), ada.userId).replace(QStringLiteral("NOTE"), QString::fromStdString(note));
        topic.replace(QStringLiteral("CAMPAIGN"), QString::fromStdString(campaign));
        const QByteArray token = who == QLatin1String("ada") ? ada.accessToken : who == QLatin1String("bob") ? bob.accessToken : QByteArray();
        Client socket(service);
        nlohmann::json payload = {{"config", {{"broadcast", {{"self", false}}}, {"presence", {{"key", ""}}},
                                              {"postgres_changes", nlohmann::json::array()}, {"private", true}}}};
        if (!token.isEmpty())
            payload["access_token"] = token.toStdString();
        socket.send("realtime:" + topic.toStdString(), "phx_join", payload, "1");
        const auto reply = socket.reply("1");
        QVERIFY(reply);
        QCOMPARE((*reply)["payload"]["status"], admitted ? "ok" : "error");
        if (!admitted)
            QCOMPARE((*reply)["payload"]["response"]["reason"],
                     "Unauthorized: You do not have permissions to read from this Channel topic: " + topic.toStdString());
        if (admitted && !token.isEmpty()) {
            // A new token is weighed as a join would be: the other user loses the channel.
            const QByteArray other = who == QLatin1String("ada") ? bob.accessToken : ada.accessToken;
            const size_t before = socket.frames.size();
            socket.send("realtime:" + topic.toStdString(), "access_token", {{"access_token", other.toStdString()}}, "3");
            const auto closed = socket.waitFor([](const nlohmann::json& f) { return f["event"] == "phx_close"; }, before);
            const bool otherAdmitted = topic.startsWith(QLatin1String("campaigns:"));
            QCOMPARE(closed.has_value(), !otherAdmitted);
        }
        // The same topic as a public channel is open to anyone with the key.
        payload["config"]["private"] = false;
        socket.send("realtime:" + topic.toStdString(), "phx_join", payload, "2");
        const auto open = socket.reply("2");
        QVERIFY(open);
        QCOMPARE((*open)["payload"]["status"], "ok");
    }

    void presenceLeavesCarryTheMetasThatLeft_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("untrack") << QStringLiteral("untrack");
        QTest::newRow("leave") << QStringLiteral("leave");
        QTest::newRow("disconnect") << QStringLiteral("disconnect");
        QTest::newRow("track again") << QStringLiteral("track again");
    }

    void presenceLeavesCarryTheMetasThatLeft()
    {
        QFETCH(QString, how);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        auto one = std::make_unique<Client>(service);
        Client two(service);
        const auto config = [&](const std::string& key) {
            return nlohmann::json{{"config", {{"broadcast", {{"self", false}}}, {"presence", {{"key", key}, {"enabled", true}}},
                                              {"postgres_changes", nlohmann::json::array()}}},
                                  {"access_token", ada.accessToken.toStdString()}};
        };
        one->send("realtime:room", "phx_join", config("one"), "1");
        two.send("realtime:room", "phx_join", config("two"), "1");
        QVERIFY(one->reply("1") && two.reply("1"));
        one->send("realtime:room", "presence", {{"type", "presence"}, {"event", "track"}, {"payload", {{"name", "Ada"}}}}, "2");
        const auto joined = two.waitFor([](const nlohmann::json& f) { return f["event"] == "presence_diff"; });
        QVERIFY(joined);
        const nlohmann::json meta = (*joined)["payload"]["joins"]["one"]["metas"][0];
        QVERIFY(meta["phx_ref"].is_string());
        const size_t before = two.frames.size();
        if (how == QLatin1String("untrack"))
            one->send("realtime:room", "presence", {{"type", "presence"}, {"event", "untrack"}}, "3");
        else if (how == QLatin1String("leave"))
            one->send("realtime:room", "phx_leave", nlohmann::json::object(), "3");
        else if (how == QLatin1String("disconnect"))
            one.reset();
        else
            one->send("realtime:room", "presence", {{"type", "presence"}, {"event", "track"}, {"payload", {{"name", "Ada L."}}}}, "3");
        const auto left = two.waitFor([](const nlohmann::json& f) { return f["event"] == "presence_diff"; }, before);
        QVERIFY(left);
        QCOMPARE((*left)["payload"]["leaves"]["one"]["metas"], nlohmann::json::array({meta}));
        if (how == QLatin1String("track again"))
            QCOMPARE((*left)["payload"]["joins"]["one"]["metas"][0]["name"], "Ada L.");
        else
            QCOMPARE((*left)["payload"]["joins"], nlohmann::json::object());
    }

    void binaryBroadcastsAreDelivered_data()
    {
        QTest::addColumn<bool>("receiverArrays");
        QTest::addColumn<bool>("jsonPayload");
        QTest::newRow("JSON payload to a 2.0.0 receiver") << true << true;
        QTest::newRow("JSON payload to a 1.0.0 receiver") << false << true;
        QTest::newRow("binary payload to a 2.0.0 receiver") << true << false;
    }

    void binaryBroadcastsAreDelivered()
    {
        QFETCH(bool, receiverArrays);
        QFETCH(bool, jsonPayload);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        Client sender(service, true);
        Client receiver(service, receiverArrays);
        const nlohmann::json config = {{"config", {{"broadcast", {{"self", false}, {"ack", true}}}, {"presence", {{"key", ""}}},
                                                   {"postgres_changes", nlohmann::json::array()}}},
                                       {"access_token", ada.accessToken.toStdString()}};
        sender.send("realtime:room", "phx_join", config, "1");
        receiver.send("realtime:room", "phx_join", config, "1");
        QVERIFY(sender.reply("1") && receiver.reply("1"));
        // kind 3, then the lengths of join ref, ref, topic, event and metadata, the payload's encoding, the texts, the payload.
        const QByteArray topic = "realtime:room";
        const QByteArray payload = jsonPayload ? QByteArray::fromStdString(nlohmann::json({{"x", 1}}).dump()) : QByteArray("\x00\x01\xff", 3);
        QByteArray frame;
        for (const int b : {3, 1, 1, int(topic.size()), 6, 0, jsonPayload ? 1 : 0})
            frame.append(char(b));
        frame += "1" + QByteArray("2") + topic + "cursor" + payload;
        sender.sendBinary(frame);
        QVERIFY(sender.reply("2"));   // acknowledged
        if (receiverArrays) {
            QTRY_COMPARE_WITH_TIMEOUT(receiver.binaries.size(), size_t(1), 5000);
            QByteArray expected;
            for (const int b : {4, int(topic.size()), 6, 0, jsonPayload ? 1 : 0})
                expected.append(char(b));
            expected += topic + "cursor" + payload;
            QCOMPARE(receiver.binaries[0], expected);
        } else {
            const auto b = receiver.waitFor([](const nlohmann::json& f) { return f["event"] == "broadcast"; });
            QVERIFY(b);
            QCOMPARE((*b)["payload"], nlohmann::json({{"type", "broadcast"}, {"event", "cursor"}, {"payload", {{"x", 1}}}}));
        }
        QVERIFY(sender.binaries.empty());   // not sent back to the sender without "self"
    }
};

QTEST_GUILESS_MAIN(LocalServiceRealtimeTest)
#include "tst_localservice_realtime.moc"
