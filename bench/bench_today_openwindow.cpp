// The open-window search over 7 days with 200 calendar events, printed as a ratio to
// building the busy list alone ("x_busy_list"). The search sorts the busy list once and
// answers each quarter-hour candidate with a binary search, so the ratio stays small
// (the goal is within 20x) instead of scanning every event for every candidate.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <chrono>

#include "PactedKit/Today/TopThreeOpenWindowSuggester.h"

using namespace pacted;

namespace {

const QTimeZone kZone("Europe/Berlin");

std::vector<Event> makeEvents(int count)
{
    std::vector<Event> events;
    for (int i = 0; i < count; ++i) {
        Event e;
        e.id = QUuid::createUuid();
        e.date = QDate(2026, 3, 2).addDays(i % 7).toString(Qt::ISODate);
        // Back-to-back half hours from 07:00, so the week has no 45-minute gap.
        const int slot = i / 7;
        e.startTime = QString::asprintf("%02d:%02d", 7 + slot / 2, (slot % 2) * 30);
        e.endTime = QString::asprintf("%02d:%02d", 7 + (slot + 1) / 2, ((slot + 1) % 2) * 30);
        events.push_back(std::move(e));
    }
    return events;
}

double g_busyNs = 0;

double busyListNs(const std::vector<Event> &events, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        std::vector<DateInterval> busy;
        for (const auto &e : events) {
            if (auto interval = TopThreeOpenWindowSuggester::busyInterval(e, kZone))
                busy.push_back(*interval);
        }
        benchmark::DoNotOptimize(busy);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_SuggestOverAWeek(benchmark::State &state)
{
    const std::vector<Event> events = makeEvents(int(state.range(0)));
    const QDateTime now(QDate(2026, 3, 2), QTime(7, 0), kZone);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        auto found = TopThreeOpenWindowSuggester::suggest(now, 45, events, kZone, 7,
                                                          TopThreeSchedulingWindow::fallbackWindow());
        benchmark::DoNotOptimize(found);
        ++n;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / double(n);
    if (g_busyNs > 0)
        state.counters["x_busy_list"] = ns / g_busyNs;
}

} // namespace

BENCHMARK(BM_SuggestOverAWeek)->Arg(200)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_busyNs = busyListNs(makeEvents(200), 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
