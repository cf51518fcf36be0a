// Reminder sync of an account's tasks against the in-memory notification
// centre: 10,000 tasks of which 2,000 carry a reminder ahead. Reports the
// centre calls made per task; the baseline is the same sync with no
// reminders at all (every task only cancelled).

#include "PactedKit/Records/Task.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Tasks/TaskReminder.h"
#include "PactedKit/Tasks/TaskReminderScheduler.h"

#include <QCoro/QCoroTask>
#include <QtCore/QCoreApplication>

#include <benchmark/benchmark.h>

using namespace pacted;

namespace {

std::vector<TaskItem> makeTasks(const QUuid &owner, int count, int withReminders, const QDateTime &now)
{
    std::vector<TaskItem> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.userId = owner;
        t.title = QStringLiteral("Task %1").arg(i);
        if (i < withReminders)
            t.remindAt = TaskReminderFormat::timestamp(now.addSecs(3600 + i));
        tasks.push_back(std::move(t));
    }
    return tasks;
}

void runSync(benchmark::State &state, int withReminders)
{
    const QUuid owner = QUuid::createUuid();
    ManualClock clock;
    const auto tasks = makeTasks(owner, int(state.range(0)), withReminders, clock.now());
    auto provider = [owner]() -> QCoro::Task<std::optional<QUuid>> { co_return owner; };
    double calls = 0;
    for (auto _ : state) {
        InMemoryTaskReminderCenter center;
        QCoro::waitFor(TaskReminderScheduler::sync(tasks, owner, clock.now(), center, provider, clock));
        calls = center.totalCalls();
        benchmark::DoNotOptimize(center.pending.size());
    }
    state.counters["centre_calls_per_task"] = calls / double(tasks.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReminderSync_NoReminders(benchmark::State &state)
{
    runSync(state, 0);
}

void BM_ReminderSync_2kReminders(benchmark::State &state)
{
    runSync(state, 2000);
}

} // namespace

BENCHMARK(BM_ReminderSync_NoReminders)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReminderSync_2kReminders)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
