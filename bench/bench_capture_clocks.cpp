// Reading the clock candidates of a 200-character capture line (every clock pass of the
// capture grammar), as a ratio to one ICU regular-expression search over the same text
// ("x_one_match"), and in microseconds per line ("us_per_line"). The grammar must stay
// interactive while the person types.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <chrono>

#include "PactedKit/Capture/CaptureCueGrounding.h"
#include "PactedKit/Text/IcuRegex.h"

using namespace pacted;

namespace {

QString line()
{
    QString text = QStringLiteral("call Sam tomorrow at 5 with the design notes, then lunch at noon near 4 Main St; "
                                  "gym 930pm or friday 7, budget review 14:30 EST and $5.30 coffee before the 3pm sync ");
    while (text.size() < 200)
        text += QStringLiteral("ok ");
    return text.left(200);
}

double g_oneMatchNs = 0;

double oneMatchNs(const QString &text, int rounds)
{
    const IcuRegex pattern(QStringLiteral("(?<!\\d)(\\d{1,2})(?:[:.](\\d{2}))?(?!\\d)\\s*(a\\.?m\\.?|p\\.?m\\.?)?"), IcuRegex::CaseInsensitive);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        auto found = pattern.firstMatch(text);
        benchmark::DoNotOptimize(found);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_ClockCandidatesOfALine(benchmark::State &state)
{
    const QString text = line();
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        auto clocks = CaptureCueGrounding::sourceClocks(text);
        benchmark::DoNotOptimize(clocks);
        ++n;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / double(n);
    state.counters["us_per_line"] = ns / 1000.0;
    if (g_oneMatchNs > 0)
        state.counters["x_one_match"] = ns / g_oneMatchNs;
}

} // namespace

BENCHMARK(BM_ClockCandidatesOfALine)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_oneMatchNs = oneMatchNs(line(), 200);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
