// The store's cold start on a large account: from activation to the cached lists
// being observable, and the longest stall of the GUI thread meanwhile, beside the
// time to merely read and parse the same cache files. Then an unchanged whole
// refresh: its apply time and how many change notifications it emits (none).
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/Paths.h"
#include "PactedKit/Sync/RowWriteTransport.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaMethod>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

namespace {

using namespace pacted;

const QUuid user = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));

struct BigAccount {
    QTemporaryDir dir;
    MacCacheSnapshot data;

    BigAccount()
    {
        Paths::setRootForTesting(dir.path());
        AppConfig::configure(PactedConfig(QUrl("http://127.0.0.1:9"), "anon-key", std::nullopt));
        const QString body(4096, QLatin1Char('x'));
        for (int i = 0; i < 10000; ++i) {
            TaskItem t;
            t.id = QUuid::createUuid();
            t.userId = user;
            t.title = QStringLiteral("Task %1").arg(i);
            t.priority = QStringLiteral("medium");
            t.source = QStringLiteral("manual");
            data.tasks.push_back(t);
        }
        for (int i = 0; i < 5000; ++i) {
            Note n;
            n.id = QUuid::createUuid();
            n.userId = user;
            n.title = QStringLiteral("Note %1").arg(i);
            n.body = body;
            n.source = QStringLiteral("manual");
            data.notes.push_back(n);
        }
        for (int i = 0; i < 20000; ++i) {
            HabitLog l;
            l.id = QUuid::createUuid();
            l.userId = user;
            l.habitId = QUuid::createUuid();
            l.date = QStringLiteral("2026-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            data.habitLogs.push_back(l);
        }
        for (int i = 0; i < 3000; ++i) {
            Event e;
            e.id = QUuid::createUuid();
            e.userId = user;
            e.title = QStringLiteral("Event %1").arg(i);
            data.events.push_back(e);
        }
        DiskCache::save(data.tasks, MacCacheSnapshot::key("tasks", user));
        DiskCache::save(data.notes, MacCacheSnapshot::key("notes", user));
        DiskCache::save(data.habitLogs, MacCacheSnapshot::key("habitLogs", user));
        DiskCache::save(data.events, MacCacheSnapshot::key("events", user));
        DiskCache::sync([] {});
        WriteQueue queue(std::make_shared<RowWriteTransport>());
        queue.restoreFromJournal(user);
        for (int i = 0; i < 300; ++i)
            queue.enqueue(PendingWrite::make(QUuid::createUuid(), "habit_logs", WriteOp::insert, std::nullopt,
                                             std::nullopt, std::nullopt,
                                             nlohmann::json{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()}},
                                             QDateTime::currentDateTimeUtc()));
    }
};

// The service answers at once with exactly what the cache holds.
MacStore::Reads unchangedService(const MacCacheSnapshot &data)
{
    MacStore::Reads r;
    r.profile = [](QUuid) -> QCoro::Task<ReadResult<std::optional<Profile>>> { co_return std::optional<Profile>{}; };
    r.tasks = [&data](QUuid) -> QCoro::Task<ReadResult<std::vector<TaskItem>>> { co_return ReadResult<std::vector<TaskItem>>(data.tasks); };
    r.notes = [&data](QUuid) -> QCoro::Task<ReadResult<std::vector<Note>>> { co_return ReadResult<std::vector<Note>>(data.notes); };
    r.habitLogs = [&data](QUuid) -> QCoro::Task<ReadResult<std::vector<HabitLog>>> { co_return ReadResult<std::vector<HabitLog>>(data.habitLogs); };
    r.events = [&data](QUuid) -> QCoro::Task<ReadResult<std::vector<Event>>> { co_return ReadResult<std::vector<Event>>(data.events); };
    r.subtasks = [](QUuid) -> QCoro::Task<ReadResult<std::vector<Subtask>>> { co_return std::vector<Subtask>{}; };
    r.goals = [](QUuid) -> QCoro::Task<ReadResult<std::vector<Goal>>> { co_return std::vector<Goal>{}; };
    r.habits = [](QUuid) -> QCoro::Task<ReadResult<std::vector<Habit>>> { co_return std::vector<Habit>{}; };
    r.cache = MacCacheSnapshot::load;
    return r;
}

BigAccount &account()
{
    static BigAccount *a = new BigAccount;
    return *a;
}

void BM_ReadAndParseTheCacheFiles(benchmark::State &state)
{
    account();
    for (auto _ : state)
        benchmark::DoNotOptimize(MacCacheSnapshot::load(user).tasks.size());
}
BENCHMARK(BM_ReadAndParseTheCacheFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColdStartToCachedLists(benchmark::State &state)
{
    BigAccount &a = account();
    double longestStallMs = 0;
    for (auto _ : state) {
        MacStore::Reads reads = unchangedService(a.data);
        // The service stays silent during the measurement: only the cache is applied.
        reads.tasks = [](QUuid) -> QCoro::Task<ReadResult<std::vector<TaskItem>>> {
            co_await sleepFor(Clock::system(), 60000);
            co_return std::vector<TaskItem>{};
        };
        MacStore store(nullptr, reads);
        QElapsedTimer ticks;
        ticks.start();
        qint64 last = 0;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = ticks.elapsed();
            longestStallMs = std::max(longestStallMs, double(now - last));
            last = now;
        });
        probe.start();
        QElapsedTimer t;
        t.start();
        auto activating = store.activateAccount(user);
        while (store.tasks().size() != a.data.tasks.size())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        probe.stop();
    }
    state.counters["longest_gui_stall_ms"] = longestStallMs;
}
BENCHMARK(BM_ColdStartToCachedLists)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_UnchangedWholeRefresh(benchmark::State &state)
{
    BigAccount &a = account();
    MacStore store(nullptr, unchangedService(a.data));
    auto activating = store.activateAccount(user);
    while (store.tasks().size() != a.data.tasks.size() || store.syncing())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    int notifications = 0;
    for (auto signal : {&MacStore::profileChanged, &MacStore::tasksChanged, &MacStore::subtasksChanged,
                        &MacStore::goalsChanged, &MacStore::eventsChanged, &MacStore::habitsChanged,
                        &MacStore::habitLogsChanged, &MacStore::notesChanged, &MacStore::noteCorpusRevisionChanged,
                        &MacStore::commandPaletteCorpusRevisionChanged, &MacStore::goalEvidenceCorpusRevisionChanged,
                        &MacStore::habitCorpusRevisionChanged, &MacStore::dailyPlanInputRevisionChanged})
        QObject::connect(&store, signal, &store, [&notifications] { ++notifications; });
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto refreshing = store.refreshAll();
        while (store.syncing())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["notifications"] = notifications;
}
BENCHMARK(BM_UnchangedWholeRefresh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
