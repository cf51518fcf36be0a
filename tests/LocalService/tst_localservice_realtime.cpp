// Realtime channels: joins with postgres_changes bindings, replies, heartbeats, token
// updates, refusals of bindings, change messages to the row owner's channels only, both
// frame forms, and minimal presence and broadcast.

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
        // Bob's channel heard nothing of Ada's rows.
        QCOMPARE(bobSocket.count("postgres_changes"), 0u);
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
};

QTEST_GUILESS_MAIN(LocalServiceRealtimeTest)
#include "tst_localservice_realtime.moc"
