// The stream readers of the service API client against a loopback server:
// 10,000 NDJSON lines through the capture route reader and 5,000 server-sent
// events through the capture agent reader. Each figure is printed as lines per
// second and as a ratio to a bare split of the same bytes at line feeds,
// measured in the same run ("x_split": 1.0 means no cost beyond splitting).

#include <benchmark/benchmark.h>

#include "PactedKit/ServiceAPI/CaptureAPI.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <chrono>

using namespace pacted;

namespace {

const QUuid kCapture = QUuid::fromString(QStringLiteral("c0ffee00-1234-4abc-8def-0123456789ab"));
const QUuid kUser = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));

QByteArray ndjsonBody()
{
    QByteArray body;
    for (int i = 0; i < 9999; ++i)
        body += "{\"partial\":{\"title\":\"Call mum about the weekend " + QByteArray::number(i) + "\",\"kind\":\"task\"}}\n";
    body += R"({"done":true,"route":{"kind":"task","title":"Call mum","area":"Home","priority":"high","confidence":0.9}})"
            "\n";
    return body;
}

QByteArray sseBody()
{
    const QString id = kCapture.toString(QUuid::WithoutBraces);
    QByteArray body = "data: {\"type\":\"start\",\"messageId\":\"" + id.toLatin1()
        + "\",\"protocolEpoch\":3,\"requestHashEpoch\":2,\"coverageEpoch\":3}\n\n";
    body += "data: {\"type\":\"tool-input-start\",\"toolCallId\":\"c1\",\"toolName\":\"createNote\"}\n\n";
    for (int i = 0; i < 4994; ++i)
        body += "data: {\"type\":\"text-delta\",\"delta\":\"word " + QByteArray::number(i) + "\"}\n\n";
    body += "data: {\"type\":\"tool-output-available\",\"toolCallId\":\"c1\",\"output\":{\"ok\":true}}\n\n";
    body += "data: {\"type\":\"data-capture-progress\",\"data\":{\"phase\":\"completed\",\"completed\":1,\"total\":1}}\n\n";
    body += "data: {\"type\":\"data-capture-source-coverage\",\"data\":{\"version\":\"pacted.capture-source-coverage/3\","
            "\"mode\":\"lossless_note\",\"sourceSegments\":1,\"artifacts\":1}}\n\n";
    body += "data: {\"type\":\"finish\",\"finishReason\":\"stop\"}\n\ndata: [DONE]\n\n";
    return body;
}

// Answers every request with the given body, in 16 KiB chunks.
class LoopbackServer {
public:
    LoopbackServer(QByteArray contentType, QByteArray body) : m_contentType(std::move(contentType)), m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray got = s->readAll();
                    if (!got.contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType + "\r\nTransfer-Encoding: chunked\r\n\r\n");
                    for (qsizetype i = 0; i < m_body.size(); i += 16384) {
                        const QByteArray chunk = m_body.mid(i, 16384);
                        s->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                    }
                    s->write("0\r\n\r\n");
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/x").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
    QByteArray m_contentType;
    QByteArray m_body;
};

template <typename T>
T run(QCoro::Task<T> task)
{
    bool done = false;
    std::optional<T> result;
    QCoro::connect(std::move(task), QCoreApplication::instance(), [&](T v) {
        result.emplace(std::move(v));
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return std::move(*result);
}

StreamAnswer open(const QUrl &url)
{
    URLRequest request;
    request.url = url;
    auto stream = run(ByteStream::open(request));
    return StreamAnswer{*stream, (*stream)->response()};
}

double splitNsPerLine(const QByteArray &body)
{
    const auto start = std::chrono::steady_clock::now();
    const int rounds = 50;
    qsizetype lines = 0;
    for (int i = 0; i < rounds; ++i) {
        auto parts = body.split('\n');
        lines += parts.size();
        benchmark::DoNotOptimize(parts);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return ns / double(lines);
}

template <class F>
void timed(benchmark::State &state, qsizetype linesPerRun, double baselineNsPerLine, F &&body)
{
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        body();
        ++n;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (n > 0) {
        const double perLine = ns / double(n * linesPerRun);
        state.counters["lines_per_s"] = 1e9 / perLine;
        state.counters["x_split"] = perLine / baselineNsPerLine;
    }
}

void BM_NdjsonCaptureRouteReader(benchmark::State &state)
{
    static const QByteArray body = ndjsonBody();
    LoopbackServer server("application/x-ndjson", body);
    const double baseline = splitNsPerLine(body);
    timed(state, 10000, baseline, [&] {
        auto result = run(CaptureAPI::readRouteStream(open(server.url()), std::nullopt, [](const CaptureRoutePartial &p) {
            benchmark::DoNotOptimize(p);
        }));
        if (!result)
            state.SkipWithError("the capture route stream was refused");
    });
}

void BM_SseCaptureAgentReader(benchmark::State &state)
{
    static const QByteArray body = sseBody();
    LoopbackServer server("text/event-stream", body);
    const double baseline = splitNsPerLine(body);
    CaptureAPIRequestLease lease(
        kUser, []() -> QCoro::Task<std::optional<QUuid>> { co_return kUser; }, CaptureAPIRequestLease::alwaysCurrent());
    timed(state, 5000, baseline * 2, [&] { // two lines (data and blank) per event
        auto result = run(CaptureAPI::consumeAgentStream(open(server.url()), kCapture, {}, lease));
        if (!result)
            state.SkipWithError("the agent stream was refused");
    });
}

} // namespace

BENCHMARK(BM_NdjsonCaptureRouteReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SseCaptureAgentReader)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("PACTED_TESTING", "1");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
