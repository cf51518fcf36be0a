// Merging 20,000 fetched goals into a local list, against copying the list and
// stable-sorting it by position: the ratio is what the merge adds, and the time
// for 2n over n shows it stays near linear.

#include "PactedKit/Goals/GoalListMerge.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace pacted;

namespace {

std::vector<Goal> goals(int count)
{
    std::vector<Goal> out;
    out.reserve(size_t(count));
    const QUuid owner = QUuid::createUuid();
    for (int i = 0; i < count; ++i) {
        Goal g;
        g.id = QUuid::createUuid();
        g.userId = owner;
        g.title = QStringLiteral("Goal %1").arg(i);
        g.position = (i * 7919) % count;
        out.push_back(g);
    }
    return out;
}

void BM_Merge(benchmark::State &state)
{
    const auto fetched = goals(int(state.range(0)));
    auto local = fetched;
    std::reverse(local.begin(), local.end());
    const std::optional<std::vector<Goal>> previous = fetched;
    for (auto _ : state)
        benchmark::DoNotOptimize(GoalListMerge::merge(fetched, local, {}, previous, {}));
}

void BM_CopyAndStableSort(benchmark::State &state)
{
    const auto fetched = goals(int(state.range(0)));
    for (auto _ : state) {
        auto copy = fetched;
        std::stable_sort(copy.begin(), copy.end(), [](const Goal &a, const Goal &b) { return a.position < b.position; });
        benchmark::DoNotOptimize(copy);
    }
}

} // namespace

BENCHMARK(BM_CopyAndStableSort)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merge)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
