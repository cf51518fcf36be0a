#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "tests/PactedKit/ServiceAPI/serviceapi_test_support.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using namespace pacted::serviceapitest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;
using json = nlohmann::json;
using E = CaptureAgentStreamError;

Q_DECLARE_METATYPE(std::optional<CaptureAgentStreamError>)

namespace {
const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid kCapture = QUuid::fromString(QStringLiteral("C0FFEE00-1234-4ABC-8DEF-0123456789AB"));
const QUuid kToken = QUuid::fromString(QStringLiteral("DDDDDDDD-1234-4ABC-8DEF-0123456789AB"));
const QString kAgent = QStringLiteral("/svc/api/agent/capture");

QString captureText() { return kCapture.toString(QUuid::WithoutBraces).toLower(); }

QString data(const json &event) { return QStringLiteral("data: ") + QString::fromStdString(event.dump()); }

json start(const QString &id = captureText())
{
    return {{"type", "start"}, {"messageId", id.toStdString()}, {"protocolEpoch", 3}, {"requestHashEpoch", 2}, {"coverageEpoch", 3}};
}
json progress(const char *phase, json completed, json total)
{
    return {{"type", "data-capture-progress"}, {"data", {{"phase", phase}, {"completed", completed}, {"total", total}}}};
}
json toolInput(const char *id, const char *name) { return {{"type", "tool-input-start"}, {"toolCallId", id}, {"toolName", name}}; }
json toolOutput(const char *id, json ok) { return {{"type", "tool-output-available"}, {"toolCallId", id}, {"output", {{"ok", ok}}}}; }
json coverage(const char *mode = "lossless_note", int segments = 1, int artifacts = 1)
{
    return {{"type", "data-capture-source-coverage"},
            {"data", {{"version", "pacted.capture-source-coverage/3"}, {"mode", mode}, {"sourceSegments", segments}, {"artifacts", artifacts}}}};
}
json finish(json reason = "stop") { return {{"type", "finish"}, {"finishReason", reason}}; }

QStringList validRun()
{
    return {data(start()),
            ": keep-alive",
            "",
            data(progress("planning", 0, nullptr)),
            data(toolInput("c1", "createNote")),
            data({{"type", "text-delta"}, {"delta", "…"}}),
            data(progress("materializing", 0, 1)),
            data(toolOutput("c1", true)),
            data(progress("completed", 1, 1)),
            data(coverage()),
            data(finish()),
            "data: [DONE]",
            ""};
}

std::optional<E> run(const QStringList &lines, QList<CaptureAgentProgress> *seen = nullptr)
{
    CaptureAgentSSEValidator v(captureText());
    for (const auto &line : lines) {
        if (auto step = v.consume(line); !step)
            return step.error();
        if (seen && v.latestProgress() && (seen->isEmpty() || seen->last() != *v.latestProgress()))
            seen->append(*v.latestProgress());
    }
    if (auto done = v.validateCompletion(); !done)
        return done.error();
    return std::nullopt;
}

QStringList without(QStringList lines, const QString &containing)
{
    lines.removeIf([&](const QString &l) { return l.contains(containing); });
    return lines;
}

QStringList replaced(QStringList lines, const QString &containing, const QStringList &with)
{
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(containing); });
    const qsizetype index = at - lines.begin();
    lines.removeAt(index);
    for (qsizetype i = 0; i < with.size(); ++i)
        lines.insert(index + i, with[i]);
    return lines;
}

QByteArray sseBody(const QStringList &lines) { return lines.join(QStringLiteral("\n")).toUtf8() + "\n"; }
} // namespace

class ServiceAPIAgentTest : public QObject, ServiceAPITestState {
    Q_OBJECT

    PactedApiErrorLog &log() { return PactedApiErrorLog::shared(); }

private slots:
    void init() { QVERIFY(setUpService()); }
    void cleanup() { tearDownService(); }

    void errorTexts()
    {
        QCOMPARE(description(E::malformedEvent), QString("The capture stream could not be read."));
        QCOMPARE(description(E::protocolFailure), QString("The capture agent could not finish every requested write."));
        QCOMPARE(description(E::toolReportedFailure), QString("The capture agent could not finish every requested write."));
        QCOMPARE(description(E::missingStart), QString("The capture stream did not match this saved capture."));
        QCOMPARE(description(E::unsuccessfulFinish), QString("The capture stream ended before completion was confirmed."));
        QCOMPARE(description(E::missingFinish), QString("The capture stream ended before completion was confirmed."));
        QCOMPARE(description(E::missingDone), QString("The capture stream ended before completion was confirmed."));
        QCOMPARE(description(E::missingSuccessfulCreate), QString("The capture agent did not confirm a created item."));
        QCOMPARE(description(E::missingSourceCoverage),
                 QString("The capture agent did not prove that it preserved the complete request."));
        QCOMPARE(description(ServiceFailure(E::missingStart)), QString("The capture stream did not match this saved capture."));
    }

    void contract_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<std::optional<E>>("expected");
        const QStringList ok = validRun();
        const std::optional<E> accepted;
        QTest::newRow("valid run") << ok << accepted;
        QTest::newRow("comments only") << QStringList{": hi", "", ":x"} << std::optional(E::missingStart);
        QTest::newRow("progress first") << QStringList{data(progress("planning", 0, nullptr))} << std::optional(E::malformedEvent);
        QTest::newRow("upper-case message id") << replaced(ok, "\"start\"", {data(start(captureText().toUpper()))})
                                               << std::optional(E::malformedEvent);
        json oldHash = start();
        oldHash["requestHashEpoch"] = 1;
        QTest::newRow("request hash epoch 1") << replaced(ok, "\"start\"", {data(oldHash)}) << std::optional(E::malformedEvent);
        QTest::newRow("second start") << replaced(ok, "planning", {data(start())}) << std::optional(E::malformedEvent);
        QTest::newRow("event field line") << replaced(ok, "planning", {"event: message"}) << std::optional(E::malformedEvent);
        QTest::newRow("not json") << replaced(ok, "planning", {"data: {oops"}) << std::optional(E::malformedEvent);
        QTest::newRow("no type") << replaced(ok, "planning", {"data: {\"x\":1}"}) << std::optional(E::malformedEvent);
        QTest::newRow("done before finish") << replaced(ok, "finishReason", {}) << std::optional(E::missingFinish);
        QTest::newRow("finish length") << replaced(ok, "finishReason", {data(finish("length"))}) << std::optional(E::unsuccessfulFinish);
        QTest::newRow("finish without reason") << replaced(ok, "finishReason", {data({{"type", "finish"}})})
                                               << std::optional(E::unsuccessfulFinish);
        QTest::newRow("data after done") << (ok + QStringList{data({{"type", "text-delta"}})}) << std::optional(E::malformedEvent);
        QTest::newRow("comment after done") << (ok + QStringList{": bye", "  "}) << accepted;
        QTest::newRow("no done") << without(ok, "[DONE]") << std::optional(E::missingDone);
        QTest::newRow("failure event") << replaced(ok, "planning", {data({{"type", "tool-output-error"}})})
                                       << std::optional(E::protocolFailure);
        QTest::newRow("abort event") << replaced(ok, "planning", {data({{"type", "abort"}})}) << std::optional(E::protocolFailure);
        QTest::newRow("output for unknown call") << replaced(ok, "tool-output-available", {data(toolOutput("c9", true))})
                                                 << std::optional(E::malformedEvent);
        QTest::newRow("ok false") << replaced(ok, "tool-output-available", {data(toolOutput("c1", false))})
                                  << std::optional(E::toolReportedFailure);
        QTest::newRow("ok false of another tool")
            << replaced(ok, "tool-input-start", {data(toolInput("c1", "createNote")), data(toolInput("s", "search")),
                                                 data(toolOutput("s", false))})
            << std::optional(E::toolReportedFailure);
        QTest::newRow("create ok missing") << replaced(ok, "tool-output-available", {data(toolOutput("c1", nullptr))})
                                           << std::optional(E::malformedEvent);
        QTest::newRow("second output same call")
            << replaced(ok, "tool-output-available", {data(toolOutput("c1", true)), data(toolOutput("c1", true))})
            << std::optional(E::malformedEvent);
        QTest::newRow("renamed call") << replaced(ok, "tool-input-start", {data(toolInput("c1", "createNote")),
                                                                          data(toolInput("c1", "createTask"))})
                                      << std::optional(E::malformedEvent);
        QTest::newRow("planning total 0") << replaced(ok, "planning", {data(progress("planning", 0, 0))})
                                          << std::optional(E::malformedEvent);
        QTest::newRow("materializing over total") << replaced(ok, "materializing", {data(progress("materializing", 3, 2))})
                                                  << std::optional(E::malformedEvent);
        QTest::newRow("progress backwards accepted")
            << replaced(ok, "materializing", {data(progress("materializing", 2, 3)), data(progress("materializing", 1, 3))})
            << accepted;
        QTest::newRow("task instead of note")
            << replaced(ok, "tool-input-start", {data(toolInput("c1", "createTask"))}) << std::optional(E::malformedEvent);
        QTest::newRow("decomposed mode") << replaced(ok, "source-coverage", {data(coverage("decomposed"))})
                                         << std::optional(E::malformedEvent);
        QTest::newRow("coverage before completed")
            << replaced(without(ok, data(progress("completed", 1, 1))), "source-coverage",
                        {data(coverage()), data(progress("completed", 1, 1))})
            << std::optional(E::malformedEvent);
        QTest::newRow("progress after coverage")
            << replaced(ok, "source-coverage", {data(coverage()), data(progress("completed", 1, 1))})
            << std::optional(E::malformedEvent);
        QTest::newRow("no coverage") << without(ok, "source-coverage") << std::optional(E::missingSourceCoverage);
        QTest::newRow("no create")
            << without(without(without(ok, "tool-output-available"), "source-coverage"), data(progress("completed", 1, 1)))
            << std::optional(E::missingSuccessfulCreate);
        QTest::newRow("unknown type ignored") << replaced(ok, "text-delta", {data({{"type", "reasoning"}})}) << accepted;
    }
    void contract()
    {
        QFETCH(QStringList, lines);
        QFETCH(std::optional<E>, expected);
        QCOMPARE(run(lines), expected);
    }

    void requestShapeAndAcceptedRun()
    {
        ScriptedResponse answer;
        answer.headers = {{"Content-Type", "Text/Event-Stream; charset=utf-8"}};
        // Delivered in small pieces with CRLF endings.
        const QByteArray body = validRun().join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
        for (int i = 0; i < body.size(); i += 11)
            answer.chunks.append(body.mid(i, 11));
        m_fixture->on("POST", kAgent, answer);
        QList<CaptureAgentProgress> seen;
        auto r = runTask(CaptureAPI::captureAgent("Buy milk", "2026-12-17", "Europe/Berlin", kCapture, kToken,
                                                  std::nullopt, [&seen](const CaptureAgentProgress &p) { seen.append(p); }));
        QVERIFY2(r, qPrintable(r ? QString() : description(r.error())));
        QCOMPARE(seen, (QList<CaptureAgentProgress>{CaptureAgentProgress::planning(), CaptureAgentProgress::materializing(0, 1),
                                                    CaptureAgentProgress::completedAll(1)}));
        const auto sent = m_fixture->lastRequest();
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(sent.header("Authorization").startsWith("Bearer "));
        QVERIFY(!sent.hasHeader("Accept") || sent.header("Accept") == "*/*");
        QCOMPARE(sent.json(), json::parse(QStringLiteral(R"({"text":"Buy milk","today":"2026-12-17","timezone":"Europe/Berlin",
            "capture_id":"%1","request_token":"%2","protocol_epoch":3,"request_hash_epoch":2,"coverage_epoch":3})")
                                              .arg(captureText(), kToken.toString(QUuid::WithoutBraces).toLower())
                                              .toStdString()));
        QCOMPARE(log().count(), 0);
    }

    void brokenRunsAreRecorded_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("json answer") << QByteArray("application/json") << sseBody(validRun())
                                     << "The capture stream could not be read.";
        QTest::newRow("cut before done") << QByteArray("text/event-stream") << sseBody(without(validRun(), "[DONE]"))
                                         << "The capture stream ended before completion was confirmed.";
        QTest::newRow("other capture") << QByteArray("text/event-stream")
                                       << sseBody(replaced(validRun(), "\"start\"", {data(start("00000000-0000-4000-8000-000000000000"))}))
                                       << "The capture stream could not be read.";
    }
    void brokenRunsAreRecorded()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        ScriptedResponse answer;
        answer.headers = {{"Content-Type", contentType}};
        answer.chunks = {body};
        m_fixture->on("POST", kAgent, answer);
        auto r = runTask(CaptureAPI::captureAgent("x", "d", "UTC", kCapture, kToken, std::nullopt, {}));
        QVERIFY(!r);
        QCOMPARE(description(r.error()), text);
        QCOMPARE(log().count(), 1);
        QCOMPARE(log().entries()[0].path, QString("/api/agent/capture"));
        QCOMPARE(log().entries()[0].method, QString("POST"));
        QCOMPARE(log().entries()[0].category, PactedApiErrorEntry::Category::decodeFailure);
        QCOMPARE(log().entries()[0].message, std::optional<QString>(text));
        QVERIFY(!log().entries()[0].status);
    }

    void statusAndSessionFailures()
    {
        m_fixture->on("POST", kAgent, ScriptedResponse::json(502, {{"error", "x"}}));
        auto bad = runTask(CaptureAPI::captureAgent("x", "d", "UTC", kCapture, kToken, std::nullopt, {}));
        QCOMPARE(description(bad.error()), QString("The server returned 502."));
        QCOMPARE(log().count(), 1); // the engine's entry only
        (void)Supa::storage().removeValue(Supa::storageKey());
        auto nobody = runTask(CaptureAPI::captureAgent("x", "d", "UTC", kCapture, kToken, std::nullopt, {}));
        QCOMPARE(description(nobody.error()), QString("Not signed in."));
        QCOMPARE(m_fixture->requests("POST", kAgent).size(), 1);
    }

    void leaseCheckedAtTheEnd()
    {
        auto signedIn = std::make_shared<std::optional<QUuid>>(A);
        CaptureAPIRequestLease lease(
            A, [signedIn]() -> QCoro::Task<std::optional<QUuid>> { co_return *signedIn; },
            CaptureAPIRequestLease::alwaysCurrent());
        m_fixture->setHandler("POST", kAgent, [signedIn](const test::RecordedRequest &) {
            ScriptedResponse answer;
            answer.headers = {{"Content-Type", "text/event-stream"}};
            answer.chunks = {sseBody(validRun())};
            return answer;
        });
        // No callback: no lease check while reading, only at the end.
        auto r = runTask(CaptureAPI::captureAgent("x", "d", "UTC", kCapture, kToken, lease, {}));
        QVERIFY(r);
        QList<CaptureAgentProgress> seen;
        auto stale = runTask(CaptureAPI::captureAgent("x", "d", "UTC", kCapture, kToken, lease,
                                                      [&seen, signedIn](const CaptureAgentProgress &p) {
                                                          seen.append(p);
                                                          *signedIn = std::nullopt;
                                                      }));
        QCOMPARE(description(stale.error()), QString("The capture session changed before the request completed."));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(log().count(), 0);
    }
};

QTEST_GUILESS_MAIN(ServiceAPIAgentTest)
#include "tst_serviceapi_agent.moc"
