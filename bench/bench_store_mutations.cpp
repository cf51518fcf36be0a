// GUI-thread time of one field mutation on a large account, as a ratio to
// assigning the whole list once in the same run: a mutation's follow-ups must
// not rescan the list per field. `rescheduleTask` with 10,000 tasks and
// `setNoteContent` with 5,000 notes of 4 KB.
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Support/Paths.h"
#include "PactedKit/Sync/RowWriteTransport.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

namespace {

using namespace pacted;

const QUuid user = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));

template <class T>
QCoro::Task<ReadResult<std::vector<T>>> nothing()
{
    co_return std::vector<T>{};
}

QCoro::Task<ReadResult<std::optional<Profile>>> noProfile()
{
    co_return std::optional<Profile>{};
}

// A signed-in store on a manual clock (no persist or toast timer fires) whose
// queue never reaches a service.
struct BigStore {
    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<MacStore> store;

    BigStore()
    {
        Paths::setRootForTesting(dir.path());
        AppConfig::configure(PactedConfig(QUrl("http://127.0.0.1:9"), "anon-key", std::nullopt));
        MacStore::Reads r;
        r.profile = [](QUuid) { return noProfile(); };
        r.tasks = [](QUuid) { return nothing<TaskItem>(); };
        r.subtasks = [](QUuid) { return nothing<Subtask>(); };
        r.goals = [](QUuid) { return nothing<Goal>(); };
        r.events = [](QUuid) { return nothing<Event>(); };
        r.habits = [](QUuid) { return nothing<Habit>(); };
        r.habitLogs = [](QUuid) { return nothing<HabitLog>(); };
        r.notes = [](QUuid) { return nothing<Note>(); };
        r.cache = [](QUuid) { return MacCacheSnapshot{}; };
        auto queue = std::make_unique<WriteQueue>(std::make_shared<RowWriteTransport>(), clock);
        queue->setNetworkOnline(false);
        store = std::make_unique<MacStore>(std::move(queue), r, clock);
        auto activating = store->activateAccount(user);
        QElapsedTimer t;
        t.start();
        while (store->syncing() || t.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

std::vector<TaskItem> manyTasks(int count)
{
    std::vector<TaskItem> tasks;
    for (int i = 0; i < count; ++i) {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.userId = user;
        t.title = QStringLiteral("Task %1").arg(i);
        t.priority = QStringLiteral("medium");
        t.source = QStringLiteral("manual");
        tasks.push_back(t);
    }
    return tasks;
}

std::vector<Note> manyNotes(int count)
{
    const QString body(4096, QLatin1Char('x'));
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i) {
        Note n;
        n.id = QUuid::createUuid();
        n.userId = user;
        n.title = QStringLiteral("Note %1").arg(i);
        n.body = body;
        n.source = QStringLiteral("manual");
        notes.push_back(n);
    }
    return notes;
}

// Nanoseconds of one assignment of a changed copy of the list (the bare change).
template <class List, class Set>
double bareAssignmentNs(MacStore &store, List list, Set set)
{
    constexpr int reps = 20;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < reps; ++i) {
        list.front().title = QStringLiteral("changed %1").arg(i);
        (store.*set)(list);
    }
    return double(t.nsecsElapsed()) / reps;
}

void BM_RescheduleTask(benchmark::State &state)
{
    BigStore big;
    const auto tasks = manyTasks(10000);
    const double bare = bareAssignmentNs(*big.store, tasks, &MacStore::setTasks);
    big.store->setTasks(tasks);
    qint64 calls = 0;
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        const TaskItem &task = tasks[size_t(calls * 7919 % qint64(tasks.size()))];
        big.store->rescheduleTask(task.id, QStringLiteral("2026-03-%1").arg(1 + calls % 28, 2, 10, QLatin1Char('0')),
                                  std::nullopt);
        ++calls;
    }
    const double perCall = double(t.nsecsElapsed()) / double(std::max<qint64>(calls, 1));
    state.counters["bare_assign_ns"] = bare;
    state.counters["ratio_to_bare_assign"] = perCall / bare;
}
BENCHMARK(BM_RescheduleTask)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_SetNoteContent(benchmark::State &state)
{
    BigStore big;
    const auto notes = manyNotes(5000);
    const double bare = bareAssignmentNs(*big.store, notes, &MacStore::setNotes);
    big.store->setNotes(notes);
    NoteContent content;
    NoteBlock block;
    block.id = QStringLiteral("blk_1");
    TextRun run;
    run.t = QStringLiteral("Edited");
    block.text = std::vector<TextRun>{run};
    content.doc.blocks.push_back(block);
    qint64 calls = 0;
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        const Note &note = notes[size_t(calls * 7919 % qint64(notes.size()))];
        big.store->setNoteContent(note.id, content, QStringLiteral("<p>Edited %1</p>").arg(calls));
        ++calls;
    }
    const double perCall = double(t.nsecsElapsed()) / double(std::max<qint64>(calls, 1));
    state.counters["bare_assign_ns"] = bare;
    state.counters["ratio_to_bare_assign"] = perCall / bare;
}
BENCHMARK(BM_SetNoteContent)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
