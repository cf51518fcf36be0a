// A burst of 50 "tasks" change notices, 20 ms apart, on an account of 10,000 tasks:
// how many reads of the table follow and how many bytes they bring, as ratios to one
// read of the table. The notices go through the channel's own notice handling; time
// runs on a manual clock.
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Backend/Realtime.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Support/Paths.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

namespace {

using namespace pacted;

const QUuid user = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));

struct Account {
    QTemporaryDir dir;
    std::vector<TaskItem> tasks;
    qint64 tableBytes = 0; // one answer of the tasks table, as the service sends it
    int reads = 0;

    Account()
    {
        Paths::setRootForTesting(dir.path());
        AppConfig::configure(PactedConfig(QUrl("http://127.0.0.1:9"), "anon-key", std::nullopt));
        nlohmann::json answer = nlohmann::json::array();
        for (int i = 0; i < 10000; ++i) {
            TaskItem t;
            t.id = QUuid::createUuid();
            t.userId = user;
            t.title = QStringLiteral("Task %1").arg(i);
            t.priority = QStringLiteral("medium");
            t.source = QStringLiteral("manual");
            tasks.push_back(t);
            answer.push_back(t.toJson());
        }
        tableBytes = qint64(answer.dump().size());
    }
};

Account &account()
{
    static Account *a = new Account;
    return *a;
}

template <class T> QCoro::Task<ReadResult<T>> nothing() { co_return T{}; }

QCoro::Task<ReadResult<std::vector<TaskItem>>> readTasks()
{
    ++account().reads;
    ReadResult<std::vector<TaskItem>> rows(account().tasks);
    co_return rows;
}

MacStore::Reads service()
{
    MacStore::Reads r;
    r.profile = [](QUuid) { return nothing<std::optional<Profile>>(); };
    r.tasks = [](QUuid) { return readTasks(); };
    r.subtasks = [](QUuid) { return nothing<std::vector<Subtask>>(); };
    r.goals = [](QUuid) { return nothing<std::vector<Goal>>(); };
    r.events = [](QUuid) { return nothing<std::vector<Event>>(); };
    r.habits = [](QUuid) { return nothing<std::vector<Habit>>(); };
    r.habitLogs = [](QUuid) { return nothing<std::vector<HabitLog>>(); };
    r.notes = [](QUuid) { return nothing<std::vector<Note>>(); };
    r.cache = [](QUuid) { return MacCacheSnapshot(); };
    return r;
}

void BM_FiftyTaskNotices(benchmark::State &state)
{
    Account &a = account();
    ManualClock clock;
    MacStore store(nullptr, service(), clock);
    MacRealtimeSync::Environment env;
    env.watchSystemSleep = false;
    store.configureRealtime(env);
    auto activating = store.activateAccount(user);
    while (store.syncing() || store.tasks().size() != a.tasks.size())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    int reads = 0;
    for (auto _ : state) {
        a.reads = 0;
        for (int i = 0; i < 50; ++i) {
            backend::PostgresChange change;
            change.type = backend::PostgresChangeType::Update;
            change.table = QStringLiteral("tasks");
            change.record = a.tasks[size_t(i)].toJson();
            store.realtime().handleChange(change);
            clock.advance(20);
        }
        clock.advance(MacRealtimeSync::debounceCeilingMs);
        QCoreApplication::processEvents();
        reads = a.reads;
    }
    state.counters["reads"] = reads;
    state.counters["bytes_read"] = double(reads) * double(a.tableBytes);
    state.counters["bytes_vs_one_read"] = double(reads);
}
BENCHMARK(BM_FiftyTaskNotices)->Unit(benchmark::kMillisecond)->Iterations(3);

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
