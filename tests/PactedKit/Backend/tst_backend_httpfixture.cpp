// The loopback HTTP fixture itself: routing, recording, streaming and drops.

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include "tests/support/HttpFixture.h"

using namespace pacted::test;

class TestHttpFixture : public QObject {
    Q_OBJECT

    QNetworkReply *send(QNetworkAccessManager &nam, const QByteArray &method, const QUrl &url,
                        const QByteArray &body = {})
    {
        QNetworkRequest request(url);
        request.setRawHeader("X-Probe", "1");
        return nam.sendCustomRequest(request, method, body);
    }

    static bool finish(QNetworkReply *reply)
    {
        if (!reply->isFinished()) {
            QSignalSpy spy(reply, &QNetworkReply::finished);
            if (!spy.wait(5000))
                return false;
        }
        return true;
    }

private slots:
    void recordsRequestAndAnswersFromQueueThenStanding()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("POST", "/rest/v1/tasks", ScriptedResponse::json(201, {{"standing", true}}));
        fx.enqueue("POST", "/rest/v1/tasks", ScriptedResponse::json(409, {{"code", "23505"}}));

        QNetworkAccessManager nam;
        QUrl url = fx.url("/rest/v1/tasks");
        url.setQuery(QStringLiteral("on_conflict=id&at=2026-01-01T00:00:00%2B00:00"), QUrl::StrictMode);
        auto *first = send(nam, "POST", url, R"({"a":1})");
        QVERIFY(finish(first));
        QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 409);
        auto *second = send(nam, "POST", url, R"({"a":2})");
        QVERIFY(finish(second));
        QCOMPARE(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QVERIFY(nlohmann::json::parse(second->readAll().toStdString())["standing"] == true);

        QCOMPARE(fx.requestCount(), 2);
        const RecordedRequest r = fx.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/rest/v1/tasks"));
        QCOMPARE(r.header("x-probe"), QByteArray("1"));
        QVERIFY(r.json()["a"] == 1);
        QVERIFY(r.rawQuery.contains("%2B00:00"));
        QCOMPARE(r.queryValue("at").value(), QStringLiteral("2026-01-01T00:00:00+00:00"));
        delete first;
        delete second;
    }

    void unmatchedRouteGets404AndWildcardMatches()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("*", "/storage/v1/object/*", ScriptedResponse::json(200, {{"Key", "x"}}));
        QNetworkAccessManager nam;
        auto *hit = send(nam, "PUT", fx.url("/storage/v1/object/bucket/a.jpg"));
        auto *miss = send(nam, "GET", fx.url("/nowhere"));
        QVERIFY(finish(hit));
        QVERIFY(finish(miss));
        QCOMPARE(hit->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(miss->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QCOMPARE(fx.requests("*", "/storage/v1/*").size(), 1);
        delete hit;
        delete miss;
    }

    void handlerSeesTheRequest()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.setHandler("POST", "/echo", [](const RecordedRequest &r) {
            return ScriptedResponse::text(200, r.body);
        });
        QNetworkAccessManager nam;
        auto *reply = send(nam, "POST", fx.url("/echo"), "hello");
        QVERIFY(finish(reply));
        QCOMPARE(reply->readAll(), QByteArray("hello"));
        delete reply;
    }

    void streamsChunksInOrder()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("POST", "/api/stream", ScriptedResponse::ndjson({{{"n", 1}}, {{"n", 2}}, {{"n", 3}}}, 30));
        QNetworkAccessManager nam;
        auto *reply = send(nam, "POST", fx.url("/api/stream"));
        int reads = 0;
        QByteArray all;
        connect(reply, &QNetworkReply::readyRead, this, [&] {
            ++reads;
            all += reply->readAll();
        });
        QVERIFY(finish(reply));
        all += reply->readAll();
        QCOMPARE(all, QByteArray("{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n"));
        QVERIFY(reads >= 2); // arrived in pieces, not as one block
        delete reply;
    }

    void sseFraming()
    {
        const auto r = ScriptedResponse::sse({{"delta", "a\nb"}, {"", "done"}});
        QCOMPARE(r.chunks.at(0), QByteArray("event: delta\ndata: a\ndata: b\n\n"));
        QCOMPARE(r.chunks.at(1), QByteArray("data: done\n\n"));
    }

    void dropsConnection()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("GET", "/drop", ScriptedResponse::dropConnection());
        QNetworkAccessManager nam;
        auto *reply = send(nam, "GET", fx.url("/drop"));
        QVERIFY(finish(reply));
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QVERIFY(fx.droppedConnections() >= 1);
        delete reply;
    }

    void dropsMidStream()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        auto r = ScriptedResponse::ndjson({{{"n", 1}}});
        r.dropAfterChunks = true;
        fx.on("GET", "/half", r);
        QNetworkAccessManager nam;
        auto *reply = send(nam, "GET", fx.url("/half"));
        QVERIFY(finish(reply));
        // Qt 6.4 reports a close inside a chunked body either as an error or as
        // an early end of the body; either way the first line arrived and the
        // connection was cut.
        QVERIFY(reply->readAll().startsWith("{\"n\":1}\n"));
        QVERIFY(fx.droppedConnections() >= 1); // Qt may resend the request once
        delete reply;
    }

    void delayedAnswerArrivesLater()
    {
        HttpFixture fx;
        QVERIFY(fx.listen());
        fx.on("GET", "/slow", ScriptedResponse::json(200, {{"ok", true}}).withDelay(150));
        QNetworkAccessManager nam;
        auto *reply = send(nam, "GET", fx.url("/slow"));
        QVERIFY(fx.waitForRequests(1));
        QVERIFY(!reply->isFinished());
        QVERIFY(finish(reply));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        delete reply;
    }
};

QTEST_GUILESS_MAIN(TestHttpFixture)
#include "tst_backend_httpfixture.moc"
