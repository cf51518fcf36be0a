#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "tests/PactedKit/ServiceAPI/serviceapi_test_support.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using namespace pacted::serviceapitest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;
using Category = PactedApiErrorEntry::Category;
using json = nlohmann::json;

namespace {
const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid B = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));
const QString kRoute = QStringLiteral("/svc/api/capture/route");

json routeJson(const char *title = "Call mum")
{
    return {{"kind", "task"}, {"title", title}, {"area", "Home"}, {"priority", "high"}, {"confidence", 0.9}};
}

QList<QByteArray> splitAll(const QList<QByteArray> &chunks)
{
    LineSplitter splitter;
    std::deque<QByteArray> out;
    for (const auto &c : chunks)
        splitter.feed(c, out);
    if (auto rest = splitter.finish())
        out.push_back(*rest);
    return QList<QByteArray>(out.begin(), out.end());
}

QCoro::Task<APIResult<CaptureRouteResult>> streamIt(std::optional<CaptureAPIRequestLease> lease,
                                                    QList<CaptureRoutePartial> *partials,
                                                    std::optional<backend::CancelToken> cancel = std::nullopt,
                                                    std::optional<CaptureKind> kind = std::nullopt)
{
    CaptureAPI::PartialHandler onPartial = [partials](const CaptureRoutePartial &p) { partials->append(p); };
    auto streaming = CaptureAPI::streamRoute(QStringLiteral("call mum tomorrow"), QStringLiteral("2026-12-17"),
                                             QStringLiteral("Europe/Berlin"), {}, {}, kind, {}, false, lease,
                                             std::move(onPartial), cancel);
    auto result = co_await std::move(streaming);
    co_return result;
}
} // namespace

class ServiceAPICaptureTest : public QObject, ServiceAPITestState {
    Q_OBJECT

    PactedApiErrorLog &log() { return PactedApiErrorLog::shared(); }

private slots:
    void init() { QVERIFY(setUpService()); }
    void cleanup() { tearDownService(); }

    void lineSplitting_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;
        QTest::newRow("lf") << L{"a\nb\n"} << L{"a", "b"};
        QTest::newRow("crlf") << L{"a\r\nb\r\n"} << L{"a", "b"};
        QTest::newRow("cr") << L{"a\rb\r"} << L{"a", "b"};
        QTest::newRow("cr carried into next chunk") << L{"a\r", "\nb\r", "\n"} << L{"a", "b"};
        QTest::newRow("cr cr lf is one empty line") << L{"a\r", "\r\n", "b"} << L{"a", "", "b"};
        QTest::newRow("blank lf lines kept") << L{"a\n\nb"} << L{"a", "", "b"};
        QTest::newRow("line across chunks") << L{"{\"par", "tial\":", "{}}\n"} << L{"{\"partial\":{}}"};
        QTest::newRow("unterminated rest") << L{"a\nrest"} << L{"a", "rest"};
        QTest::newRow("lf after text after cr") << L{"a\rb", "\n"} << L{"a", "b"};
    }
    void lineSplitting()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(splitAll(chunks), lines);
    }

    void streamRouteHandsPartialsInOrder()
    {
        ScriptedResponse answer = ScriptedResponse::ndjson(
            {json{{"partial", {{"kind", "task"}}}}, json{{"partial", {{"title", "Call mum"}}}},
             json{{"done", true}, {"route", routeJson()}, {"calendar", "Family"}}},
            5);
        answer.withHeader("x-prompt-variant", "v2-b");
        m_fixture->on("POST", kRoute, answer);
        QList<CaptureRoutePartial> partials;
        auto r = runTask(streamIt(std::nullopt, &partials, std::nullopt, CaptureKind::event));
        QVERIFY2(r, qPrintable(r ? QString() : description(r.error())));
        QCOMPARE(partials.size(), 2);
        QCOMPARE(partials[0].kind, std::optional<CaptureKind>(CaptureKind::task));
        QVERIFY(!partials[0].title);
        QCOMPARE(partials[1].title, std::optional<QString>("Call mum"));
        QCOMPARE(r->route.title, QString("Call mum"));
        QCOMPARE(r->route.priority, CapturePriority::high);
        QCOMPARE(r->calendar, std::optional<QString>("Family"));
        QCOMPARE(r->promptVariant, std::optional<QString>("v2-b"));
        const auto sent = m_fixture->lastRequest();
        QCOMPARE(sent.header("Authorization"), "Bearer " + QByteArray::fromStdString(m_session["access_token"]));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        const json body = sent.json();
        QCOMPARE(body["stream"], json(true));
        QCOMPARE(body["kind"], json("event"));
        QCOMPARE(body["areas"], json::array());
        QCOMPARE(body["areaContext"], json::array());
        QCOMPARE(body["calendars"], json::array());
        QCOMPARE(body["smartCalendar"], json(false));
        QCOMPARE(body.size(), size_t(9));
        QCOMPARE(log().count(), 0);
    }

    void streamLineRules()
    {
        // Blank, non-JSON, not-done and half-done lines are skipped; the second
        // done line wins and its missing calendar clears the first one's.
        QByteArray body;
        body += "\n";
        body += "not json\r\n";
        body += json{{"done", true}}.dump() + "\r";
        body += json{{"done", false}, {"route", routeJson("no")}}.dump() + "\n";
        body += json{{"partial", nullptr}}.dump() + "\n";
        body += json{{"partial", json::object()}}.dump() + "\n";
        body += json{{"done", true}, {"route", routeJson("first")}, {"calendar", "Work"}}.dump() + "\n";
        body += json{{"done", true}, {"route", routeJson("second")}, {"partial", {{"title", "x"}}}}.dump() + "\n";
        body += json{{"done", true}, {"route", {{"kind", "task"}}}}.dump() + "\n"; // route lacks fields
        body += json{{"code", "ai_feature_denied"}, {"status", 500}}.dump();      // not a refusal; last, no LF
        ScriptedResponse answer;
        answer.headers = {{"Content-Type", "application/ndjson; charset=utf-8"}};
        for (int i = 0; i < body.size(); i += 7)
            answer.chunks.append(body.mid(i, 7)); // lines and CRLFs cut across chunks
        m_fixture->on("POST", kRoute, answer);
        QList<CaptureRoutePartial> partials;
        auto r = runTask(streamIt(std::nullopt, &partials));
        QVERIFY2(r, qPrintable(r ? QString() : description(r.error())));
        QCOMPARE(partials.size(), 1);
        QCOMPARE(partials[0], CaptureRoutePartial{});
        QCOMPARE(r->route.title, QString("second"));
        QVERIFY(!r->calendar);
        QVERIFY(!r->promptVariant);
    }

    void streamFailuresWithTheirTexts_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("partials");
        QTest::newRow("json content type") << QByteArray("application/json")
                                           << QByteArray("{\"partial\":{}}\n") << "The server response could not be read." << 0;
        QTest::newRow("capitals") << QByteArray("application/X-NDJSON") << QByteArray("{\"partial\":{}}\n")
                                  << "The server response could not be read." << 0;
        QTest::newRow("no done line") << QByteArray("application/x-ndjson")
                                      << QByteArray("{\"partial\":{\"title\":\"a\"}}\n{\"partial\":{}}\n")
                                      << "The server response could not be read." << 2;
        QTest::newRow("refusal line") << QByteArray("application/x-ndjson")
                                      << QByteArray("{\"partial\":{}}\n{\"code\":\"ai_feature_denied\"}\n")
                                      << message(IntelligenceFeatureError::denied) << 1;
        QTest::newRow("refusal by reason code")
            << QByteArray("application/x-ndjson")
            << QByteArray("{\"partial\":{}}\n{\"reasonCode\":\"ai_feature_unavailable\",\"code\":null}\n")
            << message(IntelligenceFeatureError::unavailable) << 1;
    }
    void streamFailuresWithTheirTexts()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(int, partials);
        ScriptedResponse answer;
        answer.headers = {{"Content-Type", contentType}};
        answer.chunks = {body};
        m_fixture->on("POST", kRoute, answer);
        QList<CaptureRoutePartial> got;
        auto r = runTask(streamIt(std::nullopt, &got));
        QVERIFY(!r);
        QCOMPARE(description(r.error()), text);
        QCOMPARE(got.size(), partials);
        QCOMPARE(log().count(), 1);
        QCOMPARE(log().entries()[0].path, QString("/api/capture/route"));
        QCOMPARE(log().entries()[0].method, QString("POST"));
    }

    void badStatusIsNotRead()
    {
        m_fixture->on("POST", kRoute, ScriptedResponse::ndjson({json{{"done", true}, {"route", routeJson()}}}).withHeader("X", "1"));
        ScriptedResponse failing = ScriptedResponse::ndjson({json{{"partial", json::object()}}});
        failing.status = 500;
        m_fixture->on("POST", kRoute, failing);
        QList<CaptureRoutePartial> got;
        auto r = runTask(streamIt(std::nullopt, &got));
        QVERIFY(!r);
        QCOMPARE(description(r.error()), QString("The server returned 500."));
        QCOMPARE(got.size(), 0);
        QCOMPARE(log().count(), 1);
        QCOMPARE(log().entries()[0].category, Category::serverError);
        QCOMPARE(*log().entries()[0].status, 500);
    }

    void refusalStatusesSettledByTheTransfer()
    {
        m_fixture->on("POST", kRoute, ScriptedResponse::json(503, {{"code", "ai_feature_unavailable"}}));
        QList<CaptureRoutePartial> got;
        auto r = runTask(streamIt(std::nullopt, &got));
        QVERIFY(!r);
        QCOMPARE(std::get<IntelligenceFeatureError>(r.error()), IntelligenceFeatureError::unavailable);
        QCOMPARE(log().count(), 1);
        QVERIFY(!log().entries()[0].status); // recorded as the thrown error, not as a status entry
        m_fixture->on("POST", kRoute, ScriptedResponse::json(403, {{"error", "nope"}}));
        auto plain = runTask(streamIt(std::nullopt, &got));
        QCOMPARE(description(plain.error()), QString("The server returned 403."));
    }

    void retryAfter401WithRenewedToken()
    {
        m_fixture->enqueue("POST", kRoute, ScriptedResponse::json(401, {{"error", "expired"}}));
        m_fixture->enqueue("POST", kRoute, ScriptedResponse::ndjson({json{{"done", true}, {"route", routeJson()}}}));
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(A, 3600, "new")));
        QList<CaptureRoutePartial> got;
        auto r = runTask(streamIt(std::nullopt, &got));
        QVERIFY2(r, qPrintable(r ? QString() : description(r.error())));
        const auto calls = m_fixture->requests("POST", kRoute);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[1].header("Authorization"), "Bearer " + jwtFor(A, "new").toUtf8());
        QCOMPARE(calls[1].body, calls[0].body);
        QCOMPARE(log().count(), 0);
    }

    void twice401IsNotSignedIn()
    {
        m_fixture->on("POST", kRoute, ScriptedResponse::json(401, {{"error", "no"}}));
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(A, 3600, "new")));
        QList<CaptureRoutePartial> got;
        auto r = runTask(streamIt(std::nullopt, &got));
        QVERIFY(!r);
        QCOMPARE(description(r.error()), QString("Not signed in."));
        QCOMPARE(m_fixture->requests("POST", kRoute).size(), 2);
        QCOMPARE(log().count(), 1);
        QCOMPARE(log().entries()[0].category, Category::unauthorized);
    }

    void unchangedTokenIsNotResent()
    {
        // The refresh fails, so the session still holds the refused token.
        m_fixture->on("POST", kRoute, ScriptedResponse::json(401, {{"error", "no"}}));
        m_fixture->on("POST", "/auth/v1/token", ScriptedResponse::json(500, {{"error", "down"}}));
        QList<CaptureRoutePartial> got;
        auto r = runTask(streamIt(std::nullopt, &got));
        QCOMPARE(description(r.error()), QString("Not signed in."));
        QCOMPARE(m_fixture->requests("POST", kRoute).size(), 1);
        QCOMPARE(log().count(), 1);
        // The whole-body engine keeps the same rule.
        m_fixture->on("POST", "/svc/api/x", ScriptedResponse::json(401, {{"error", "no"}}));
        auto whole = runTask(CaptureAPI::post("/api/x", json::object(), std::nullopt, std::nullopt));
        QCOMPARE(description(whole.error()), QString("Not signed in."));
        QCOMPARE(m_fixture->requests("POST", "/svc/api/x").size(), 1);
    }

    void leaseTurningStaleBetweenLines()
    {
        auto signedIn = std::make_shared<std::optional<QUuid>>(A);
        CaptureAPIRequestLease lease(
            A, [signedIn]() -> QCoro::Task<std::optional<QUuid>> { co_return *signedIn; },
            CaptureAPIRequestLease::alwaysCurrent());
        m_fixture->on("POST", kRoute,
                      ScriptedResponse::ndjson({json{{"partial", {{"title", "a"}}}}, json{{"partial", {{"title", "b"}}}},
                                                json{{"done", true}, {"route", routeJson()}}},
                                               20));
        QList<CaptureRoutePartial> got;
        auto task = CaptureAPI::streamRoute("x", "d", "UTC", {}, {}, std::nullopt, {}, false, lease,
                                            [&got, signedIn](const CaptureRoutePartial &p) {
                                                got.append(p);
                                                *signedIn = std::nullopt; // signed out while reading
                                            });
        auto r = runTask(std::move(task));
        QVERIFY(!r);
        QCOMPARE(description(r.error()), QString("The capture session changed before the request completed."));
        QCOMPARE(got.size(), 1);
        QCOMPARE(log().count(), 0);
    }

    void leaseTakenBeforeSignOut()
    {
        auto lease = CaptureAPIRequestLease::current();
        QVERIFY(lease);
        m_fixture->setHandler("POST", kRoute, [this](const test::RecordedRequest &) {
            (void)Supa::storage().removeValue(Supa::storageKey()); // signed out while the answer is in flight
            return ScriptedResponse::ndjson({json{{"done", true}, {"route", routeJson()}}});
        });
        QList<CaptureRoutePartial> got;
        auto r = runTask(streamIt(*lease, &got));
        QVERIFY(!r);
        QCOMPARE(description(r.error()), QString("The capture session changed before the request completed."));
        QCOMPARE(log().count(), 0);
    }

    void cancellingMidStreamClosesTheConnection()
    {
        // A bare server that sends the head and one line, then holds the stream open.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        AppConfig::configure(PactedConfig(m_fixture->baseUrl(), "anon-key",
                                          QUrl(QString("http://127.0.0.1:%1").arg(server.serverPort()))));
        QPointer<QTcpSocket> peer;
        bool peerClosed = false;
        bool answered = false;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            connect(peer, &QTcpSocket::disconnected, this, [&] { peerClosed = true; });
            connect(peer, &QTcpSocket::readyRead, this, [&] {
                peer->readAll();
                if (answered)
                    return;
                answered = true;
                peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nTransfer-Encoding: chunked\r\n\r\n");
                const QByteArray line = "{\"partial\":{\"title\":\"a\"}}\n";
                peer->write(QByteArray::number(line.size(), 16) + "\r\n" + line + "\r\n");
                peer->flush();
            });
        });
        backend::CancelToken cancel;
        QList<CaptureRoutePartial> got;
        auto task = CaptureAPI::streamRoute("x", "d", "UTC", {}, {}, std::nullopt, {}, false, std::nullopt,
                                            [&got, cancel](const CaptureRoutePartial &p) mutable {
                                                got.append(p);
                                                QTimer::singleShot(10, [cancel]() mutable { cancel.cancel(); });
                                            },
                                            cancel);
        auto r = runTask(std::move(task));
        QVERIFY(!r);
        QVERIFY(std::holds_alternative<TaskCancelled>(r.error()));
        QCOMPARE(got.size(), 1);
        QCOMPARE(log().count(), 0);
        QTRY_VERIFY(peerClosed);
    }

    void wholeBodyRoute()
    {
        m_fixture->on("POST", kRoute, ScriptedResponse::json(200, {{"route", routeJson()}, {"extra", 1}}));
        auto r = runTask(CaptureAPI::route("x", "d", "UTC", {"Home"}, {AreaRoutingHint{std::nullopt, "Home", std::nullopt}},
                                           std::nullopt, {CaptureCalendarHint{"cal-1", std::nullopt, std::nullopt}}, true,
                                           std::nullopt));
        QVERIFY2(r, qPrintable(r ? QString() : description(r.error())));
        QVERIFY(!r->promptVariant && !r->calendar);
        const json body = m_fixture->lastRequest().json();
        QVERIFY(!body.contains("stream"));
        QVERIFY(!body.contains("kind"));
        QCOMPARE(body["calendars"], json::parse(R"([{"id":"cal-1"}])"));
        QCOMPARE(body["areaContext"], json::parse(R"([{"label":"Home"}])"));
        QCOMPARE(body["smartCalendar"], json(true));

        m_fixture->on("POST", kRoute, ScriptedResponse::json(200, {{"route", nullptr}}));
        auto bad = runTask(CaptureAPI::route("x", "d", "UTC", {}, {}, std::nullopt, {}, false, std::nullopt));
        QCOMPARE(description(bad.error()), QString("The server response could not be read."));
        QCOMPARE(log().count(), 1);
        QCOMPARE(log().entries()[0].path, QString("/api/capture/route"));
        QCOMPARE(log().entries()[0].durationMs, 0);
        QCOMPARE(log().entries()[0].category, Category::decodeFailure);
    }

    void wholeBodyRouteLeaseFailsAfterAnswer()
    {
        int checks = 0;
        CaptureAPIRequestLease lease(
            A,
            [&checks]() -> QCoro::Task<std::optional<QUuid>> {
                ++checks;
                co_return std::optional<QUuid>(A);
            },
            CaptureAPIRequestLease::alwaysCurrent());
        m_fixture->on("POST", kRoute, ScriptedResponse::json(200, {{"route", routeJson()}}));
        auto ok = runTask(CaptureAPI::route("x", "d", "UTC", {}, {}, std::nullopt, {}, false, lease));
        QVERIFY(ok);
        const int total = checks; // every check of a successful call
        checks = 0;
        CaptureAPIRequestLease failing(
            A, [&checks, total]() -> QCoro::Task<std::optional<QUuid>> {
                co_return ++checks < total - 1 ? std::optional<QUuid>(A) : std::nullopt;
            },
            CaptureAPIRequestLease::alwaysCurrent());
        auto stale = runTask(CaptureAPI::route("x", "d", "UTC", {}, {}, std::nullopt, {}, false, failing));
        QCOMPARE(description(stale.error()), QString("The capture session changed before the request completed."));
        QCOMPARE(m_fixture->requests("POST", kRoute).size(), 2); // the answer had arrived
        QCOMPARE(log().count(), 0);
    }

    void prewarmSendsABareHead()
    {
        m_fixture->on("HEAD", kRoute, ScriptedResponse::empty(404));
        runTask(CaptureAPI::prewarmCaptureRoute());
        QCOMPARE(m_fixture->lastRequest().method, QByteArray("HEAD"));
        QVERIFY(!m_fixture->lastRequest().hasHeader("Authorization"));
        QVERIFY(m_fixture->lastRequest().body.isEmpty());
        AppConfig::configure(PactedConfig(m_fixture->baseUrl(), "anon-key", std::nullopt));
        runTask(CaptureAPI::prewarmCaptureRoute()); // nothing to warm
        QCOMPARE(m_fixture->requestCount(), 1);
        QCOMPARE(log().count(), 0);
    }

    void readingsDecode()
    {
        auto p = CaptureRoutePartial::fromJson(json::parse(
            R"({"kind":"Task","priority":"low","confidence":1,"tags":["a",2],"title":3,"area":"Home"})"));
        QVERIFY(p);
        QVERIFY(!p->kind && !p->priority && !p->tags && !p->title);
        QCOMPARE(p->confidence, std::optional<double>(1.0));
        QCOMPARE(p->area, std::optional<QString>("Home"));
        QVERIFY(!CaptureRouteLines::PartialLine::fromJson(json::parse(R"({"partial":"x"})")));
        json done = {{"done", "true"}, {"route", routeJson()}};
        QVERIFY(!CaptureRouteLines::DoneLine::fromJson(done));
        QVERIFY(!CaptureRouteLines::RouteResponse::fromJson(json::object()));
        auto route = CaptureRoute::fromJson(routeJson());
        QVERIFY(route);
        QCOMPARE(route->toJson(), routeJson());
        json whole = routeJson();
        whole["confidence"] = 1;
        QCOMPARE(CaptureRoute::fromJson(whole)->toJson().dump(), whole.dump()); // 1, not 1.0
    }
};

QTEST_GUILESS_MAIN(ServiceAPICaptureTest)
#include "tst_serviceapi_capture.moc"
