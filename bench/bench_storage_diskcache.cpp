// Disk cache: one save of the account's 20,000 tasks (encode, atomic write, fsync of the file
// and its folder), waited for with flush; next to the encoding alone, to show the file cost.
// And the cold start's restore of tasks and notes, next to a bare parse of the same files.

#include "PactedKit/Records/Note.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Storage/DiskCache.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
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

std::vector<Note> notes(int n, int bodyBytes)
{
    std::vector<Note> out;
    out.reserve(size_t(n));
    const QUuid owner = QUuid::createUuid();
    const QString body(bodyBytes, QLatin1Char('w'));
    for (int i = 0; i < n; ++i)
        out.push_back(Note::make(QUuid::createUuid(), owner, QStringLiteral("Note %1").arg(i), body, std::nullopt,
                                 std::nullopt, std::nullopt, std::nullopt, QStringLiteral("manual"), std::nullopt,
                                 std::nullopt, std::nullopt));
    return out;
}

// The cold start's cache restore: the account's 10,000 tasks and 5,000 notes of 4 KB read back
// and decoded, next to a bare nlohmann parse of the same files in the same run. The goal is
// 100 ms for the restore ("ratio_vs_goal" at or below 1 meets it).
void BM_ColdStartCacheRestore(benchmark::State &state)
{
    QTemporaryDir dir;
    DiskCache::setRoot(dir.path());
    DiskCache::save(tasks(10000), QStringLiteral("tasks_BENCH"));
    DiskCache::save(notes(5000, 4096), QStringLiteral("notes_BENCH"));
    DiskCache::flush();
    const QByteArray taskBytes = *DiskCache::sync([] { return DiskCache::loadBytesOnQueue(QStringLiteral("tasks_BENCH")); });
    const QByteArray noteBytes = *DiskCache::sync([] { return DiskCache::loadBytesOnQueue(QStringLiteral("notes_BENCH")); });

    QElapsedTimer clock;
    clock.start();
    for (const QByteArray *bytes : {&taskBytes, &noteBytes})
        benchmark::DoNotOptimize(nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false));
    const double bareMs = double(clock.nsecsElapsed()) / 1e6;

    clock.restart();
    for (auto _ : state) {
        const auto t = DiskCache::load<std::vector<TaskItem>>(QStringLiteral("tasks_BENCH"));
        const auto n = DiskCache::load<std::vector<Note>>(QStringLiteral("notes_BENCH"));
        if (!t || t->size() != 10000 || !n || n->size() != 5000)
            state.SkipWithError("restore lost records");
    }
    const double restoreMs = double(clock.nsecsElapsed()) / 1e6 / double(state.iterations());
    state.counters["restore_ms"] = restoreMs;
    state.counters["bare_parse_ms"] = bareMs;
    state.counters["ratio_vs_bare_parse"] = restoreMs / bareMs;
    state.counters["ratio_vs_goal"] = restoreMs / 100.0;
    state.counters["MB"] = double(taskBytes.size() + noteBytes.size()) / 1e6;
    DiskCache::setRoot(std::nullopt);
}
BENCHMARK(BM_ColdStartCacheRestore)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the disk cache's queue runs a Qt event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
