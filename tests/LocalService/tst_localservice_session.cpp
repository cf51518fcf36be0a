// The kit's session manager against the local service: sign in with an e-mail code
// through the backend client, and through the sign-in API's code review when the
// backend client refuses the code.

#include "tests/support/LocalServiceFixture.h"

#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Session/Supa.h"
#include "tests/support/TempHome.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

class LocalServiceSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<LocalServiceFixture> service;

    void configure(bool withApi) { service->configureKit(withApi); }

private slots:
    void init()
    {
        home = std::make_unique<test::TempHome>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
    }

    void cleanup()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        home.reset();
    }

    void signsInWithTheMailedCode_data()
    {
        QTest::addColumn<bool>("withApi");
        QTest::newRow("backend client only") << false;
        QTest::newRow("with the sign-in API") << true;
    }

    void signsInWithTheMailedCode()
    {
        QFETCH(bool, withApi);
        configure(withApi);
        AuthManager manager;
        QVERIFY(QCoro::waitFor(manager.sendCode(QStringLiteral(" Ada@Example.com "))));
        const auto code = service->control().otpCode(QStringLiteral("ada@example.com"));
        QVERIFY(code);
        QVERIFY(QCoro::waitFor(manager.verifyCode(QStringLiteral("ada@example.com"), *code)));
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), AuthManager::Phase::signedIn, 5000);
        const auto users = service->control().signIn(QStringLiteral("ada@example.com"));
        QCOMPARE(manager.userID()->toString(QUuid::WithoutBraces), users.userId);
        QCOMPARE(manager.accountEmail().value_or(QString()), QStringLiteral("ada@example.com"));
        // The send went to the route the configuration names.
        QCOMPARE(service->control().journal(QStringLiteral("/api/auth/send-code")).size(), withApi ? 1u : 0u);
        QCOMPARE(service->control().journal(QStringLiteral("/auth/v1/otp")).size(), withApi ? 0u : 1u);
    }

    void aCodeTheBackendRefusesIsReviewedIntoATokenHash()
    {
        configure(true);
        AuthManager manager;
        QVERIFY(QCoro::waitFor(manager.sendCode(QStringLiteral("bea@example.com"))));
        const auto code = service->control().otpCode(QStringLiteral("bea@example.com"));
        QVERIFY(code);
        // The first verification (by code) is refused; the review then answers a token hash.
        service->control().failNth("POST", QStringLiteral("/auth/v1/verify"), 1, 403,
                                   {{"code", 403}, {"error_code", "otp_expired"}, {"msg", "Token has expired or is invalid"}});
        QVERIFY(QCoro::waitFor(manager.verifyCode(QStringLiteral("bea@example.com"), *code)));
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), AuthManager::Phase::signedIn, 5000);
        QCOMPARE(service->control().journal(QStringLiteral("/api/auth/review-code")).size(), 1u);
        const auto verifies = service->control().journal(QStringLiteral("/auth/v1/verify"));
        QCOMPARE(verifies.size(), 2u);
        QVERIFY(verifies[1]["body"].contains("token_hash"));
    }

    void aWrongCodeLeavesThePersonSignedOut()
    {
        configure(false);
        AuthManager manager;
        QVERIFY(QCoro::waitFor(manager.sendCode(QStringLiteral("cy@example.com"))));
        const QString code = *service->control().otpCode(QStringLiteral("cy@example.com"));
        const QString wrong = code == QLatin1String("123456") ? QStringLiteral("654321") : QStringLiteral("123456");
        QVERIFY(!QCoro::waitFor(manager.verifyCode(QStringLiteral("cy@example.com"), wrong)));
        QVERIFY(manager.lastError().has_value());
        QCOMPARE(manager.phase(), AuthManager::Phase::signedOut);
    }
};

QTEST_GUILESS_MAIN(LocalServiceSessionTest)
#include "tst_localservice_session.moc"
