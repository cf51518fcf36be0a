// Record ledger build over 50,000 habit logs, 20,000 tasks and 5,000 notes,
// and over twice those rows: the build reads each list once, so the second
// should cost about twice the first (the ratio is printed as a counter).

#include "PactedKit/Tasks/RecordLedgerBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace pacted;

namespace {

const QString kToday = QStringLiteral("2025-06-30");

struct Rows
{
    std::vector<HabitLog> logs;
    std::vector<TaskItem> tasks;
    std::vector<RecordNoteInput> notes;
    std::vector<Habit> habits;
};

Rows makeRows(int scale)
{
    Rows rows;
    for (int h = 0; h < 40; ++h) {
        Habit habit;
        habit.id = QUuid::createUuid();
        habit.label = QStringLiteral("Habit %1").arg(h);
        rows.habits.push_back(habit);
    }
    for (int i = 0; i < 50'000 * scale; ++i) {
        HabitLog log;
        log.habitId = rows.habits[size_t(i % 40)].id;
        log.date = *RecordLedger::dayKey(-(i / 40 % 400), kToday);
        log.done = i % 5 != 0;
        log.markedAt = log.date + QStringLiteral("T08:00:00Z");
        log.markedVia = QStringLiteral("client");
        rows.logs.push_back(log);
    }
    for (int i = 0; i < 20'000 * scale; ++i) {
        TaskItem task;
        task.id = QUuid::createUuid();
        task.title = QStringLiteral("Task %1").arg(i);
        task.done = i % 3 != 0;
        task.completedDay = *RecordLedger::dayKey(-(i % 365), kToday);
        task.completedAt = *task.completedDay + QStringLiteral("T12:00:00Z");
        task.completedVia = QStringLiteral("client");
        rows.tasks.push_back(task);
    }
    for (int i = 0; i < 5'000 * scale; ++i)
        rows.notes.push_back({std::nullopt, *RecordLedger::dayKey(-(i % 200), kToday) + QStringLiteral("T09:00:00Z"),
                              std::nullopt});
    return rows;
}

double buildSeconds(const Rows &rows)
{
    const auto start = std::chrono::steady_clock::now();
    auto ledger = RecordLedgerBuilder::build(rows.logs, rows.tasks, {}, rows.notes, {}, std::nullopt, kToday,
                                             RecordReference::current, rows.habits, QTimeZone::utc());
    benchmark::DoNotOptimize(ledger.days.size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RecordLedgerBuild(benchmark::State &state)
{
    const Rows rows = makeRows(int(state.range(0)));
    for (auto _ : state) {
        auto ledger = RecordLedgerBuilder::build(rows.logs, rows.tasks, {}, rows.notes, {}, std::nullopt, kToday,
                                                 RecordReference::current, rows.habits, QTimeZone::utc());
        benchmark::DoNotOptimize(ledger.days.size());
    }
    state.SetItemsProcessed(state.iterations() * qint64(rows.logs.size() + rows.tasks.size() + rows.notes.size()));
}

// Both sizes timed in the same run; the counter is the double-size time over
// the single-size time.
void BM_RecordLedgerBuild_ScaleRatio(benchmark::State &state)
{
    const Rows single = makeRows(1);
    const Rows twice = makeRows(2);
    double one = 0, two = 0;
    for (auto _ : state) {
        one += buildSeconds(single);
        two += buildSeconds(twice);
    }
    state.counters["twice_over_once"] = two / one;
}

} // namespace

BENCHMARK(BM_RecordLedgerBuild)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordLedgerBuild_ScaleRatio)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
