// Delivery of 1,000 queued updates to one table through the write transport, against a
// loopback server that answers each request after 5 ms, next to the same requests sent
// by a bare loop of QNetworkAccessManager calls. "x_bare" is the transport's time over
// the bare loop's, measured in the same run (1.0: no overhead).

#include <benchmark/benchmark.h>

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Sync/RowWriteTransport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <qcoro/qcorotask.h>

#include <chrono>

using namespace pacted;

namespace {

constexpr int kUpdates = 1000;
constexpr int kLatencyMs = 5;

// Answers every HTTP request with 204 after a fixed delay, keeping connections open.
class SlowServer : public QObject
{
public:
    SlowServer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (auto *socket = server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
                    buffer->append(socket->readAll());
                    for (;;) {
                        const auto end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        qsizetype length = 0;
                        const auto at = buffer->toLower().indexOf("content-length:");
                        if (at >= 0 && at < end)
                            length = buffer->mid(at + 15, buffer->indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                        if (buffer->size() < end + 4 + length)
                            return;
                        buffer->remove(0, end + 4 + length);
                        QTimer::singleShot(kLatencyMs, socket, [socket] {
                            socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
                        });
                    }
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())); }
    QTcpServer server;
};

SlowServer &server()
{
    static SlowServer s;
    return s;
}

double g_bareSeconds = 0;

void BM_BareLoop(benchmark::State &state)
{
    QNetworkAccessManager network;
    const QUrl url(server().url().toString() + QStringLiteral("/rest/v1/tasks?id=eq.X"));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kUpdates; ++i) {
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            auto *reply = network.sendCustomRequest(request, "PATCH", QByteArray(R"({"title":"x"})"));
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            reply->deleteLater();
        }
        g_bareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["writes_per_s"] = kUpdates / g_bareSeconds;
}

void BM_Transport(benchmark::State &state)
{
    backend::BackendOptions options;
    options.supabaseUrl = server().url();
    options.anonKey = QStringLiteral("bench-key");
    options.emitInitialSession = false;
    backend::BackendClient client(options);
    const WriteSend send = [&client](PlannedOp op) -> QCoro::Task<WriteSendResult> {
        auto request = client.from(op.write.table).update(*op.write.payload, backend::Returning::Representation);
        for (const auto &[column, value] : *op.write.match)
            request.eq(column, value);
        auto answer = co_await request.execute();
        if (!answer)
            co_return sendFailure(answer.error());
        co_return WriteSendResult{};
    };
    RowWriteTransport transport(send);
    WritePlan plan;
    for (int i = 0; i < kUpdates; ++i)
        plan[QStringLiteral("tasks")].push_back(PlannedOp::single(PendingWrite::make(
            QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::update,
            WriteMatch{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)}}, std::nullopt,
            std::nullopt, nlohmann::json{{"title", "x"}})));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = QCoro::waitFor(transport.sendPass(plan, {}, {}));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (outcome.completed.size() != kUpdates)
            state.SkipWithError("not every update was delivered");
    }
    state.counters["writes_per_s"] = kUpdates / seconds;
    if (g_bareSeconds > 0)
        state.counters["x_bare"] = seconds / g_bareSeconds;
}

BENCHMARK(BM_BareLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transport)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
