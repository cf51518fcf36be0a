// The on-device plan builder over 5,000 open tasks and 8 goals.

#include "PactedKit/Today/DailyPlanBuilder.h"

#include <benchmark/benchmark.h>

using namespace pacted;

namespace {

DeterministicDailyPlanBuilder::Input makeInput()
{
    const QUuid user = QUuid::createUuid();
    DeterministicDailyPlanBuilder::Input in;
    in.userID = user;
    in.planDate = QStringLiteral("2024-05-10");
    in.generatedAt = QStringLiteral("2024-05-10T09:00:00Z");
    in.modelClaim = DeterministicDailyPlanBuilder::model;
    in.guidance = QStringLiteral("ship the quarterly report and call the bank");
    for (int g = 0; g < 8; ++g) {
        Goal goal;
        goal.id = QUuid::createUuid();
        goal.userId = user;
        goal.title = QStringLiteral("Goal %1 about reports").arg(g);
        goal.position = g;
        in.goals.push_back(goal);
    }
    static const char *priorities[] = {"low", "medium", "high", "critical"};
    for (int i = 0; i < 5000; ++i) {
        TaskItem task;
        task.id = QUuid::createUuid();
        task.userId = user;
        task.title = QStringLiteral("Task %1 quarterly item").arg(i);
        task.priority = QString::fromLatin1(priorities[i % 4]);
        task.source = QStringLiteral("manual");
        if (i % 5 == 0)
            task.due = QStringLiteral("2024-05-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        if (i % 7 == 0)
            task.goalId = in.goals[size_t(i % 8)].id;
        if (i % 3 == 0)
            task.why = QStringLiteral("it keeps the bank happy");
        if (i % 4 == 0)
            task.estMinutes = 15 * (i % 8);
        in.tasks.push_back(task);
    }
    return in;
}

void BM_PlanBuilder_5000Tasks(benchmark::State &state)
{
    const auto in = makeInput();
    PlanEnvironment env;
    env.timeZone = QTimeZone::utc();
    env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    for (auto _ : state) {
        auto plan = DeterministicDailyPlanBuilder::make(in, env);
        benchmark::DoNotOptimize(plan);
    }
}

} // namespace

BENCHMARK(BM_PlanBuilder_5000Tasks)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
