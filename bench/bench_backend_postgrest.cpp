// The backend client's own work around a PostgREST read: building the request
// (query string with percent-encoding) and reading a 1000-row answer. Each
// figure is also printed as a ratio to plain JSON parsing of the same answer,
// measured in the same run ("x_parse": 1.0 means no cost beyond parsing).

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <chrono>

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Backend/Postgrest.h"

using namespace pacted::backend;

namespace {

QByteArray rowsAnswer()
{
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 1000; ++i)
        rows.push_back({{"id", "0B5C3A4E-7D0E-4F1A-9C55-2F6A1D9E8B" + std::to_string(10 + i % 90)},
                        {"user_id", "11111111-2222-3333-4444-555555555555"},
                        {"title", "Task number " + std::to_string(i)},
                        {"done", i % 3 == 0},
                        {"position", i * 1.5},
                        {"updated_at", "2026-01-31T08:15:00+00:00"}});
    const std::string text = rows.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

const QByteArray &answer()
{
    static const QByteArray bytes = rowsAnswer();
    return bytes;
}

double g_parseNsPerOp = 0;

double measureParse()
{
    const auto start = std::chrono::steady_clock::now();
    const int rounds = 200;
    for (int i = 0; i < rounds; ++i) {
        auto json = nlohmann::json::parse(answer().constBegin(), answer().constEnd());
        benchmark::DoNotOptimize(json);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / rounds;
}

template <class F> void timed(benchmark::State &state, F &&body)
{
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        body();
        ++n;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (n > 0 && g_parseNsPerOp > 0)
        state.counters["x_parse"] = (ns / double(n)) / g_parseNsPerOp;
}

BackendClient &client()
{
    static BackendClient *c = [] {
        BackendOptions options;
        options.supabaseUrl = QUrl(QStringLiteral("https://abcd.supabase.co"));
        options.anonKey = QStringLiteral("anon");
        options.autoRefreshToken = false;
        options.emitInitialSession = false;
        return new BackendClient(options);
    }();
    return *c;
}

void BM_ParseBaseline(benchmark::State &state)
{
    timed(state, [] {
        auto json = nlohmann::json::parse(answer().constBegin(), answer().constEnd());
        benchmark::DoNotOptimize(json);
    });
}

void BM_ReadRowsAnswer(benchmark::State &state)
{
    HttpResponse response;
    response.status = 200;
    response.body = answer();
    timed(state, [&] {
        auto read = readPostgrestAnswer(response);
        auto rows = read->json();
        benchmark::DoNotOptimize(rows);
    });
}

void BM_BuildRequest(benchmark::State &state)
{
    timed(state, [] {
        auto request = client()
                           .from(QStringLiteral("tasks"))
                           .select(QStringLiteral("id, title, subtasks(id, title)"))
                           .eq(QStringLiteral("user_id"), QStringLiteral("11111111-2222-3333-4444-555555555555"))
                           .gt(QStringLiteral("updated_at"), QStringLiteral("2026-01-31T08:15:00+00:00"))
                           .isNull(QStringLiteral("deleted_at"))
                           .order(QStringLiteral("updated_at"), true, false)
                           .range(0, 999)
                           .request();
        benchmark::DoNotOptimize(request);
    });
}

} // namespace

BENCHMARK(BM_ParseBaseline);
BENCHMARK(BM_ReadRowsAnswer);
BENCHMARK(BM_BuildRequest);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_parseNsPerOp = measureParse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
