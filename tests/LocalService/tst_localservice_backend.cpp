// The kit's backend client against the local service: sign in with an e-mail code,
// write and read rows, see PostgREST refusals arrive as typed errors, and receive a
// realtime change on a subscribed channel.

#include "tests/support/LocalServiceFixture.h"

#include "PactedKit/Backend/AuthClient.h"
#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Backend/Postgrest.h"
#include "PactedKit/Backend/Realtime.h"

#include <QtCore/QUuid>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted::backend;
using pacted::test::LocalServiceFixture;

namespace {

BackendOptions optionsFor(const LocalServiceFixture& service)
{
    BackendOptions o;
    o.supabaseUrl = service.baseUrl();
    o.anonKey = QString::fromLatin1(service.anonKey());
    o.emitInitialSession = false;
    return o;
}

// Signs the client in through the e-mail code the service mailed (read from the control plane).
std::optional<Session> signIn(LocalServiceFixture& service, BackendClient& client, const QString& email)
{
    auto sent = QCoro::waitFor(client.auth().signInWithOtp(email));
    if (!sent)
        return std::nullopt;
    const auto code = service.control().otpCode(email);
    if (!code)
        return std::nullopt;
    auto verified = QCoro::waitFor(client.auth().verifyOtp(email, *code));
    if (!verified || !verified->session)
        return std::nullopt;
    return verified->session;
}

} // namespace

class LocalServiceBackendTest : public QObject {
    Q_OBJECT

private slots:
    void signInWriteReadAndHearTheChange()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        BackendClient client(optionsFor(service));
        const auto session = signIn(service, client, QStringLiteral("ada@example.com"));
        QVERIFY(session);
        const QString userId = session->user.id.toString(QUuid::WithoutBraces);

        RealtimeChannel* channel = client.realtime().channel(QStringLiteral("pacted-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        PostgresChangeFilter filter;
        filter.table = QStringLiteral("tasks");
        channel->onPostgresChanges(filter);
        QSignalSpy changes(channel, &RealtimeChannel::postgresChange);
        client.realtime().setAuth(session->accessToken);
        auto joined = QCoro::waitFor(channel->subscribe());
        QVERIFY2(joined.has_value(), "the channel joined");

        const QString taskId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const nlohmann::json row = {{"id", taskId.toStdString()}, {"user_id", userId.toUpper().toStdString()}, {"title", "From the kit"},
                                    {"priority", "high"}, {"done", false}, {"source", "manual"}, {"est_minutes", 15}};
        auto inserted = QCoro::waitFor(client.from(QStringLiteral("tasks")).insert(row).execute());
        QVERIFY(inserted.has_value());
        QCOMPARE(inserted->status, 201);

        const auto stored = service.control().rows(QStringLiteral("tasks"));
        QCOMPARE(stored.size(), 1u);
        QCOMPARE(stored[0]["title"], "From the kit");

        auto rows = QCoro::waitFor(client.from(QStringLiteral("tasks")).select(QStringLiteral("id,title,est_minutes"))
                                       .eq(QStringLiteral("user_id"), userId.toUpper()).executeRows());
        QVERIFY(rows.has_value());
        QCOMPARE(rows->size(), 1u);
        QCOMPARE((*rows)[0]["est_minutes"], 15);

        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 5000);
        const auto change = changes.at(0).at(0).value<PostgresChange>();
        QCOMPARE(change.table, QStringLiteral("tasks"));
        QVERIFY(change.type == PostgresChangeType::Insert);
        QCOMPARE(change.record["id"], taskId.toLower().toStdString());
    }

    void refusalsArriveAsPostgrestErrors()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        BackendClient client(optionsFor(service));
        QVERIFY(signIn(service, client, QStringLiteral("ada@example.com")));
        const nlohmann::json foreign = {{"user_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()}, {"title", "x"}};
        auto refused = QCoro::waitFor(client.from(QStringLiteral("goals")).insert(foreign).execute());
        QVERIFY(!refused.has_value());
        const auto* error = refused.error().as<PostgrestError>();
        QVERIFY(error);
        QCOMPARE(error->code, QStringLiteral("42501"));
        QCOMPARE(error->status, 403);
        service.control().setMissing(QStringLiteral("goals"));
        auto missing = QCoro::waitFor(client.from(QStringLiteral("goals")).select(QStringLiteral("id")).executeRows());
        QVERIFY(!missing.has_value());
        QCOMPARE(missing.error().as<PostgrestError>()->code, QStringLiteral("PGRST205"));
    }

    void refreshAndSignOut()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        BackendClient client(optionsFor(service));
        const auto first = signIn(service, client, QStringLiteral("ada@example.com"));
        QVERIFY(first);
        auto refreshed = QCoro::waitFor(client.auth().refreshSession());
        QVERIFY(refreshed.has_value());
        QVERIFY(refreshed->refreshToken != first->refreshToken);
        auto user = QCoro::waitFor(client.auth().user());
        QVERIFY(user.has_value());
        QCOMPARE(user->email.value_or(QString()), QStringLiteral("ada@example.com"));
        auto out = QCoro::waitFor(client.auth().signOut());
        QVERIFY(out.has_value());
        QVERIFY(!client.auth().currentSession());
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                              QByteArray::fromStdString(nlohmann::json({{"refresh_token", refreshed->refreshToken.toStdString()}}).dump()))
                     .status,
                 400);
    }
};

QTEST_GUILESS_MAIN(LocalServiceBackendTest)
#include "tst_localservice_backend.moc"
