// The control plane: request journal, scripted faults for the nth call (status, delay,
// hang, drop), gates that hold a request until released, and reset.

#include "tests/support/LocalServiceFixture.h"

#include "LocalService/ApiRoutes.h"
#include "LocalService/LocalService.h"

#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtTest/QTest>

using pacted::test::LocalServiceFixture;

namespace {
QByteArray body(const nlohmann::json& j) { return QByteArray::fromStdString(j.dump()); }
} // namespace

class LocalServiceControlTest : public QObject {
    Q_OBJECT

private slots:
    void journalRecordsMethodPathQueryHeadersAndBody()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        service.send("GET", QStringLiteral("/rest/v1/tasks?select=id&or=(done.eq.false,title.eq.a%20b)"), {}, ada.accessToken);
        service.send("POST", QStringLiteral("/rest/v1/goals"), body({{"user_id", ada.userId.toStdString()}, {"title", "G"}}), ada.accessToken);
        const auto all = service.control().journal();
        QCOMPARE(all.size(), 2u);   // control calls are not journalled
        QCOMPARE(all[0]["method"], "GET");
        QCOMPARE(all[0]["path"], "/rest/v1/tasks");
        QCOMPARE(all[0]["query"], nlohmann::json::parse(R"x([["select","id"],["or","(done.eq.false,title.eq.a b)"]])x"));
        QCOMPARE(all[0]["headers"]["authorization"], ("Bearer " + ada.accessToken).toStdString());
        QCOMPARE(all[1]["body"]["title"], "G");
        QCOMPARE(all[0]["status"], 200);
        QCOMPARE(all[1]["status"], 201);
        QCOMPARE(service.control().journal(QStringLiteral("/rest/v1/goals")).size(), 1u);
        service.control().clearJournal();
        QCOMPARE(service.control().journal().size(), 0u);
    }

    void scriptedStatusForTheNthCallOnly()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        QVERIFY(service.control().failNth("POST", QStringLiteral("/rest/v1/goals"), 2, 503, {{"message", "busy"}}) > 0);
        const auto post = [&] {
            return service.send("POST", QStringLiteral("/rest/v1/goals"), body({{"user_id", ada.userId.toStdString()}, {"title", "G"}}), ada.accessToken);
        };
        QCOMPARE(post().status, 201);
        const auto failed = post();
        QCOMPARE(failed.status, 503);
        QCOMPARE(failed.json()["message"], "busy");
        QCOMPARE(post().status, 201);
        // The scripted answer stored nothing.
        QCOMPARE(service.control().rows(QStringLiteral("goals")).size(), 2u);
        // Other methods and paths are untouched.
        QCOMPARE(service.send("GET", QStringLiteral("/rest/v1/goals"), {}, ada.accessToken).status, 200);
    }

    void dropAndHangEndTheCallWithoutAnAnswer()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        // Every call from the first: the client resends a request whose connection closed
        // before any answer, and that resend must be dropped too.
        service.control().dropNth("GET", QStringLiteral("/rest/v1/tasks"), 1, 0);
        QCOMPARE(service.send("GET", QStringLiteral("/rest/v1/tasks")).status, 0);
        service.control().clearFaults();
        service.control().hangNth("GET", QStringLiteral("/rest/v1/tasks"), 1);
        QCOMPARE(service.send("GET", QStringLiteral("/rest/v1/tasks"), {}, {}, {}, 300).status, 0);
        QCOMPARE(service.send("GET", QStringLiteral("/rest/v1/tasks")).status, 200);
    }

    void delayedCallStillAnswers()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        service.control().delayNth("GET", QStringLiteral("/rest/v1/tasks"), 1, 50);
        QCOMPARE(service.send("GET", QStringLiteral("/rest/v1/tasks")).status, 200);
    }

    void gateHoldsARequestUntilReleased()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const QString gate = service.control().addGate("POST", QStringLiteral("/rest/v1/goals"));
        QVERIFY(!gate.isEmpty());
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(service.restUrl().toString() + QStringLiteral("/goals")));
        request.setRawHeader("apikey", service.anonKey());
        request.setRawHeader("Authorization", "Bearer " + ada.accessToken);
        request.setRawHeader("Content-Type", "application/json");
        QNetworkReply* reply = network.post(request, body({{"user_id", ada.userId.toStdString()}, {"title", "held"}}));
        // The test's own thread keeps running while the gate holds the request.
        QTRY_VERIFY_WITH_TIMEOUT(service.control().waitUntilHeld(gate, 100), 5000);
        QVERIFY(!reply->isFinished());
        QCOMPARE(service.control().rows(QStringLiteral("goals")).size(), 0u);
        service.control().release(gate);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(service.control().rows(QStringLiteral("goals")).size(), 1u);
        delete reply;
    }

    void gateLetsASignOutLandMidRequest()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const QString gate = service.control().addGate("GET", QStringLiteral("/auth/v1/user"));
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(service.authUrl().toString() + QStringLiteral("/user")));
        request.setRawHeader("apikey", service.anonKey());
        request.setRawHeader("Authorization", "Bearer " + ada.accessToken);
        QNetworkReply* reply = network.get(request);
        QTRY_VERIFY_WITH_TIMEOUT(service.control().waitUntilHeld(gate, 100), 5000);
        // The sign-out arrives while the first request is held; it is answered at once.
        QCOMPARE(service.send("POST", QStringLiteral("/auth/v1/logout"), {}, ada.accessToken).status, 204);
        service.control().release(gate);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
        delete reply;
    }

    void resetWipesEverything()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        service.control().seed({{"goals", {{{"user_id", ada.userId.toStdString()}, {"title", "G"}}}}});
        service.control().setMissing(QStringLiteral("tasks"));
        service.control().failNth("GET", QStringLiteral("/rest/v1/goals"), 1, 500, nullptr, 0);
        QVERIFY(service.control().reset());
        QCOMPARE(service.control().rows(QStringLiteral("goals")).size(), 0u);
        QCOMPARE(service.control().journal().size(), 0u);
        QCOMPARE(service.send("GET", QStringLiteral("/auth/v1/user"), {}, ada.accessToken).status, 403);   // the user is gone
        const auto again = service.control().signIn(QStringLiteral("ada@example.com"));
        QCOMPARE(service.send("GET", QStringLiteral("/rest/v1/tasks"), {}, again.accessToken).status, 200);
        QCOMPARE(service.send("GET", QStringLiteral("/rest/v1/goals"), {}, again.accessToken).status, 200);
    }

    void routesRegisteredByLaterWorkAnswer()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        service.withService([](pacted::localservice::LocalService& s) {
            s.apiRoutes().add("GET", QStringLiteral("/api/echo/:word"), [](const pacted::localservice::ApiCall& call) {
                return pacted::localservice::HttpResponse::json(200, {{"word", call.params.at(QStringLiteral("word")).toStdString()},
                                                                      {"user", call.caller.userId}});
            });
        });
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const auto answer = service.send("GET", QStringLiteral("/api/echo/hello"), {}, ada.accessToken);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.json()["word"], "hello");
        QCOMPARE(answer.json()["user"], ada.userId.toStdString());
        QCOMPARE(service.send("GET", QStringLiteral("/api/echo/hello")).status, 401);   // signed-in routes need a bearer
        // Edge functions register in the same registry under /functions/v1/.
        service.withService([](pacted::localservice::LocalService& s) {
            s.apiRoutes().add("POST", QStringLiteral("/functions/v1/hello"), [](const pacted::localservice::ApiCall& call) {
                return pacted::localservice::HttpResponse::json(200, {{"got", call.body}});
            }, false);
        });
        QCOMPARE(service.send("POST", QStringLiteral("/functions/v1/hello"), R"({"a":1})").json()["got"]["a"], 1);
        QCOMPARE(service.send("POST", QStringLiteral("/functions/v1/nope"), "{}").status, 404);
    }
};

QTEST_GUILESS_MAIN(LocalServiceControlTest)
#include "tst_localservice_control.moc"
