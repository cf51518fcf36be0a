// The task list projection: 10,000 task rows under 2,000 pending writes (updates,
// upserts, deletes and inserts spread over the list). "x_encode" is the projection's
// time over one plain JSON round trip of the same rows, measured in the same run.

#include <benchmark/benchmark.h>

#include "PactedKit/Support/Json.h"
#include "PactedKit/Sync/TaskListProjection.h"

#include <chrono>

using namespace pacted;

namespace {

struct Inputs
{
    QUuid owner = QUuid::createUuid();
    std::vector<TaskItem> rows;
    std::vector<PendingWrite> pending;
};

const Inputs &inputs()
{
    static const Inputs in = [] {
        Inputs in;
        for (int i = 0; i < 10000; ++i) {
            TaskItem t;
            t.id = QUuid::createUuid();
            t.userId = in.owner;
            t.title = QStringLiteral("Task %1").arg(i);
            t.priority = QStringLiteral("medium");
            t.source = QStringLiteral("manual");
            in.rows.push_back(t);
        }
        for (int i = 0; i < 2000; ++i) {
            const auto &row = in.rows[size_t(i * 5)];
            const QString id = wire::uuidText(row.id);
            switch (i % 4) {
            case 0:
                in.pending.push_back(PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::update,
                                                        WriteMatch{{QStringLiteral("id"), id}}, std::nullopt,
                                                        std::nullopt, nlohmann::json{{"done", true}}));
                break;
            case 1: {
                auto payload = row.toJson();
                payload["title"] = "Renamed";
                in.pending.push_back(PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::upsert,
                                                        std::nullopt, std::nullopt, std::nullopt, payload));
                break;
            }
            case 2:
                in.pending.push_back(PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::remove,
                                                        WriteMatch{{QStringLiteral("id"), id}}));
                break;
            default: {
                TaskItem fresh = row;
                fresh.id = QUuid::createUuid();
                in.pending.push_back(PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::insert,
                                                        std::nullopt, std::nullopt, std::nullopt, fresh.toJson()));
            }
            }
        }
        return in;
    }();
    return in;
}

double g_roundTripSeconds = 0;

void BM_JsonRoundTrip(benchmark::State &state)
{
    const auto &in = inputs();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<TaskItem> out;
        out.reserve(in.rows.size());
        for (const auto &row : in.rows)
            if (auto t = TaskItem::fromJson(row.toJson()))
                out.push_back(std::move(*t));
        benchmark::DoNotOptimize(out);
        g_roundTripSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

void BM_Projection(benchmark::State &state)
{
    const auto &in = inputs();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto out = TaskListProjection::project(in.owner, in.rows, {}, in.pending, {});
        benchmark::DoNotOptimize(out);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (g_roundTripSeconds > 0)
        state.counters["x_encode"] = seconds / g_roundTripSeconds;
}

BENCHMARK(BM_JsonRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Projection)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
