// Habit rules over a large account: the Today listing of 300 habits with
// 54,000 check-in logs, printed as a ratio to one pass that only builds the set
// of (habit, day) pairs from the same logs ("x_pairs"; the goal is at most 3),
// and the seven-day tally of 300 habits as a ratio to the tally of 150
// ("x_half"; the goal is at most 2.2).

#include "PactedKit/Habits/HabitCadenceSchedule.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <chrono>

using namespace pacted;
namespace S = HabitCadenceSchedule;

namespace {

const HabitCalendar calendar = makeGregorianCalendar(QTimeZone::utc(), 2, QLocale::c());
const QString today = QStringLiteral("2025-06-30");

struct Account
{
    QList<Habit> habits;
    QList<HabitLog> logs;
};

// Habits of every rhythm, each with a check-in on most of the last 180 days.
Account account(int habitCount, int logCount)
{
    Account a;
    const auto owner = QUuid::createUuid();
    const QStringList cadences{"daily", "weekdays", "custom", "weekly", "", "daily"};
    for (int i = 0; i < habitCount; ++i) {
        Habit h;
        h.id = QUuid::createUuid();
        h.userId = owner;
        h.label = i % 9 == 0 ? QStringLiteral("No soda %1").arg(i) : QStringLiteral("Habit %1").arg(i);
        h.category = QStringLiteral("Morning");
        h.position = i;
        h.active = i % 17 != 0;
        h.cadence = cadences[i % cadences.size()];
        h.weeklyTarget = 1 + i % 7;
        h.createdAt = QStringLiteral("2024-01-01T08:00:00Z");
        h.updatedAt = QStringLiteral("2024-02-01T08:00:00Z");
        a.habits.append(h);
    }
    const QDate last(2025, 6, 30);
    for (int i = 0; i < logCount; ++i) {
        const auto &h = a.habits[i % habitCount];
        HabitLog l;
        l.id = QUuid::createUuid();
        l.userId = owner;
        l.habitId = h.id;
        l.date = S::dayKey(last.addDays(-(i / habitCount)));
        l.done = i % 11 != 0;
        a.logs.append(l);
    }
    return a;
}

const Account &big()
{
    static const Account a = account(300, 54000);
    return a;
}

const Account &half()
{
    static const Account a = account(150, 27000);
    return a;
}

template <typename F>
double nsPerRound(F &&work, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

QSet<std::pair<QUuid, QString>> pairs(const Account &a)
{
    QSet<std::pair<QUuid, QString>> set;
    set.reserve(a.logs.size());
    for (const auto &l : a.logs)
        set.insert({l.habitId, l.date});
    return set;
}

double g_pairsNs = 0;
double g_halfTallyNs = 0;

void BM_TodayListing(benchmark::State &state)
{
    const auto &a = big();
    std::int64_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        S::TodayListing listing(a.habits, a.logs, today, calendar);
        benchmark::DoNotOptimize(listing.doneIDs.size());
        ++n;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (n > 0 && g_pairsNs > 0)
        state.counters["x_pairs"] = ns / double(n) / g_pairsNs;
}

void BM_SevenDayTally(benchmark::State &state)
{
    const auto &a = big();
    std::int64_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(S::sevenDayTally(a.habits, a.logs, today, calendar));
        ++n;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (n > 0 && g_halfTallyNs > 0)
        state.counters["x_half"] = ns / double(n) / g_halfTallyNs;
}

} // namespace

BENCHMARK(BM_TodayListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SevenDayTally)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    big();
    half();
    g_pairsNs = nsPerRound([] { benchmark::DoNotOptimize(pairs(big()).size()); }, 20);
    g_halfTallyNs = nsPerRound([] { benchmark::DoNotOptimize(S::sevenDayTally(half().habits, half().logs, today, calendar)); }, 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
