// The persist pass of a large account after one task changed (20,000 tasks, 5,000
// notes): its time and the bytes it writes, as ratios to writing the tasks file alone.
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/Paths.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

namespace {

using namespace pacted;

const QUuid user = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));

struct BigAccount {
    QTemporaryDir dir;
    std::vector<TaskItem> tasks;
    std::vector<Note> notes;

    BigAccount()
    {
        Paths::setRootForTesting(dir.path());
        AppConfig::configure(PactedConfig(QUrl("http://127.0.0.1:9"), "anon-key", std::nullopt));
        const QString body(2048, QLatin1Char('x'));
        for (int i = 0; i < 20000; ++i) {
            TaskItem t;
            t.id = QUuid::createUuid();
            t.userId = user;
            t.title = QStringLiteral("Task %1").arg(i);
            t.priority = QStringLiteral("medium");
            t.source = QStringLiteral("manual");
            tasks.push_back(t);
        }
        for (int i = 0; i < 5000; ++i) {
            Note n;
            n.id = QUuid::createUuid();
            n.userId = user;
            n.title = QStringLiteral("Note %1").arg(i);
            n.body = body;
            n.source = QStringLiteral("manual");
            notes.push_back(n);
        }
        DiskCache::save(tasks, MacCacheSnapshot::key("tasks", user));
        DiskCache::save(notes, MacCacheSnapshot::key("notes", user));
        DiskCache::sync([] {});
    }
};

BigAccount &account()
{
    static BigAccount *a = new BigAccount;
    return *a;
}

// Sizes of the account's files written after `since`.
qint64 bytesWrittenSince(const QDateTime &since)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(DiskCache::root()).entryInfoList(QDir::Files))
        if (file.lastModified() >= since)
            bytes += file.size();
    return bytes;
}

template <class T> QCoro::Task<ReadResult<T>> silent()
{
    co_await sleepFor(Clock::system(), 3600 * 1000);
    co_return T{};
}

MacStore::Reads cacheOnly()
{
    MacStore::Reads r;
    r.profile = [](QUuid) { return silent<std::optional<Profile>>(); };
    r.tasks = [](QUuid) { return silent<std::vector<TaskItem>>(); };
    r.subtasks = [](QUuid) { return silent<std::vector<Subtask>>(); };
    r.goals = [](QUuid) { return silent<std::vector<Goal>>(); };
    r.events = [](QUuid) { return silent<std::vector<Event>>(); };
    r.habits = [](QUuid) { return silent<std::vector<Habit>>(); };
    r.habitLogs = [](QUuid) { return silent<std::vector<HabitLog>>(); };
    r.notes = [](QUuid) { return silent<std::vector<Note>>(); };
    r.cache = [](QUuid u) { return MacCacheSnapshot::loadFiltered(u); };
    return r;
}

double baselineSeconds = 0;
qint64 baselineBytes = 0;

void BM_WriteTheTasksFileAlone(benchmark::State &state)
{
    BigAccount &a = account();
    for (auto _ : state) {
        const QDateTime since = QDateTime::currentDateTime().addMSecs(-1);
        QElapsedTimer t;
        t.start();
        DiskCache::save(a.tasks, MacCacheSnapshot::key("tasks", user));
        DiskCache::sync([] {});
        baselineSeconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(baselineSeconds);
        baselineBytes = bytesWrittenSince(since);
    }
    state.counters["bytes"] = double(baselineBytes);
}
BENCHMARK(BM_WriteTheTasksFileAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PersistPassAfterOneTaskChanged(benchmark::State &state)
{
    account();
    MacStore store(nullptr, cacheOnly());
    auto activating = store.activateAccount(user);
    while (store.tasks().size() != account().tasks.size())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    double seconds = 0;
    qint64 bytes = 0;
    int round = 0;
    for (auto _ : state) {
        std::vector<TaskItem> changed = store.tasks();
        changed[0].title = QStringLiteral("Changed %1").arg(++round);
        store.setTasks(changed);
        int passes = 0;
        auto done = QObject::connect(&store, &MacStore::persisted, [&passes] { ++passes; });
        const QDateTime since = QDateTime::currentDateTime().addMSecs(-1);
        QElapsedTimer t;
        t.start();
        store.persistNow();
        while (passes == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        DiskCache::sync([] {});
        seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        QObject::disconnect(done);
        bytes = bytesWrittenSince(since);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["time_vs_tasks_file"] = baselineSeconds > 0 ? seconds / baselineSeconds : 0;
    state.counters["bytes_vs_tasks_file"] = baselineBytes > 0 ? double(bytes) / double(baselineBytes) : 0;
}
BENCHMARK(BM_PersistPassAfterOneTaskChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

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
