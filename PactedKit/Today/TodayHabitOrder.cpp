#include "PactedKit/Today/TodayHabitOrder.h"

#include "PactedKit/Calendar/TemporalClockText.h"

#include <algorithm>
#include <tuple>

namespace pacted::TodayHabitOrder {

namespace {
struct DayPart
{
    const char *category;
    int minute;
    int rank;
};
constexpr DayPart kParts[] = {{"Morning", 420, 0}, {"Non-negotiables", 720, 1}, {"Training", 1080, 1}, {"Evening", 1260, 2}};

const DayPart *partOf(const QString &category)
{
    for (const auto &part : kParts) {
        if (category == QLatin1String(part.category))
            return &part;
    }
    return nullptr;
}

qint64 minuteOf(const Habit &habit)
{
    return Temporal::minutesFromClockString(habit.scheduledTime).value_or(defaultMinute(habit.category));
}
} // namespace

int defaultMinute(const QString &category)
{
    const DayPart *part = partOf(category);
    return part ? part->minute : 1440;
}

int categoryRank(const QString &category)
{
    const DayPart *part = partOf(category);
    return part ? part->rank : 3;
}

bool habitOrder(const std::pair<int, Habit> &a, const std::pair<int, Habit> &b)
{
    return std::make_tuple(minuteOf(a.second), categoryRank(a.second.category), a.second.position, a.first)
           < std::make_tuple(minuteOf(b.second), categoryRank(b.second.category), b.second.position, b.first);
}

std::vector<Habit> ordered(const std::vector<Habit> &habits)
{
    std::vector<std::pair<int, Habit>> indexed;
    indexed.reserve(habits.size());
    for (size_t i = 0; i < habits.size(); ++i)
        indexed.emplace_back(int(i), habits[i]);
    std::sort(indexed.begin(), indexed.end(), habitOrder);
    std::vector<Habit> out;
    out.reserve(indexed.size());
    for (auto &[index, habit] : indexed)
        out.push_back(std::move(habit));
    return out;
}

} // namespace pacted::TodayHabitOrder
