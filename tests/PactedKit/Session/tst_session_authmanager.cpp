#include "PactedKit/Backend/Postgrest.h"
#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Support/Settings.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;

namespace {
const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid B = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));

class FakeWebSession final : public WebAuthenticationSession {
public:
    tl::expected<QUrl, PlatformError> answer;
    QUrl opened;
    bool hadPresenter = false;
    QCoro::Task<tl::expected<QUrl, PlatformError>> authenticate(QUrl url, QString, bool,
                                                               std::optional<WebAuthenticationPresenter> presenter) override
    {
        opened = url;
        hadPresenter = presenter.has_value();
        co_return answer;
    }
};
} // namespace

class AuthManagerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<LoopbackSession> m_world;
    HttpFixture *m_fixture = nullptr;
    std::shared_ptr<InMemorySecretStore> m_secrets;
    int m_sessionStarts = 0;

    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }
    std::unique_ptr<AuthManager> manager()
    {
        auto m = std::make_unique<AuthManager>();
        settle(); // the client's initial-session event
        return m;
    }

private slots:
    void init()
    {
        m_world = std::make_unique<LoopbackSession>("/svc");
        m_fixture = &m_world->fixture;
        m_secrets = m_world->secrets;
        m_sessionStarts = 0;
        Analytics::setSink([this](AnalyticsEvent e, const QMap<QString, QString> &, const QDateTime &, const std::optional<QUuid> &) {
            if (e == AnalyticsEvent::sessionStart)
                ++m_sessionStarts;
        });
    }
    void cleanup()
    {
        Analytics::setSink({});
        m_world.reset();
        m_fixture = nullptr;
        m_secrets.reset();
    }

    void constructionFollowsStoredSession()
    {
        auto out = manager();
        QCOMPARE(out->phase(), AuthManager::Phase::signedOut);
        QVERIFY(!out->userID());
        plantSession(*m_secrets, sessionJson(A, 600));
        auto in = manager();
        QCOMPARE(in->phase(), AuthManager::Phase::signedIn);
        QCOMPARE(*in->userID(), A);
        QCOMPARE(*in->accountEmail(), QString("person@example.com"));
        QCOMPARE(m_sessionStarts, 0); // a restored session is no new sign-in
    }

    void eventsMapToPhases()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        auto m = manager();
        m->handleAuthEvent(backend::AuthChangeEvent::InitialSession, *Supa::currentSession());
        QCOMPARE(m_sessionStarts, 0);
        auto other = backend::Session::fromJson(sessionJson(B, 600, "b", "b@example.com"), QDateTime::currentSecsSinceEpoch());
        m->handleAuthEvent(backend::AuthChangeEvent::SignedIn, *other);
        QCOMPARE(*m->userID(), B);
        QCOMPARE(*m->accountEmail(), QString("b@example.com"));
        QCOMPARE(m_sessionStarts, 1);
        m->handleAuthEvent(backend::AuthChangeEvent::TokenRefreshed, std::nullopt);
        QCOMPARE(m->phase(), AuthManager::Phase::signedIn);
        m->setLastError(QString("x"));
        QSignalSpy lastErrorSpy(m.get(), &AuthManager::lastErrorChanged);
        m->setLastError(QString("x"));
        QCOMPARE(lastErrorSpy.count(), 0);
        m->handleAuthEvent(backend::AuthChangeEvent::SignedOut, std::nullopt);
        QCOMPARE(m->phase(), AuthManager::Phase::signedOut);
        QVERIFY(!m->userID());
        QVERIFY(!m->accountEmail());
    }

    void eventForDeletedUser()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        auto m = manager();
        m->markAccountDeleted(A);
        QCOMPARE(m->phase(), AuthManager::Phase::signedOut);
        auto aSession = backend::Session::fromJson(sessionJson(A, 600), QDateTime::currentSecsSinceEpoch());
        m->handleAuthEvent(backend::AuthChangeEvent::TokenRefreshed, *aSession);
        QCOMPARE(m->phase(), AuthManager::Phase::signedOut);
        plantSession(*m_secrets, sessionJson(B, 600, "b"));
        m->handleAuthEvent(backend::AuthChangeEvent::TokenRefreshed, *aSession);
        QCOMPARE(*m->userID(), B);
        m->markAccountDeleted(A); // another user: nothing changes
        QCOMPARE(*m->userID(), B);
    }

    void offlineSignOutForgetsTheSession()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        SettingsStore::standard().set(QString("pacted.auth.appleDisplayName"), QString("Ann"));
        m_fixture->on("POST", "/auth/v1/logout", ScriptedResponse::dropConnection());
        auto m = manager();
        m->setLastError(QString("kept"));
        runTask(m->signOut());
        QCOMPARE(m->phase(), AuthManager::Phase::signedOut);
        QVERIFY(!SettingsStore::standard().contains("pacted.auth.appleDisplayName"));
        QCOMPARE(*m->lastError(), QString("kept"));
        QVERIFY(!Supa::currentSession());
        QVERIFY(!m_secrets->peek(Supa::storageKey()));
    }

    void deleteWithNobodyThrowsUnauthorized()
    {
        auto m = manager();
        auto r = runTask(m->deleteAccount(std::nullopt));
        QVERIFY(!r);
        QCOMPARE(description(r.error()), QString("Not signed in."));
        QCOMPARE(m_fixture->requestCount(), 0);
    }

    void refusedDeletionChangesNothing()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        m_fixture->on("DELETE", "/svc/api/account", ScriptedResponse::json(409, {{"code", "organization_data_transfer_required"}}));
        auto m = manager();
        auto r = runTask(m->deleteAccount(std::nullopt));
        QVERIFY(!r);
        QCOMPARE(std::get<AccountDeletionError>(r.error()).kind, AccountDeletionError::Kind::organizationDataTransferRequired);
        QVERIFY(m->deletedUserIDsThisProcess().isEmpty());
        QCOMPARE(m->phase(), AuthManager::Phase::signedIn);
        QVERIFY(Supa::ownerIsAllowed(A));
    }

    void confirmedDeletionFencesAndPurges()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        m_secrets->put("supabase.session", QByteArray::fromStdString(sessionJson(B, 600, "b").dump()));
        m_fixture->on("DELETE", "/svc/api/account", ScriptedResponse::empty(204));
        auto m = manager();
        bool cleaned = false;
        auto r = runTask(m->deleteAccount(std::nullopt, [&cleaned](std::optional<QUuid> id) -> QCoro::Task<void> {
            cleaned = id == A;
            co_return;
        }));
        QVERIFY(r);
        QCOMPARE(*r, (AccountDeletionResult{A, true, true}));
        QVERIFY(cleaned);
        const auto sent = m_fixture->requests("DELETE", "/svc/api/account");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json(), nlohmann::json({{"confirm", "DELETE"}}));
        QVERIFY(sent[0].header("Authorization").startsWith("Bearer "));
        QCOMPARE(m->phase(), AuthManager::Phase::signedOut);
        // The owner's session is neither stored, read, turned into a token nor sent.
        QVERIFY(!m_secrets->peek(Supa::storageKey()));
        QVERIFY(!Supa::currentSession());
        QVERIFY(!runTask(freshAccessToken(60, 0.2)));
        QTest::ignoreMessage(QtCriticalMsg, "auth credential write refused \u00b7 owner is permanently deleted");
        QVERIFY(!Supa::storage().storeValue(QByteArray::fromStdString(sessionJson(A, 600).dump()), Supa::storageKey()));
        m_fixture->clearRequests();
        auto rows = runTask(Supa::client().from("tasks").select("id").executeRows());
        QVERIFY(!rows);
        QCOMPARE(m_fixture->requestCount(), 0);
        // Another owner's session survives.
        QVERIFY(m_secrets->peek("supabase.session"));
        QVERIFY(Supa::ownerIsAllowed(B));
    }

    void deletionWithFailedPurgeStillSignsOut()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        m_fixture->on("DELETE", "/svc/api/account", ScriptedResponse::empty(204));
        auto m = manager();
        m_secrets->failDeletes(-25293);
        auto r = runTask(m->deleteAccount(std::nullopt));
        QVERIFY(r);
        QVERIFY(!r->localAuthArtifactsPurged);
        QCOMPARE(m->phase(), AuthManager::Phase::signedOut);
    }

    void deletionOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // "" = deleted
        const QString contact = "privacy@pacted.app";
        QTest::newRow("204") << 204 << QByteArray() << "";
        QTest::newRow("409 apple") << 409 << QByteArray(R"({"code":"apple_reauthorization_required"})")
                                   << "Confirm with Apple once, then Pacted can finish deleting your account.";
        QTest::newRow("409 org") << 409 << QByteArray(R"({"code":"organization_data_transfer_required"})")
                                 << QString::fromUtf8("Your account remains active. Transfer or remove your organization\u2019s shared work before deleting it. Ask an organization owner or contact ") + contact + ".";
        QTest::newRow("409 capitals") << 409 << QByteArray(R"({"code":"APPLE_REAUTHORIZATION_REQUIRED"})")
                                      << "The server did not delete the account (HTTP 409). Try again or contact " + contact + ".";
        QTest::newRow("409 not json") << 409 << QByteArray("<html>") << "The server did not delete the account (HTTP 409). Try again or contact " + contact + ".";
        QTest::newRow("404") << 404 << QByteArray() << "The server did not delete the account (HTTP 404). Try again or contact " + contact + ".";
        QTest::newRow("403") << 403 << QByteArray() << "The server did not delete the account (HTTP 403). Try again or contact " + contact + ".";
        for (int s : {500, 503, 302, 101})
            QTest::newRow(QByteArray::number(s)) << s << QByteArray() << "Pacted couldn't confirm whether the deletion reached the server.";
    }
    void deletionOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const auto e = AccountDeletionResponsePolicy::classifyDeletionResponse(status, body);
        QCOMPARE(e ? e->description() : QString(), expected);
    }

    void deletionNotSentCases()
    {
        auto none = runTask(deleteAccountRequest(std::nullopt));
        QCOMPARE(none.error().description(), QString("The deletion request was not sent. Check your connection and try again."));
        plantSession(*m_secrets, sessionJson(B, 600));
        auto other = runTask(deleteAccountRequest(A));
        QCOMPARE(other.error().kind, AccountDeletionError::Kind::notSent);
        QCOMPARE(m_fixture->requestCount(), 0);
        m_fixture->on("DELETE", "/svc/api/account", ScriptedResponse::dropConnection());
        auto dropped = runTask(deleteAccountRequest(B));
        QCOMPARE(dropped.error().kind, AccountDeletionError::Kind::outcomeUnknown);
    }

    void deletion401RetriesOnce()
    {
        plantSession(*m_secrets, sessionJson(A, 600));
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(500, {{"msg", "down"}}));
        m_fixture->on("DELETE", "/svc/api/account", ScriptedResponse::json(401, {{"error", "jwt"}}));
        auto r = runTask(deleteAccountRequest(A));
        QCOMPARE(r.error(), AccountDeletionError::authoritativeNoDelete(401));
        QCOMPARE(m_fixture->requests("DELETE", "/svc/api/account").size(), 2);
    }

    void emailValidation_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("two at") << "a@b@c.d" << false;
        QTest::newRow("nothing before") << "@b.c" << false;
        QTest::newRow("nothing after") << "a@" << false;
        QTest::newRow("no full stop") << "a@b" << false;
        QTest::newRow("space") << "a b@c.d" << false;
        QTest::newRow("single letter domain") << "a@b." << true;
    }
    void emailValidation()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(AuthManager::isValidEmail(address), valid);
    }

    void sendCodeNormalisesAndCoolsDown()
    {
        m_fixture->on("POST", "/svc/api/auth/send-code", ScriptedResponse::json(200, nlohmann::json::object()));
        auto m = manager();
        QVERIFY(runTask(m->sendCode("  Person@Example.COM\n")));
        QCOMPARE(*m->pendingEmail(), QString("person@example.com"));
        QCOMPARE(m_fixture->lastRequest().json(), nlohmann::json({{"email", "person@example.com"}}));
        QVERIFY(!m_fixture->lastRequest().hasHeader("Authorization"));
        QCOMPARE(m->codeCooldownRemaining(m->emailCodeSentAt()->addMSecs(18300)), 42);
        QCOMPARE(m->codeCooldownRemaining(m->emailCodeSentAt()->addSecs(60)), 0);
        QVERIFY(!runTask(m->sendCode("person@example.com")));
        QVERIFY(QRegularExpression("^You can request another code in (59|60) seconds\\.$").match(*m->lastError()).hasMatch());
        QVERIFY(runTask(m->sendCode("other@example.com")));
        QVERIFY(!runTask(m->sendCode("bad")));
        QCOMPARE(*m->lastError(), QString("Enter a valid email address."));
        m->resetCodeEntry();
        QVERIFY(!m->pendingEmail() && !m->lastError());
    }

    void sendCodeErrors()
    {
        m_fixture->enqueue("POST", "/svc/api/auth/send-code", ScriptedResponse::json(400, {{"error", "  Too many requests\n"}}));
        auto m = manager();
        QVERIFY(!runTask(m->sendCode("a@b.co")));
        QCOMPARE(*m->lastError(), QString("Too many requests"));
        AppConfig::configure(PactedConfig(m_fixture->baseUrl(), "anon-key", std::nullopt));
        m_fixture->on("POST", "/auth/v1/otp", ScriptedResponse::json(500, {{"msg", "Error sending magic link email"}}));
        QVERIFY(!runTask(m->sendCode("a@b.co")));
        QCOMPARE(*m->lastError(), QString("Could not send your sign-in code. Check the address and try again."));
    }

    void verifyCodePaths()
    {
        auto m = manager();
        QVERIFY(!runTask(m->verifyCode("a@b.co", "12345")));
        QCOMPARE(*m->lastError(), QString("Enter the six-digit code from your email."));
        QVERIFY(!runTask(m->verifyCode("a@b.co", QString::fromUtf8("123\u0664\u0665\u0666")))); // only ASCII digits count
        QCOMPARE(m_fixture->requestCount(), 0);
        m_fixture->enqueue("POST", "/auth/v1/verify", ScriptedResponse::json(403, {{"msg", "Token has expired"}}));
        m_fixture->on("POST", "/svc/api/auth/review-code", ScriptedResponse::json(200, {{"token_hash", "th-1"}, {"extra", 1}}));
        m_fixture->enqueue("POST", "/auth/v1/verify", ScriptedResponse::json(200, sessionJson(A, 3600)));
        QVERIFY(runTask(m->verifyCode("a@b.co", "123 456")));
        QVERIFY(!m->pendingEmail());
        QCOMPARE(m_fixture->requests("POST", "/svc/api/auth/review-code")[0].json(),
                 nlohmann::json({{"email", "a@b.co"}, {"code", "123456"}}));
        QCOMPARE(m_fixture->requests("POST", "/auth/v1/verify")[1].json()["token_hash"], "th-1");
    }

    void verifyOfflineSaysCouldNotConnect()
    {
        auto m = manager();
        m_fixture->on("POST", "/auth/v1/verify", ScriptedResponse::dropConnection());
        m_fixture->on("POST", "/svc/api/auth/review-code", ScriptedResponse::json(401, {{"error", "bad code"}}));
        QVERIFY(!runTask(m->verifyCode("a@b.co", "123456")));
        QCOMPARE(*m->lastError(), QString("Couldn't connect. Try again."));
        m_fixture->on("POST", "/auth/v1/verify", ScriptedResponse::json(403, {{"msg", "expired"}}));
        QVERIFY(!runTask(m->verifyCode("a@b.co", "123456")));
        QCOMPARE(*m->lastError(), QString("That code is invalid or expired. Request a new one and try again."));
    }

    void connectivityThroughUnderlyingError()
    {
        PlatformError outer;
        outer.domain = "Other";
        outer.code = 7;
        outer.underlying = std::make_shared<PlatformError>(PlatformError::url(-1009));
        QVERIFY(AuthManager::isConnectivityError(outer));
        QVERIFY(!AuthManager::isConnectivityError(PlatformError::url(-1011)));
    }

    void appleSignIn()
    {
        auto m = manager();
        m_fixture->enqueue("POST", "/auth/v1/token", ScriptedResponse::json(400, {{"msg", "Invalid nonce"}}));
        QVERIFY(!runTask(m->signInWithApple("idt", "nonce", "code", AppleAuthPlatform::macos, std::nullopt)));
        QCOMPARE(*m->lastError(), QString("Couldn't continue with Apple. Invalid nonce"));
        m_fixture->enqueue("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(A, 3600)));
        m_fixture->on("POST", "/svc/api/auth/apple/credential", ScriptedResponse::json(500, {{"error", "down"}}));
        QVERIFY(runTask(m->signInWithApple("idt", "nonce", "code", AppleAuthPlatform::macos, std::nullopt)));
        QCOMPARE(m->phase(), AuthManager::Phase::signedIn);
        QVERIFY(!m->lastError());
        QVERIFY(!SettingsStore::standard().contains("pacted.auth.appleDisplayName"));
        const auto upload = m_fixture->requests("POST", "/svc/api/auth/apple/credential")[0];
        QCOMPARE(upload.json(), nlohmann::json({{"authorization_code", "code"}, {"platform", "macos"}}));
        QCOMPARE(upload.header("Authorization"), "Bearer " + jwtFor(A, "a").toUtf8());
        const auto tokenCall = m_fixture->requests("POST", "/auth/v1/token")[1].json();
        QCOMPARE(tokenCall["provider"], "apple");
        QCOMPARE(tokenCall["nonce"], "nonce");
    }

    void webSignIn()
    {
        auto m = manager();
        auto web = std::make_shared<FakeWebSession>();
        m->setWebAuthenticationSession(web);
        PlatformError cancel;
        cancel.domain = "WebAuthenticationSession";
        cancel.code = 1;
        web->answer = tl::unexpected(cancel);
        QObject window;
        QVERIFY(!runTask(m->continueWithAppleOnWeb(&window)));
        QVERIFY(!m->lastError());
        QVERIFY(web->hadPresenter);
        QVERIFY(!m->webAuthenticationPresenter());
        QCOMPARE(QUrlQuery(web->opened).queryItemValue("provider"), QString("apple"));
        QCOMPARE(QUrlQuery(web->opened).queryItemValue("redirect_to", QUrl::FullyDecoded), QString("pacted://auth/callback"));

        web->answer = QUrl("pacted://auth/callback?code=abc");
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(B, 3600)));
        QVERIFY(runTask(m->signInOnWeb("apple", "Apple", nullptr)));
        QVERIFY(!web->hadPresenter);
        QCOMPARE(*m->userID(), B);
        QCOMPARE(m_fixture->lastRequest().json()["auth_code"], "abc");
    }

    void googleMessages()
    {
        auto m = manager();
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(400, {{"msg", "Error sending confirmation email"}}));
        QVERIFY(!runTask(m->signInWithGoogle("id", "access")));
        QCOMPARE(*m->lastError(), QString("Couldn't continue with Google. Could not send your sign-in code. Check the address and try again."));
    }
};

QTEST_GUILESS_MAIN(AuthManagerTest)
#include "tst_session_authmanager.moc"
