// The GoTrue subset and the service's sign-in routes: e-mail codes, verification by code
// and by token hash, refresh token rotation, logout, the user, the tokens' claims, and the
// sign-in rate limits with the control plane's switch that lifts them.

#include "tests/support/LocalServiceFixture.h"

#include "LocalService/Jwt.h"

#include <QtTest/QTest>

using pacted::test::LocalServiceFixture;

namespace {

nlohmann::json claimsOf(const QByteArray& jwt)
{
    const QList<QByteArray> parts = jwt.split('.');
    if (parts.size() != 3)
        return nullptr;
    return nlohmann::json::parse(
        QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString(), nullptr, false);
}

QByteArray body(const nlohmann::json& j) { return QByteArray::fromStdString(j.dump()); }

} // namespace

class LocalServiceAuthTest : public QObject {
    Q_OBJECT

private slots:
    void emailCodeSignsInAndTokensCarryTheClaims()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/otp"), body({{"email", "Ada@Example.com"}, {"create_user", true}})).status, 200);
        const auto code = service.control().otpCode(QStringLiteral("ada@example.com"));
        QVERIFY(code);
        QCOMPARE(code->size(), 6);
        const auto answer = service.send("POST", QStringLiteral("/auth/v1/verify"),
                                         body({{"type", "email"}, {"email", "ada@example.com"}, {"token", code->toStdString()}}));
        QCOMPARE(answer.status, 200);
        const auto session = answer.json();
        QCOMPARE(session["token_type"], "bearer");
        QCOMPARE(session["expires_in"], 3600);
        const auto claims = claimsOf(QByteArray::fromStdString(session["access_token"].get<std::string>()));
        QCOMPARE(claims["role"], "authenticated");
        QCOMPARE(claims["email"], "ada@example.com");
        QCOMPARE(claims["sub"], session["user"]["id"]);
        QCOMPARE(claims["exp"].get<qint64>() - claims["iat"].get<qint64>(), 3600);
        QVERIFY(!session["refresh_token"].get<std::string>().empty());
        // The anon key is a token with role "anon".
        QCOMPARE(claimsOf(service.anonKey())["role"], "anon");
    }

    void aCodeWorksOnceAndAWrongCodeIsRefused()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        service.send("POST", QStringLiteral("/auth/v1/otp"), body({{"email", "b@example.com"}}));
        const QString code = *service.control().otpCode(QStringLiteral("b@example.com"));
        const QString wrong = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        const auto refused = service.send("POST", QStringLiteral("/auth/v1/verify"),
                                          body({{"type", "email"}, {"email", "b@example.com"}, {"token", wrong.toStdString()}}));
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.json()["error_code"], "otp_expired");
        const nlohmann::json good = {{"type", "email"}, {"email", "b@example.com"}, {"token", code.toStdString()}};
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/verify"), body(good)).status, 200);
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/verify"), body(good)).status, 403);
    }

    void aCodeExpiresAfterAnHour()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        service.send("POST", QStringLiteral("/auth/v1/otp"), body({{"email", "late@example.com"}}));
        const QString code = *service.control().otpCode(QStringLiteral("late@example.com"));
        service.control().advanceClock(3601 * 1000);
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/verify"),
                              body({{"type", "email"}, {"email", "late@example.com"}, {"token", code.toStdString()}})).status, 403);
    }

    void sendCodeAndReviewCodeGiveATokenHashTheVerifierTakes()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto sent = service.send("POST", QStringLiteral("/api/auth/send-code"), body({{"email", "c@example.com"}}), {}, {{"apikey", ""}});
        QCOMPARE(sent.status, 200);
        const QString code = *service.control().otpCode(QStringLiteral("c@example.com"));
        const auto wrong = service.send("POST", QStringLiteral("/api/auth/review-code"), body({{"email", "c@example.com"}, {"code", "99999x"}}),
                                        {}, {{"apikey", ""}});
        QCOMPARE(wrong.status, 401);
        QVERIFY(!wrong.json()["error"].get<std::string>().empty());
        const auto reviewed = service.send("POST", QStringLiteral("/api/auth/review-code"),
                                           body({{"email", "c@example.com"}, {"code", code.toStdString()}}), {}, {{"apikey", ""}});
        QCOMPARE(reviewed.status, 200);
        const std::string hash = reviewed.json()["token_hash"];
        QVERIFY(!hash.empty());
        const auto verified = service.send("POST", QStringLiteral("/auth/v1/verify"), body({{"type", "email"}, {"token_hash", hash}}));
        QCOMPARE(verified.status, 200);
        QCOMPARE(verified.json()["user"]["email"], "c@example.com");
        // The hash is spent with the code.
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/verify"), body({{"type", "email"}, {"token_hash", hash}})).status, 403);
    }

    void badInputAnswersLikeGoTrue_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("status");
        QTest::newRow("otp malformed json") << QStringLiteral("/auth/v1/otp") << QByteArray("{not json") << 400;
        QTest::newRow("otp no email") << QStringLiteral("/auth/v1/otp") << QByteArray("{}") << 400;
        QTest::newRow("otp bad email") << QStringLiteral("/auth/v1/otp") << QByteArray(R"({"email":"nope"})") << 400;
        QTest::newRow("otp for a stranger without sign-up") << QStringLiteral("/auth/v1/otp")
                                                            << QByteArray(R"({"email":"new@example.com","create_user":false})") << 422;
        QTest::newRow("verify no type") << QStringLiteral("/auth/v1/verify") << QByteArray(R"({"token_hash":"x"})") << 400;
        QTest::newRow("verify unknown hash") << QStringLiteral("/auth/v1/verify") << QByteArray(R"({"type":"email","token_hash":"x"})") << 403;
        QTest::newRow("refresh unknown") << QStringLiteral("/auth/v1/token?grant_type=refresh_token") << QByteArray(R"({"refresh_token":"x"})") << 400;
        QTest::newRow("password grant") << QStringLiteral("/auth/v1/token?grant_type=password") << QByteArray(R"({"email":"a@b.c"})") << 400;
        QTest::newRow("send-code malformed") << QStringLiteral("/api/auth/send-code") << QByteArray("[1,") << 400;
    }

    void badInputAnswersLikeGoTrue()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, payload);
        QFETCH(int, status);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto answer = service.send("POST", path, payload);
        QCOMPARE(answer.status, status);
        QCOMPARE(service.control().rows(QStringLiteral("profiles")).size(), 0u);
    }

    void refreshRotatesAndARefreshTokenCannotBeReusedLater()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto s = service.control().signIn(QStringLiteral("r@example.com"));
        const auto path = QStringLiteral("/auth/v1/token?grant_type=refresh_token");
        const auto first = service.send("POST", path, body({{"refresh_token", s.refreshToken.toStdString()}}));
        QCOMPARE(first.status, 200);
        const std::string next = first.json()["refresh_token"];
        QVERIFY(next != s.refreshToken.toStdString());
        QCOMPARE(first.json()["user"]["id"].get<std::string>(), s.userId.toStdString());
        service.control().advanceClock(11 * 1000);
        const auto reused = service.send("POST", path, body({{"refresh_token", s.refreshToken.toStdString()}}));
        QCOMPARE(reused.status, 400);
        QCOMPARE(reused.json()["error_code"], "refresh_token_already_used");
        QCOMPARE(service.send("POST", path, body({{"refresh_token", next}})).status, 200);
    }

    void logoutEndsTheSessionForUserAndRefresh()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto s = service.control().signIn(QStringLiteral("out@example.com"));
        const auto user = service.send("GET", QStringLiteral("/auth/v1/user"), {}, s.accessToken);
        QCOMPARE(user.status, 200);
        QCOMPARE(user.json()["email"], "out@example.com");
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/logout?scope=global"), {}, s.accessToken).status, 204);
        QCOMPARE(service.send("GET", QStringLiteral("/auth/v1/user"), {}, s.accessToken).status, 403);
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                              body({{"refresh_token", s.refreshToken.toStdString()}})).status, 400);
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/logout"), {}).status, 401);
    }

    void aDeletedUserCanNeitherRefreshNorReadTheUser()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto s = service.control().signIn(QStringLiteral("gone@example.com"));
        QVERIFY(service.control().deleteUser(QStringLiteral("Gone@Example.com")));
        QCOMPARE(service.send("GET", QStringLiteral("/auth/v1/user"), {}, s.accessToken).status, 403);
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                              body({{"refresh_token", s.refreshToken.toStdString()}})).status, 400);
        QVERIFY(!service.control().deleteUser(QStringLiteral("gone@example.com")));
        // Signing in again makes a new account.
        QVERIFY(service.control().signIn(QStringLiteral("gone@example.com")).userId != s.userId);
    }

    void tokenLifetimeIsSettableAndExpiredTokensAreRefused()
    {
        LocalServiceFixture::Options options;
        options.accessTokenLifetimeSeconds = 60;
        LocalServiceFixture service(options);
        QVERIFY(service.isRunning());
        const auto s = service.control().signIn(QStringLiteral("short@example.com"));
        QCOMPARE(s.raw["expires_in"], 60);
        service.control().setAccessTokenLifetime(5);
        QCOMPARE(service.control().signIn(QStringLiteral("short@example.com")).raw["expires_in"], 5);
        service.control().advanceClock(61 * 1000);
        const auto user = service.send("GET", QStringLiteral("/auth/v1/user"), {}, s.accessToken);
        QCOMPARE(user.status, 403);
        QCOMPARE(user.json()["error_code"], "bad_jwt");
        const auto rest = service.send("GET", QStringLiteral("/rest/v1/tasks"), {}, s.accessToken);
        QCOMPARE(rest.status, 401);
        QCOMPARE(rest.json()["code"], "PGRST303");   // expired, as current PostgREST tells it apart
        QCOMPARE(rest.json()["message"], "JWT expired");
    }

    void tokensMintedWithTheSettingsSecretAreTaken()
    {
        LocalServiceFixture::Options options;
        options.jwtSecret = "a-secret-from-the-settings-not-the-code-0123456789";
        LocalServiceFixture service(options);
        QVERIFY(service.isRunning());
        QCOMPARE(service.jwtSecret(), options.jwtSecret);
        const auto s = service.control().signIn(QStringLiteral("m@example.com"));
        // A token for the same person, signed by the test with the configured secret.
        nlohmann::json claims = claimsOf(s.accessToken);
        claims["exp"] = claims["exp"].get<qint64>() + 10;
        const QByteArray minted = pacted::localservice::signJwt(claims, options.jwtSecret);
        QCOMPARE(service.send("GET", QStringLiteral("/rest/v1/tasks"), {}, minted).status, 200);
        QCOMPARE(service.send("GET", QStringLiteral("/rest/v1/tasks"), {}, pacted::localservice::signJwt(claims, "another secret")).status, 401);
    }

    void aForgedTokenIsRefused()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto s = service.control().signIn(QStringLiteral("f@example.com"));
        QByteArray forged = s.accessToken;
        forged[forged.size() - 2] = forged[forged.size() - 2] == 'A' ? 'B' : 'A';
        QCOMPARE(service.send("GET", QStringLiteral("/rest/v1/tasks"), {}, forged).json()["code"], "PGRST301");
        QCOMPARE(service.send("GET", QStringLiteral("/auth/v1/user"), {}, forged).status, 403);
    }

    void aSecondCodeWithinAMinuteIsRateLimited_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("errorKey");
        QTest::addColumn<QString>("errorValue");   // the start of it
        QTest::newRow("GoTrue") << QStringLiteral("/auth/v1/otp") << QStringLiteral("error_code") << QStringLiteral("over_email_send_rate_limit");
        QTest::newRow("magic link") << QStringLiteral("/auth/v1/magiclink") << QStringLiteral("error_code")
                                    << QStringLiteral("over_email_send_rate_limit");
        QTest::newRow("service route") << QStringLiteral("/api/auth/send-code") << QStringLiteral("error")
                                       << QStringLiteral("For security purposes, you can only request this after ");
    }

    void aSecondCodeWithinAMinuteIsRateLimited()
    {
        QFETCH(QString, path);
        QFETCH(QString, errorKey);
        QFETCH(QString, errorValue);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ask = [&](const char* email) { return service.send("POST", path, body({{"email", email}})); };
        QCOMPARE(ask("rate@example.com").status, 200);
        const QString first = *service.control().otpCode(QStringLiteral("rate@example.com"));
        const auto again = ask("Rate@Example.com");
        QCOMPARE(again.status, 429);
        QVERIFY(QString::fromStdString(again.json().value(errorKey.toStdString(), std::string())).startsWith(errorValue));
        QCOMPARE(*service.control().otpCode(QStringLiteral("rate@example.com")), first);   // the code sent stays good
        QCOMPARE(ask("other@example.com").status, 200);                                   // per address
        service.control().advanceClock(59 * 1000);
        QCOMPARE(ask("rate@example.com").status, 429);
        service.control().advanceClock(2 * 1000);
        QCOMPARE(ask("rate@example.com").status, 200);
    }

    void wrongCodesExhaustTheAddressBeforeTheRightOne_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("wrongStatus");
        QTest::newRow("GoTrue verify") << QStringLiteral("/auth/v1/verify") << 403;
        QTest::newRow("service review") << QStringLiteral("/api/auth/review-code") << 401;
    }

    void wrongCodesExhaustTheAddressBeforeTheRightOne()
    {
        QFETCH(QString, path);
        QFETCH(int, wrongStatus);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        for (const char* email : {"guess@example.com", "calm@example.com"})
            QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/otp"), body({{"email", email}})).status, 200);
        const std::string code = service.control().otpCode(QStringLiteral("guess@example.com"))->toStdString();
        const auto attempt = [&](const char* email, const std::string& c) {
            return service.send("POST", path, body({{"type", "email"}, {"email", email}, {"token", c}, {"code", c}}));
        };
        const std::string wrong = code == "000000" ? "111111" : "000000";
        for (int i = 0; i < 5; ++i)
            QCOMPARE(attempt("guess@example.com", wrong).status, wrongStatus);
        const auto locked = attempt("guess@example.com", code);
        QCOMPARE(locked.status, 429);
        // The token hash of the locked address is refused as well.
        const auto hash = service.control().otpTokenHash(QStringLiteral("guess@example.com"));
        QVERIFY(hash);
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/verify"), body({{"type", "email"}, {"token_hash", hash->toStdString()}})).status,
                 429);
        // Another address is untouched.
        const std::string calm = service.control().otpCode(QStringLiteral("calm@example.com"))->toStdString();
        QCOMPARE(attempt("calm@example.com", calm).status, 200);
        // The lock ends with its window; the right code then signs in.
        service.control().advanceClock(15 * 60 * 1000);
        QCOMPARE(attempt("guess@example.com", code).status, 200);
    }

    void theControlPlaneLiftsTheSignInLimits()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        service.control().setSignInLimits(false);
        const auto send = [&] { return service.send("POST", QStringLiteral("/auth/v1/otp"), body({{"email", "often@example.com"}})).status; };
        QCOMPARE(send(), 200);
        QCOMPARE(send(), 200);
        const std::string code = service.control().otpCode(QStringLiteral("often@example.com"))->toStdString();
        for (int i = 0; i < 8; ++i)
            QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/verify"),
                                  body({{"type", "email"}, {"email", "often@example.com"}, {"token", "x"}})).status, 403);
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/verify"),
                              body({{"type", "email"}, {"email", "often@example.com"}, {"token", code}})).status, 200);
        // A reset puts the limits back.
        QVERIFY(service.control().reset());
        QCOMPARE(send(), 200);
        QCOMPARE(send(), 429);
    }
};

QTEST_GUILESS_MAIN(LocalServiceAuthTest)
#include "tst_localservice_auth.moc"
