// The day packer with 3, 5, 7 and 9 open seats against 40 calendar blocks.
// Orders are searched exhaustively up to six seats and capped beyond, so the
// 7- and 9-seat figures stay within a small factor of the 5-seat one instead
// of growing by 7! and 9!. Each figure is also printed as a ratio to the
// 3-seat pack measured in the same run ("x_three").

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <chrono>

#include "PactedKit/Today/TodayDayPack.h"

using namespace pacted;
using namespace pacted::TodayDayPack;

namespace {

Input makeInput(int seats)
{
    const QTimeZone zone("Europe/Berlin");
    Input input;
    input.day = QStringLiteral("2026-03-09");
    QDateTime dayStart(QDate(2026, 3, 9), QTime(7, 0), zone);
    input.now = dayStart;
    input.calendar = zone;
    input.workingHours = TopThreeSchedulingWindow::everyDay({{7 * 60, 22 * 60}});
    input.rules = Rules(10, 15, 15);
    // 40 short blocks spread over the working day, some overlapping.
    for (int i = 0; i < 40; ++i) {
        const QDateTime start = dayStart.addSecs(qint64(i) * 22 * 60);
        input.busy.push_back({QStringLiteral("Block %1").arg(i), start, start.addSecs(12 * 60)});
    }
    for (int i = 1; i <= seats; ++i)
        input.seats.emplace_back(QStringLiteral("seat-%1").arg(i), i, QStringLiteral("Seat %1").arg(i),
                                 10 + 5 * (i % 3));
    return input;
}

double g_threeNsPerOp = 0;

double measureThree()
{
    const Input input = makeInput(3);
    const int rounds = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        auto plan = pack(input);
        benchmark::DoNotOptimize(plan);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / rounds;
}

void BM_PackSeats(benchmark::State &state)
{
    const Input input = makeInput(int(state.range(0)));
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        auto plan = pack(input);
        benchmark::DoNotOptimize(plan);
        ++n;
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (n > 0 && g_threeNsPerOp > 0)
        state.counters["x_three"] = (ns / double(n)) / g_threeNsPerOp;
}

} // namespace

BENCHMARK(BM_PackSeats)->Arg(3)->Arg(5)->Arg(7)->Arg(9)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    g_threeNsPerOp = measureThree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
