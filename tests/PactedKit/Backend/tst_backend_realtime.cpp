// Realtime channels against a loopback Phoenix peer: connect, join with
// bindings, heartbeat, replies and errors, messages, presence, broadcast, token
// pushes, leave, and reconnects that restore bindings and the current token.

#include <QtTest/QTest>

#include "PactedKit/Backend/AuthClient.h"
#include "PactedKit/Backend/Realtime.h"
#include "tests/PactedKit/Backend/BackendTestSupport.h"
#include "tests/support/DeepJson.h"
#include "tests/support/PhoenixServer.h"

using namespace pacted::backend;
using namespace pacted::backend::testing;
using pacted::test::PhoenixFrame;
using pacted::test::PhoenixServer;

namespace {

const QString kTopicName = QStringLiteral("pacted-mac-0b5c3a4e-7d0e-4f1a-9c55-2f6a1d9e8b70");
const QString kTopic = QStringLiteral("realtime:") + kTopicName;

// Runs a task to completion in the background and keeps its result.
template <class T> struct Pending {
    std::optional<T> result;
    bool done() const { return result.has_value(); }
};

template <class T> std::shared_ptr<Pending<T>> start(QCoro::Task<T> &&task, QObject *context)
{
    auto pending = std::make_shared<Pending<T>>();
    QCoro::connect(std::move(task), context, [pending](T value) { pending->result = std::move(value); });
    return pending;
}

} // namespace

class TestBackendRealtime : public QObject {
    Q_OBJECT

    struct Env {
        PhoenixServer server;
        ClientSetup s;
        QList<ChannelStatus> channelStatuses;
        QList<RealtimeSocketStatus> socketStatuses;
        QList<HeartbeatStatus> heartbeats;

        bool start(QObject *context)
        {
            if (!server.listen())
                return false;
            s.make(server.httpBase());
            QObject::connect(&s.client->realtime(), &RealtimeClient::statusChanged, context,
                             [this](RealtimeSocketStatus st) { socketStatuses.append(st); });
            QObject::connect(&s.client->realtime(), &RealtimeClient::heartbeat, context,
                             [this](HeartbeatStatus st) { heartbeats.append(st); });
            return true;
        }
        RealtimeClient &rt() { return s.client->realtime(); }
        RealtimeChannel *accountChannel(QObject *context, const ChannelOptions &options = {})
        {
            auto *channel = rt().channel(kTopicName, options);
            channel->onPostgresChanges({QStringLiteral("*"), QStringLiteral("public"), QStringLiteral("tasks"), {}});
            channel->onPostgresChanges({QStringLiteral("*"), QStringLiteral("public"), QStringLiteral("notes"), {}});
            QObject::connect(channel, &RealtimeChannel::statusChanged, context,
                             [this](ChannelStatus st) { channelStatuses.append(st); });
            return channel;
        }
        nlohmann::json expectedBindings() const
        {
            return nlohmann::json::array({{{"event", "*"}, {"schema", "public"}, {"table", "tasks"}},
                                          {{"event", "*"}, {"schema", "public"}, {"table", "notes"}}});
        }
    };

private slots:
    void joinSendsBindingsAndToken()
    {
        Env env;
        QVERIFY(env.start(this));
        env.rt().setAuth(QStringLiteral("token-1"));
        auto *channel = env.accountChannel(this);
        QCOMPARE(channel->topic(), kTopic);

        QVERIFY(await(channel->subscribe()));
        QCOMPARE(channel->status(), ChannelStatus::Subscribed);
        QCOMPARE(env.channelStatuses, (QList<ChannelStatus>{ChannelStatus::Subscribing, ChannelStatus::Subscribed}));
        QCOMPARE(env.socketStatuses,
                 (QList<RealtimeSocketStatus>{RealtimeSocketStatus::Connecting, RealtimeSocketStatus::Connected}));

        const QUrl url = env.server.connectionUrls().first();
        QCOMPARE(url.path(), QStringLiteral("/realtime/v1/websocket"));
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("apikey")), kAnonKey);
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("vsn")), QStringLiteral("1.0.0"));

        const auto joins = env.server.frames(QStringLiteral("phx_join"));
        QCOMPARE(joins.size(), 1);
        const PhoenixFrame join = joins.first();
        QCOMPARE(join.topic(), kTopic);
        QVERIFY(!join.ref().isEmpty());
        QCOMPARE(join.joinRef(), join.ref());
        const nlohmann::json expected{
            {"config",
             {{"broadcast", {{"ack", false}, {"self", false}}},
              {"presence", {{"key", ""}, {"enabled", false}}},
              {"postgres_changes", env.expectedBindings()},
              {"private", false}}},
            {"access_token", "token-1"}};
        QVERIFY2(join.payload() == expected, join.payload().dump().c_str());
    }

    void joinWithoutTokenCarriesNone()
    {
        Env env;
        QVERIFY(env.start(this));
        auto *channel = env.rt().channel(QStringLiteral("room"), {true, QStringLiteral("device-1"), false, false, false});
        QVERIFY(await(channel->subscribe()));
        const auto payload = env.server.frames(QStringLiteral("phx_join")).first().payload();
        QVERIFY(!payload.contains("access_token"));
        QVERIFY(payload["config"]["private"] == true);
        QVERIFY(payload["config"]["presence"] == (nlohmann::json{{"key", "device-1"}, {"enabled", true}}));
    }

    void refusedJoin()
    {
        Env env;
        QVERIFY(env.start(this));
        env.server.setJoinHandler([](const PhoenixFrame &) {
            return nlohmann::json{{"status", "error"}, {"response", {{"reason", "Unauthorized: You do not have permissions"}}}};
        });
        auto *channel = env.accountChannel(this);
        auto result = await(channel->subscribe());
        QVERIFY(!result);
        const auto *error = result.error().as<RealtimeError>();
        QVERIFY(error);
        QCOMPARE(error->kind, RealtimeError::Kind::Refused);
        QVERIFY(error->response["reason"] == "Unauthorized: You do not have permissions");
        QVERIFY(error->message.contains(QStringLiteral("Unauthorized")));
        QCOMPARE(channel->status(), ChannelStatus::Unsubscribed);
        // A refused channel is not rejoined after a reconnect.
        env.server.dropAll();
        QTRY_COMPARE(env.rt().status(), RealtimeSocketStatus::Disconnected);
        env.s.clock.advance(1000);
        QVERIFY(env.server.waitForConnections(2));
        QTRY_COMPARE(env.rt().status(), RealtimeSocketStatus::Connected);
        QCoreApplication::processEvents();
        QCOMPARE(env.server.frames(QStringLiteral("phx_join")).size(), 1);
    }

    void joinTimesOut()
    {
        Env env;
        QVERIFY(env.start(this));
        env.server.setJoinHandler([](const PhoenixFrame &) { return nlohmann::json(nlohmann::json::value_t::discarded); });
        auto *channel = env.accountChannel(this);
        auto pending = start(channel->subscribe(), this);
        QVERIFY(env.server.waitForFrames(QStringLiteral("phx_join"), 1));
        QVERIFY(!pending->done());
        env.s.clock.advance(10000);
        QTRY_VERIFY(pending->done());
        QVERIFY(!*pending->result);
        QCOMPARE(pending->result->error().as<RealtimeError>()->kind, RealtimeError::Kind::TimedOut);
        QCOMPARE(channel->status(), ChannelStatus::Unsubscribed);
    }

    void bindingMismatchFailsTheJoin()
    {
        Env env;
        QVERIFY(env.start(this));
        env.server.setJoinHandler([](const PhoenixFrame &) {
            return nlohmann::json{{"status", "ok"},
                                  {"response", {{"postgres_changes", {{{"id", 1}, {"event", "*"}, {"schema", "public"}, {"table", "other"}}}}}}};
        });
        auto *channel = env.accountChannel(this);
        auto result = await(channel->subscribe());
        QVERIFY(!result);
        QVERIFY(result.error().description().contains(QStringLiteral("mismatch")));
        QCOMPARE(channel->status(), ChannelStatus::Unsubscribed);
        QVERIFY(env.server.waitForFrames(QStringLiteral("phx_leave"), 1));
    }

    void heartbeatOkAndTimeout()
    {
        Env env;
        QVERIFY(env.start(this));
        auto *channel = env.accountChannel(this);
        QVERIFY(await(channel->subscribe()));

        env.s.clock.advance(25000);
        QVERIFY(env.server.waitForFrames(QStringLiteral("heartbeat"), 1));
        const auto beat = env.server.frames(QStringLiteral("heartbeat")).first();
        QCOMPARE(beat.topic(), QStringLiteral("phoenix"));
        QVERIFY(beat.payload() == nlohmann::json::object());
        QTRY_COMPARE(env.heartbeats, (QList<HeartbeatStatus>{HeartbeatStatus::Sent, HeartbeatStatus::Ok}));

        // An unanswered heartbeat times out at the next beat and the socket is dropped.
        env.server.setAutoHeartbeat(false);
        env.heartbeats.clear();
        env.s.clock.advance(25000);
        QVERIFY(env.server.waitForFrames(QStringLiteral("heartbeat"), 2));
        env.s.clock.advance(25000);
        QCOMPARE(env.heartbeats,
                 (QList<HeartbeatStatus>{HeartbeatStatus::Sent, HeartbeatStatus::Timeout, HeartbeatStatus::Disconnected}));
        QCOMPARE(env.rt().status(), RealtimeSocketStatus::Disconnected);
        QCOMPARE(channel->status(), ChannelStatus::Subscribing);

        // ... and the reconnect rejoins.
        env.server.setAutoHeartbeat(true);
        env.s.clock.advance(1000);
        QVERIFY(env.server.waitForConnections(2));
        QTRY_COMPARE(channel->status(), ChannelStatus::Subscribed);
    }

    void postgresChangesReachTheirBinding()
    {
        Env env;
        QVERIFY(env.start(this));
        auto *channel = env.accountChannel(this);
        QList<PostgresChange> changes;
        connect(channel, &RealtimeChannel::postgresChange, this, [&](const PostgresChange &c) { changes.append(c); });
        QVERIFY(await(channel->subscribe()));

        env.server.push(kTopic, QStringLiteral("postgres_changes"),
                        {{"ids", {2}},
                         {"data",
                          {{"schema", "public"},
                           {"table", "notes"},
                           {"commit_timestamp", "2026-01-01T00:00:00Z"},
                           {"type", "UPDATE"},
                           {"record", {{"id", "N1"}, {"title", "new"}}},
                           {"old_record", {{"id", "N1"}}}}}});
        env.server.push(kTopic, QStringLiteral("postgres_changes"),
                        {{"ids", {1}},
                         {"data", {{"schema", "public"}, {"table", "tasks"}, {"type", "DELETE"}, {"old_record", {{"id", "T1"}}}}}});
        QTRY_COMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).bindingIndex, 1);
        QCOMPARE(changes.at(0).table, QStringLiteral("notes"));
        QVERIFY(changes.at(0).type == PostgresChangeType::Update);
        QVERIFY(changes.at(0).record["title"] == "new");
        QVERIFY(changes.at(0).oldRecord["id"] == "N1");
        QCOMPARE(changes.at(1).bindingIndex, 0);
        QVERIFY(changes.at(1).type == PostgresChangeType::Delete);
        QVERIFY(changes.at(1).record == nlohmann::json::object());
        QVERIFY(changes.at(1).oldRecord["id"] == "T1");
    }

    // A frame nested deeper than any real change is dropped like a frame that is not
    // JSON; the socket stays up and the next change arrives.
    void aFrameNestedTooDeepIsDropped()
    {
        Env env;
        QVERIFY(env.start(this));
        auto *channel = env.accountChannel(this);
        QList<PostgresChange> changes;
        connect(channel, &RealtimeChannel::postgresChange, this, [&](const PostgresChange &c) { changes.append(c); });
        QVERIFY(await(channel->subscribe()));

        const QByteArray deep = "{\"topic\":\"" + kTopic.toUtf8()
            + "\",\"event\":\"postgres_changes\",\"ref\":null,\"payload\":{\"ids\":[1],\"data\":{"
              "\"schema\":\"public\",\"table\":\"tasks\",\"type\":\"INSERT\",\"record\":"
            + pacted::test::nestedObjects(30'000) + "}}}";
        env.server.sendRaw(QString::fromUtf8(deep));
        env.server.push(kTopic, QStringLiteral("postgres_changes"),
                        {{"ids", {1}},
                         {"data", {{"schema", "public"}, {"table", "tasks"}, {"type", "DELETE"}, {"old_record", {{"id", "T1"}}}}}});
        QTRY_COMPARE(changes.size(), 1);
        QVERIFY(changes.at(0).type == PostgresChangeType::Delete);
        QVERIFY(env.socketStatuses.isEmpty() || env.socketStatuses.last() == RealtimeSocketStatus::Connected);
    }

    void systemMessagesAndServerClose()
    {
        Env env;
        QVERIFY(env.start(this));
        auto *channel = env.accountChannel(this);
        QList<RealtimeMessage> system;
        connect(channel, &RealtimeChannel::systemMessage, this, [&](const RealtimeMessage &m) { system.append(m); });
        QVERIFY(await(channel->subscribe()));
        const QString joinRef = env.server.frames(QStringLiteral("phx_join")).first().ref();

        env.server.push(kTopic, QStringLiteral("system"),
                        {{"status", "error"}, {"extension", "postgres_changes"}, {"message", "Unable to subscribe"}});
        QTRY_COMPARE(system.size(), 1);
        QVERIFY(system.first().payload["extension"] == "postgres_changes");

        // A close of an older membership is ignored; the current one closes the channel.
        env.server.push(kTopic, QStringLiteral("phx_close"), nlohmann::json::object(), QString(), QStringLiteral("999"));
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QCOMPARE(channel->status(), ChannelStatus::Subscribed);
        env.server.push(kTopic, QStringLiteral("phx_error"), nlohmann::json::object(), joinRef, joinRef);
        QTRY_COMPARE(channel->status(), ChannelStatus::Unsubscribed);
    }

    void broadcastAndPresence()
    {
        Env env;
        QVERIFY(env.start(this));
        ChannelOptions options;
        options.isPrivate = true;
        options.presenceKey = QStringLiteral("device-1");
        auto *live = env.rt().channel(QStringLiteral("note:abc:live"), options);
        QList<QPair<QString, nlohmann::json>> broadcasts;
        QList<PresenceDiff> diffs;
        connect(live, &RealtimeChannel::broadcastReceived, this,
                [&](const QString &event, const nlohmann::json &m) { broadcasts.append({event, m}); });
        connect(live, &RealtimeChannel::presenceChanged, this, [&](const PresenceDiff &d) { diffs.append(d); });

        // Not joined yet: nothing can be sent.
        auto early = await(live->broadcast(QStringLiteral("cursor"), {{"seq", 1}}));
        QVERIFY(!early && early.error().as<RealtimeError>()->kind == RealtimeError::Kind::NotJoined);

        QVERIFY(await(live->subscribe()));
        QVERIFY(await(live->broadcast(QStringLiteral("cursor"), {{"seq", 2}})));
        QVERIFY(await(live->track({{"v", 1}, {"mk", "m1"}, {"did", "device-1"}, {"dev", "mac"}, {"st", "active"}})));
        const auto pushes = env.server.frames(QStringLiteral("broadcast"));
        QCOMPARE(pushes.size(), 1);
        QVERIFY(pushes.first().payload() == (nlohmann::json{{"type", "broadcast"}, {"event", "cursor"}, {"payload", {{"seq", 2}}}}));
        const auto track = env.server.frames(QStringLiteral("presence")).first();
        QVERIFY(track.payload()["type"] == "presence");
        QVERIFY(track.payload()["event"] == "track");
        QVERIFY(track.payload()["payload"]["did"] == "device-1");

        env.server.push(live->topic(), QStringLiteral("broadcast"),
                        {{"type", "broadcast"}, {"event", "cursor"}, {"payload", {{"mk", "m2"}}}});
        QTRY_COMPARE(broadcasts.size(), 1);
        QCOMPARE(broadcasts.first().first, QStringLiteral("cursor"));
        QVERIFY(broadcasts.first().second["payload"]["mk"] == "m2");

        env.server.push(live->topic(), QStringLiteral("presence_state"),
                        {{"device-2", {{"metas", {{{"phx_ref", "r1"}, {"did", "device-2"}, {"st", "active"}}}}}}});
        QTRY_COMPARE(diffs.size(), 1);
        QVERIFY(diffs.first().joins.at(QStringLiteral("device-2")) == (nlohmann::json{{"did", "device-2"}, {"st", "active"}}));
        env.server.push(live->topic(), QStringLiteral("presence_diff"),
                        {{"joins", {{"device-3", {{"metas", {{{"phx_ref", "r2"}, {"did", "device-3"}}}}}}}},
                         {"leaves", {{"device-2", {{"metas", {{{"phx_ref", "r1"}, {"did", "device-2"}}}}}}}}});
        QTRY_COMPARE(diffs.size(), 2);
        QCOMPARE(diffs.last().leaves.count(QStringLiteral("device-2")), size_t(1));
        QCOMPARE(diffs.last().joins.count(QStringLiteral("device-3")), size_t(1));
        const auto state = live->presenceState();
        QCOMPARE(state.size(), size_t(1));
        QCOMPARE(state.count(QStringLiteral("device-3")), size_t(1));

        QVERIFY(await(live->untrack()));
        QVERIFY(env.server.frames(QStringLiteral("presence")).last().payload()["event"] == "untrack");
    }

    void tokenChangesArePushedToJoinedChannels()
    {
        Env env;
        QVERIFY(env.start(this));
        env.rt().setAuth(QStringLiteral("token-1"));
        auto *channel = env.accountChannel(this);
        QVERIFY(await(channel->subscribe()));

        // A refreshed session reaches the realtime client through the auth events.
        auto session = Session::fromJson(sessionJson(QStringLiteral("token-2"), QStringLiteral("r2"), env.s.nowSecs() + 3600),
                                         env.s.nowSecs());
        QVERIFY(session);
        emit env.s.client->auth().authStateChanged(AuthChangeEvent::TokenRefreshed, *session);
        QCOMPARE(env.rt().accessToken(), QStringLiteral("token-2"));
        QVERIFY(env.server.waitForFrames(QStringLiteral("access_token"), 1));
        const auto push = env.server.frames(QStringLiteral("access_token")).first();
        QCOMPARE(push.topic(), kTopic);
        QVERIFY(push.payload() == (nlohmann::json{{"access_token", "token-2"}}));
        QCOMPARE(push.joinRef(), env.server.frames(QStringLiteral("phx_join")).first().ref());

        // The same token again sends nothing.
        env.rt().setAuth(QStringLiteral("token-2"));
        QTest::qWait(50);
        QCOMPARE(env.server.frames(QStringLiteral("access_token")).size(), 1);
    }

    void reconnectRejoinsWithBindingsAndTheCurrentToken()
    {
        Env env;
        QVERIFY(env.start(this));
        env.rt().setAuth(QStringLiteral("token-1"));
        auto *account = env.accountChannel(this);
        auto *room = env.rt().channel(QStringLiteral("note:n1:ops"), {true, {}, false, false, false});
        auto *left = env.rt().channel(QStringLiteral("left-alone"));
        QVERIFY(await(account->subscribe()));
        QVERIFY(await(room->subscribe()));
        QVERIFY(await(left->subscribe()));
        QVERIFY(await(left->unsubscribe()));

        env.server.dropAll();
        QTRY_COMPARE(env.rt().status(), RealtimeSocketStatus::Disconnected);
        QCOMPARE(account->status(), ChannelStatus::Subscribing);
        QCOMPARE(room->status(), ChannelStatus::Subscribing);
        QCOMPARE(left->status(), ChannelStatus::Unsubscribed);

        // The token is refreshed while the socket is down.
        env.rt().setAuth(QStringLiteral("token-3"));
        env.server.clearFrames();
        env.s.clock.advance(999);
        QCoreApplication::processEvents();
        QCOMPARE(env.server.connectionCount(), 1);
        env.s.clock.advance(1);
        QVERIFY(env.server.waitForConnections(2));
        QTRY_COMPARE(account->status(), ChannelStatus::Subscribed);
        QTRY_COMPARE(room->status(), ChannelStatus::Subscribed);

        const auto joins = env.server.frames(QStringLiteral("phx_join"));
        QCOMPARE(joins.size(), 2); // the channel that was left is not rejoined
        for (const auto &join : joins) {
            QCOMPARE(join.connection, 1);
            QVERIFY(join.payload()["access_token"] == "token-3");
        }
        const auto accountJoin = joins.at(0).topic() == kTopic ? joins.at(0) : joins.at(1);
        QVERIFY(accountJoin.payload()["config"]["postgres_changes"] == env.expectedBindings());
        const auto roomJoin = joins.at(0).topic() == kTopic ? joins.at(1) : joins.at(0);
        QVERIFY(roomJoin.payload()["config"]["private"] == true);
        // Nothing was pushed to the dead socket in between.
        QVERIFY(env.server.frames(QStringLiteral("access_token")).isEmpty());
    }

    void reconnectBacksOff()
    {
        Env env;
        QVERIFY(env.start(this));
        auto *channel = env.accountChannel(this);
        QVERIFY(await(channel->subscribe()));
        auto attempts = [&] { return env.socketStatuses.count(RealtimeSocketStatus::Connecting); };
        QCOMPARE(attempts(), 1);

        env.server.stopListening();
        env.server.dropAll();
        QTRY_COMPARE(env.rt().status(), RealtimeSocketStatus::Disconnected);
        // Waits of 1, 2 and 5 seconds between refused attempts.
        env.s.clock.advance(1000);
        QTRY_COMPARE(attempts(), 2);
        QTRY_COMPARE(env.rt().status(), RealtimeSocketStatus::Disconnected);
        env.s.clock.advance(1999);
        QTest::qWait(20);
        QCOMPARE(attempts(), 2);
        env.s.clock.advance(1);
        QTRY_COMPARE(attempts(), 3);
        QTRY_COMPARE(env.rt().status(), RealtimeSocketStatus::Disconnected);

        QVERIFY(env.server.resumeListening());
        env.s.clock.advance(4999);
        QTest::qWait(20);
        QCOMPARE(attempts(), 3);
        env.s.clock.advance(1);
        QVERIFY(env.server.waitForConnections(2));
        QTRY_COMPARE(channel->status(), ChannelStatus::Subscribed);

        // A successful open resets the back-off: the next retry is again after 1 s.
        env.server.dropAll();
        QTRY_COMPARE(env.rt().status(), RealtimeSocketStatus::Disconnected);
        env.s.clock.advance(1000);
        QVERIFY(env.server.waitForConnections(3));
        QTRY_COMPARE(channel->status(), ChannelStatus::Subscribed);
    }

    void leaveAndRemove()
    {
        Env env;
        QVERIFY(env.start(this));
        auto *channel = env.accountChannel(this);
        QVERIFY(await(channel->subscribe()));
        QPointer<RealtimeChannel> guarded(channel);
        await(env.rt().removeChannel(channel));
        const auto leaves = env.server.frames(QStringLiteral("phx_leave"));
        QCOMPARE(leaves.size(), 1);
        QCOMPARE(leaves.first().topic(), kTopic);
        QVERIFY(env.channelStatuses.contains(ChannelStatus::Unsubscribing));
        QCOMPARE(env.channelStatuses.last(), ChannelStatus::Unsubscribed);
        QTRY_VERIFY(!guarded);
        QVERIFY(env.rt().channels().isEmpty());
        // The last channel gone, the socket closes and does not come back.
        QCOMPARE(env.rt().status(), RealtimeSocketStatus::Disconnected);
        env.s.clock.advance(60000);
        QTest::qWait(50);
        QCOMPARE(env.server.connectionCount(), 1);
    }

    void pendingJoinSurvivesADrop()
    {
        Env env;
        QVERIFY(env.start(this));
        // The first join gets no answer; the socket then drops and the rejoin is accepted.
        int joins = 0;
        env.server.setJoinHandler([&](const PhoenixFrame &join) {
            return ++joins == 1 ? nlohmann::json(nlohmann::json::value_t::discarded) : PhoenixServer::acceptJoin(join);
        });
        auto *channel = env.accountChannel(this);
        auto pending = start(channel->subscribe(), this);
        QVERIFY(env.server.waitForFrames(QStringLiteral("phx_join"), 1));
        env.server.dropAll();
        QTRY_COMPARE(env.rt().status(), RealtimeSocketStatus::Disconnected);
        QVERIFY(!pending->done());
        QCOMPARE(channel->status(), ChannelStatus::Subscribing);
        env.s.clock.advance(1000);
        QTRY_VERIFY(pending->done());
        QVERIFY(*pending->result);
        QCOMPARE(channel->status(), ChannelStatus::Subscribed);
        QCOMPARE(joins, 2);
    }

    void theRequestGuardSeesTheSocket()
    {
        PhoenixServer server;
        QVERIFY(server.listen());
        struct RefuseRealtime : RequestGuard {
            mutable QList<QUrl> seen;
            std::optional<GuardRefusal> check(const GuardedRequest &request) const override
            {
                seen.append(request.url);
                return GuardRefusal{QStringLiteral("no"), {}};
            }
        };
        auto guard = std::make_shared<RefuseRealtime>();
        ClientSetup s;
        s.make(server.httpBase(), false, false, guard);
        auto *channel = s.client->realtime().channel(QStringLiteral("x"));
        auto pending = start(channel->subscribe(), this);
        QCoreApplication::processEvents();
        QCOMPARE(guard->seen.size(), 1);
        QCOMPARE(guard->seen.first().scheme(), QStringLiteral("http"));
        QCOMPARE(guard->seen.first().path(), QStringLiteral("/realtime/v1/websocket"));
        QTest::qWait(50);
        QCOMPARE(server.connectionCount(), 0);
        s.clock.advance(10000); // the join gives up
        QTRY_VERIFY(pending->done());
        QVERIFY(!*pending->result);
    }

    void channelsWaitForTheSocket()
    {
        Env env;
        QVERIFY(env.start(this));
        auto *a = env.rt().channel(QStringLiteral("a"));
        auto *b = env.rt().channel(QStringLiteral("b"));
        auto pa = start(a->subscribe(), this);
        auto pb = start(b->subscribe(), this);
        QTRY_VERIFY(pa->done() && pb->done());
        QVERIFY(*pa->result && *pb->result);
        QCOMPARE(env.server.connectionCount(), 1);
        QCOMPARE(env.server.frames(QStringLiteral("phx_join")).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestBackendRealtime)
#include "tst_backend_realtime.moc"
