#include "PactedKit/Session/OwnerBearerGuard.h"

#include <QtNetwork/QNetworkRequest>
#include <QtTest/QtTest>

using namespace pacted;

namespace {

const QUuid U1 = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid U2 = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));
const QUuid Retired = QUuid::fromString(QStringLiteral("33333333-3333-4333-8333-333333333333"));

QString tokenFor(const QString &sub)
{
    const QByteArray payload = QByteArray("{\"sub\":\"") + sub.toUtf8() + "\",\"role\":\"authenticated\"}";
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".sig");
}

QString tokenFor(const QUuid &id) { return tokenFor(id.toString(QUuid::WithoutBraces)); }

} // namespace

class GuardTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        OwnerBearerGuard::resetForTesting();
        OwnerBearerGuard::install(QUrl("https://proj.supabase.co"), "anon-key", {},
                                  [](const QUuid &id) { return id != Retired; });
    }

    void decisions_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("authorization"); // "<none>" for no header
        QTest::addColumn<QString>("expected");      // "" means allowed

        const QString t1 = "Bearer " + tokenFor(U1);
        QTest::newRow("other host, no token") << "https://other.test/rest/v1/tasks" << "GET" << "<none>" << "";
        QTest::newRow("auth token route") << "https://proj.supabase.co/auth/v1/token?grant_type=refresh_token"
                                          << "POST" << "<none>" << "";
        QTest::newRow("realtime") << "https://proj.supabase.co/realtime/v1/websocket" << "GET" << "<none>" << "";
        QTest::newRow("no header") << "https://proj.supabase.co/rest/v1/tasks" << "GET" << "<none>" << "no_bearer";
        QTest::newRow("basic credential") << "https://proj.supabase.co/rest/v1/tasks" << "GET" << "Basic abc"
                                          << "no_bearer";
        QTest::newRow("bearer and nothing") << "https://proj.supabase.co/rest/v1/tasks" << "GET" << "Bearer   "
                                            << "no_bearer";
        QTest::newRow("anon key") << "https://proj.supabase.co/rest/v1/tasks" << "GET" << "Bearer anon-key"
                                  << "anon_key";
        QTest::newRow("two pieces") << "https://proj.supabase.co/rest/v1/tasks" << "GET" << "Bearer abc.def"
                                    << "not_a_persons_token";
        QTest::newRow("sub not uuid") << "https://proj.supabase.co/rest/v1/tasks" << "GET"
                                      << "Bearer " + tokenFor(QStringLiteral("service_role")) << "not_a_persons_token";
        QTest::newRow("scheme any case") << "https://proj.supabase.co/rest/v1/tasks" << "GET"
                                         << "bEaReR " + tokenFor(U1) << "";
        QTest::newRow("retired") << "https://proj.supabase.co/rest/v1/tasks" << "GET"
                                 << "Bearer " + tokenFor(Retired) << "retired_account";
        QTest::newRow("another user_id") << "https://proj.supabase.co/rest/v1/tasks?user_id=eq." + U2.toString(QUuid::WithoutBraces)
                                         << "GET" << t1 << "another_account";
        QTest::newRow("own user_id") << "https://proj.supabase.co/rest/v1/tasks?user_id=eq." + U1.toString(QUuid::WithoutBraces)
                                     << "GET" << t1 << "";
        QTest::newRow("profiles id of another") << "https://proj.supabase.co/rest/v1/profiles?id=eq." + U2.toString(QUuid::WithoutBraces)
                                                << "GET" << t1 << "another_account";
        QTest::newRow("host:443 is the same origin") << "https://proj.supabase.co:443/rest/v1/tasks" << "GET"
                                                     << "<none>" << "no_bearer";
        QTest::newRow("host upper case") << "https://PROJ.supabase.co/rest/v1/tasks" << "GET" << "<none>" << "no_bearer";
        QTest::newRow("other port passes") << "https://proj.supabase.co:8443/rest/v1/tasks" << "GET" << "<none>" << "";
        QTest::newRow("storage needs a person") << "https://proj.supabase.co/storage/v1/object/b/f" << "POST"
                                                << "<none>" << "no_bearer";
    }
    void decisions()
    {
        QFETCH(QString, url);
        QFETCH(QString, method);
        QFETCH(QString, authorization);
        QFETCH(QString, expected);
        std::optional<QByteArray> header;
        if (authorization != QLatin1String("<none>"))
            header = authorization.toLatin1();
        const auto reason = OwnerBearerGuard::decision(QUrl(url), method.toLatin1(), header);
        QCOMPARE(reason ? wireString(*reason) : QString(), expected);
    }

    void defaultPortProjectMatchesExplicitPort()
    {
        OwnerBearerGuard::resetForTesting();
        OwnerBearerGuard::install(QUrl("https://p2.test:443"), "anon", {}, [](const QUuid &) { return true; });
        QVERIFY(OwnerBearerGuard::decision(QUrl("https://p2.test/rest/v1/x"), "GET", std::nullopt).has_value());
    }

    void basePath()
    {
        OwnerBearerGuard::resetForTesting();
        OwnerBearerGuard::install(QUrl("https://p3.test/base/"), "anon", {}, [](const QUuid &) { return true; });
        QVERIFY(OwnerBearerGuard::decision(QUrl("https://p3.test/base/rest/v1/tasks"), "GET", std::nullopt));
        QVERIFY(!OwnerBearerGuard::decision(QUrl("https://p3.test/other/rest/v1/tasks"), "GET", std::nullopt));
    }

    void preAuthRoutesPass()
    {
        OwnerBearerGuard::resetForTesting();
        OwnerBearerGuard::install(QUrl("https://p4.test"), "anon", {{"POST", "/rest/v1/rpc/open"}},
                                  [](const QUuid &) { return true; });
        QVERIFY(!OwnerBearerGuard::decision(QUrl("https://p4.test/rest/v1/rpc/open"), "post", std::nullopt));
        QVERIFY(OwnerBearerGuard::decision(QUrl("https://p4.test/rest/v1/rpc/open"), "GET", std::nullopt));
    }

    void refusalErrorShape()
    {
        const PlatformError e = OwnerBearerGuard::refusalError(OwnerBearerRefusalReason::noBearer);
        QCOMPARE(e.code, -1013);
        QCOMPARE(e.description, QString::fromUtf8("Couldn't reach your account \u00b7 try again."));
        QVERIFY(OwnerBearerGuard::isRefusal(e));
        QVERIFY(OwnerBearerGuard::isSessionRefusal(e));
        QVERIFY(!OwnerBearerGuard::isSessionRefusal(OwnerBearerGuard::refusalError(OwnerBearerRefusalReason::anotherAccount)));
        PlatformError junk = e;
        junk.userInfo["PactedOwnerBearerRefusal"] = "whatever";
        QVERIFY(OwnerBearerGuard::isRefusal(junk));
        QVERIFY(!OwnerBearerGuard::isSessionRefusal(junk));
        QVERIFY(!OwnerBearerGuard::isRefusal(PlatformError::url(-1013)));
    }

    void refusalIsLoggedWithReasonMethodAndResource()
    {
        QNetworkRequest request(QUrl("https://proj.supabase.co/rest/v1/tasks?id=eq.1"));
        QTest::ignoreMessage(QtInfoMsg, "refused no_bearer PATCH tasks");
        const auto error = OwnerBearerGuard::check(request, "PATCH");
        QVERIFY(error.has_value());
    }

    void resourceNames()
    {
        QCOMPARE(OwnerBearerGuard::resourceName("/rest/v1/tasks"), QString("tasks"));
        QCOMPARE(OwnerBearerGuard::resourceName("/rest/v1/rpc/some_procedure"), QString("rpc"));
        QCOMPARE(OwnerBearerGuard::resourceName("/storage/v1/object/bucket/file"), QString("object"));
        QCOMPARE(OwnerBearerGuard::resourceName(""), QString(""));
    }

    void reasonWireRoundTrip()
    {
        for (const char *w : {"no_bearer", "anon_key", "not_a_persons_token", "retired_account", "another_account"})
            QCOMPARE(wireString(*ownerBearerRefusalReasonFromWire(w)), QString(w));
        QVERIFY(!ownerBearerRefusalReasonFromWire("nope"));
    }
};

QTEST_GUILESS_MAIN(GuardTest)
#include "tst_session_guard.moc"
