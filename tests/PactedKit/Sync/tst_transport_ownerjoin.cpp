// The owner's realtime join bearer: the refusal codes, the lifetime rule, the reasons
// named for a failed join, and a real join against the local service.

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Sync/OwnerRealtimeJoin.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

namespace {

QString tokenWithPayload(const QByteArray &payload)
{
    const auto part = [](const QByteArray &b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part(R"({"alg":"HS256"})") + '.' + part(payload) + ".sig");
}

QString tokenFor(const QUuid &subject)
{
    return tokenWithPayload(QByteArray(R"({"sub":")") + subject.toString(QUuid::WithoutBraces).toLatin1() + "\"}");
}

} // namespace

class TransportOwnerJoinTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<LocalServiceFixture> service;
    QUuid owner;

    void signIn(qint64 lifetime = 3600)
    {
        service->control().setAccessTokenLifetime(lifetime);
        const auto session = service->control().signIn(QStringLiteral("ada@example.com"));
        QVERIFY(QCoro::waitFor(Supa::client().auth().refreshSession(QString::fromUtf8(session.refreshToken))));
        owner = *wire::parseUuid(session.userId);
    }

private slots:
    void init()
    {
        home = std::make_unique<test::TempHome>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(false);
    }

    void cleanup()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        home.reset();
    }

    void bearerRefusals_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("reason");
        const QUuid me = *wire::parseUuid(QStringLiteral("11111111-2222-4333-8444-555555555555"));
        QTest::newRow("none") << QString() << true << "no_bearer";
        QTest::newRow("anon key") << QStringLiteral("ANON") << true << "anon_key";
        QTest::newRow("no payload") << QStringLiteral("abc") << true << "not_a_persons_token";
        QTest::newRow("no subject") << tokenWithPayload(R"({"role":"x"})") << true << "not_a_persons_token";
        QTest::newRow("subject not a UUID") << tokenWithPayload(R"({"sub":"bob"})") << true << "not_a_persons_token";
        QTest::newRow("retired") << tokenFor(me) << false << "retired_account";
        QTest::newRow("another") << tokenFor(QUuid::createUuid()) << true << "another_account";
        QTest::newRow("owner") << tokenFor(me) << true << "";
    }

    void bearerRefusals()
    {
        QFETCH(QString, token);
        QFETCH(bool, allowed);
        QFETCH(QString, reason);
        const QUuid me = *wire::parseUuid(QStringLiteral("11111111-2222-4333-8444-555555555555"));
        backend::BackendOptions options;
        options.supabaseUrl = service->baseUrl();
        options.anonKey = QStringLiteral("ANON");
        options.emitInitialSession = false;
        backend::BackendClient client(options);
        const auto refusal = OwnerRealtimeJoin::verifyBearer(token.isNull() ? std::nullopt : std::optional(token), client,
                                                             me, [allowed](const QUuid &) { return allowed; });
        if (reason.isEmpty()) {
            QVERIFY(!refusal);
        } else {
            QVERIFY(refusal);
            QCOMPARE(OwnerRealtimeJoin::refusalReason(*refusal), reason);
            QCOMPARE(refusal->code, URLErrorCode::userAuthenticationRequired);
            QCOMPARE(refusal->description, QStringLiteral("Couldn't reach your account · try again."));
        }
    }

    void joinRefusalReasons()
    {
        using OwnerRealtimeJoin::refusalReason;
        QCOMPARE(refusalReason(RealtimeJoinCancelled{}), QStringLiteral("cancelled"));
        QCOMPARE(refusalReason(OwnerRealtimeJoin::refusalError(QStringLiteral("someone_else"))),
                 QStringLiteral("subscription_failed"));
        QCOMPARE(refusalReason(PlatformError::url(URLErrorCode::timedOut)), QStringLiteral("session_timeout"));
        QCOMPARE(refusalReason(backend::BackendError(backend::AuthError{backend::AuthError::Kind::SessionMissing})),
                 QStringLiteral("missing_session"));
        QCOMPARE(refusalReason(backend::BackendError(backend::AuthError{backend::AuthError::Kind::Api, 400})),
                 QStringLiteral("refresh_refused"));
        QCOMPARE(refusalReason(backend::BackendError(backend::RealtimeError{})), QStringLiteral("subscription_failed"));
    }

    void aShortLivedSessionIsNoBearer()
    {
        signIn(29);
        const auto bearer = OwnerRealtimeJoin::currentBearer(Supa::client(), owner, [](const QUuid &) { return true; });
        QVERIFY(!bearer);
        QCOMPARE(OwnerRealtimeJoin::refusalReason(bearer.error()), QStringLiteral("no_bearer"));
        // Another account's session names the account first.
        const auto other = OwnerRealtimeJoin::currentBearer(Supa::client(), QUuid::createUuid(),
                                                            [](const QUuid &) { return true; });
        QCOMPARE(OwnerRealtimeJoin::refusalReason(other.error()), QStringLiteral("another_account"));
    }

    void theOwnerJoinsWithItsOwnBearer()
    {
        signIn();
        auto *channel = Supa::client().realtime().channel(QStringLiteral("realtime:owner"));
        const auto joined = QCoro::waitFor(OwnerRealtimeJoin::join(channel, &Supa::client(), owner, {},
                                                                   [](const QUuid &) { return true; }));
        QVERIFY2(joined, joined ? "" : qPrintable(OwnerRealtimeJoin::refusalReason(joined.error())));
        QCOMPARE(channel->status(), backend::ChannelStatus::Subscribed);
    }

    void aJoinNoLongerWantedIsCancelledAndLeaves()
    {
        signIn();
        auto *channel = Supa::client().realtime().channel(QStringLiteral("realtime:owner"));
        const OwnerRealtimeJoin::CurrencyTest never = []() -> QCoro::Task<bool> { co_return false; };
        const auto joined = QCoro::waitFor(
            OwnerRealtimeJoin::join(channel, &Supa::client(), owner, never, [](const QUuid &) { return true; }));
        QVERIFY(!joined);
        QCOMPARE(OwnerRealtimeJoin::refusalReason(joined.error()), QStringLiteral("cancelled"));
    }
};

QTEST_GUILESS_MAIN(TransportOwnerJoinTest)
#include "tst_transport_ownerjoin.moc"
