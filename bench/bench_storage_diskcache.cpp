// Disk cache: one save of the account's 20,000 tasks (encode, atomic write, fsync of the file
// and its folder), waited for with flush; next to the encoding alone, to show the file cost.

#include "PactedKit/Records/Task.h"
#include "PactedKit/Storage/DiskCache.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pacted;

namespace {

std::vector<TaskItem> tasks(int n)
{
    std::vector<TaskItem> out;
    out.reserve(size_t(n));
    const QUuid owner = QUuid::createUuid();
    for (int i = 0; i < n; ++i) {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.userId = owner;
        t.title = QStringLiteral("Task number %1 with a title of ordinary length").arg(i);
        t.priority = QStringLiteral("medium");
        t.source = QStringLiteral("manual");
        t.due = QStringLiteral("2024-05-01");
        t.createdAt = QStringLiteral("2024-04-01T10:00:00Z");
        out.push_back(std::move(t));
    }
    return out;
}

void BM_DiskCacheSaveTasks(benchmark::State &state)
{
    QTemporaryDir dir;
    DiskCache::setRoot(dir.path());
    const auto list = tasks(int(state.range(0)));
    for (auto _ : state) {
        DiskCache::save(list, QStringLiteral("tasks_BENCH"));
        DiskCache::flush();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    DiskCache::setRoot(std::nullopt);
}
BENCHMARK(BM_DiskCacheSaveTasks)->Arg(20000)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_EncodeTasksOnly(benchmark::State &state)
{
    const auto list = tasks(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeForLocalCache(list));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeTasksOnly)->Arg(20000)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the disk cache's queue runs a Qt event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
