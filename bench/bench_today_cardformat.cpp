// Card formatting of 500 task rows (a time range, a month-and-day label and a
// relative due line each), with formatters built for every label against one
// set of formatters reused for the whole list. The cached figure is printed as
// a ratio to the uncached one measured in the same run ("x_uncached").

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <chrono>

#include "PactedKit/Today/TodayCardFormat.h"

using namespace pacted;

namespace {

struct Row
{
    QDateTime start;
    QDateTime end;
    QString due;
};

const std::vector<Row> &rows()
{
    static const std::vector<Row> list = [] {
        std::vector<Row> out;
        const QTimeZone zone("Europe/Berlin");
        const QDateTime base(QDate(2026, 3, 9), QTime(8, 0), zone);
        for (int i = 0; i < 500; ++i) {
            const QDateTime start = base.addSecs(qint64(i % 40) * 15 * 60);
            out.push_back({start, start.addSecs(45 * 60),
                           QStringLiteral("Due Mar %1").arg(9 + i % 5)});
        }
        return out;
    }();
    return list;
}

const QTimeZone &zone()
{
    static const QTimeZone z("Europe/Berlin");
    return z;
}

const QLocale locale(QStringLiteral("en_US"));
const QDateTime now(QDate(2026, 3, 9), QTime(7, 30), QTimeZone("Europe/Berlin"));

void formatUncached()
{
    for (const Row &row : rows()) {
        auto range = TodayCardFormat::timeRange(row.start, row.end, zone(), locale);
        auto day = TodayCardFormat::dayLabel(row.start, zone(), locale);
        auto due = TodayCardFormat::relativeDue(row.due, now, zone(), locale);
        benchmark::DoNotOptimize(range);
        benchmark::DoNotOptimize(day);
        benchmark::DoNotOptimize(due);
    }
}

void formatCached()
{
    const TodayCardFormat::Formatters formatters(locale);
    for (const Row &row : rows()) {
        auto range = formatters.timeRange(row.start, row.end, zone());
        auto day = formatters.monthDay(row.start, zone());
        auto due = formatters.relativeDue(row.due, now, zone());
        benchmark::DoNotOptimize(range);
        benchmark::DoNotOptimize(day);
        benchmark::DoNotOptimize(due);
    }
}

double g_uncachedNsPerOp = 0;

double measureUncached()
{
    const int rounds = 3;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        formatUncached();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count()
        / rounds;
}

template <class F> void timed(benchmark::State &state, F &&body)
{
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        body();
        ++n;
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (n > 0 && g_uncachedNsPerOp > 0)
        state.counters["x_uncached"] = (ns / double(n)) / g_uncachedNsPerOp;
}

void BM_FormatRowsUncached(benchmark::State &state)
{
    timed(state, formatUncached);
}

void BM_FormatRowsCached(benchmark::State &state)
{
    timed(state, formatCached);
}

} // namespace

BENCHMARK(BM_FormatRowsUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatRowsCached)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_uncachedNsPerOp = measureUncached();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
