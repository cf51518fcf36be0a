// Calendar de-duplication of 1,000 and 10,000 events with 0, 30 and 90 % of them
// copies of another (an Apple Calendar copy of a Google event). Each figure is the
// time per event, and the 10,000-event runs print it as a ratio to the 1,000-event run
// with the same share of copies ("x_per_event_1k"): close to 1 means the cost grows
// linearly with the count, 10 would mean it grows with its square.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <chrono>
#include <map>

#include "PactedKit/Schedule/CalendarDedup.h"

using namespace pacted;

namespace {

std::vector<Event> makeEvents(int count, int duplicatePercent)
{
    std::vector<Event> events;
    events.reserve(size_t(count));
    const int copies = count * duplicatePercent / 100;
    const int originals = count - copies;
    for (int i = 0; i < originals; ++i) {
        Event e;
        e.id = QUuid::createUuid();
        e.title = QStringLiteral("Meeting %1").arg(i);
        e.date = QDate(2026, 1, 1).addDays(i / 20).toString(Qt::ISODate);
        e.startTime = QString::asprintf("%02d:%02d", 7 + (i % 20) / 2, (i % 2) * 30);
        e.endTime = QString::asprintf("%02d:%02d", 8 + (i % 20) / 2, (i % 2) * 30);
        e.provider = QStringLiteral("google");
        e.source = QStringLiteral("calendar");
        if (i % 3 == 0)
            e.videoUrl = QStringLiteral("https://meet.example.com/room-%1?pwd=x").arg(i);
        events.push_back(std::move(e));
    }
    for (int i = 0; i < copies; ++i) {
        Event copy = events[size_t(i % originals)];
        copy.id = QUuid::createUuid();
        copy.provider = QStringLiteral("apple");
        copy.title = copy.title.toLower();
        copy.location = QStringLiteral("Room %1").arg(i);
        events.push_back(std::move(copy));
    }
    return events;
}

std::map<int, double> g_perEvent1k; // duplicate percent -> ns per event at 1,000 events

double nsPerEvent(const std::vector<Event> &events, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        auto result = CalendarDedup::dedupe(events);
        benchmark::DoNotOptimize(result);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / rounds / double(events.size());
}

void BM_Dedupe(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int percent = int(state.range(1));
    const std::vector<Event> events = makeEvents(count, percent);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        auto result = CalendarDedup::dedupe(events);
        benchmark::DoNotOptimize(result);
        ++n;
    }
    const double perEvent =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / double(n) / count;
    state.counters["ns_per_event"] = perEvent;
    if (count != 1000 && g_perEvent1k[percent] > 0)
        state.counters["x_per_event_1k"] = perEvent / g_perEvent1k[percent];
}

} // namespace

BENCHMARK(BM_Dedupe)
    ->Args({1000, 0})->Args({1000, 30})->Args({1000, 90})
    ->Args({10000, 0})->Args({10000, 30})->Args({10000, 90})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int percent : {0, 30, 90})
        g_perEvent1k[percent] = nsPerEvent(makeEvents(1000, percent), 5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
