#pragma once

// Tuning of the goal explorer's daily read pass.

#include <algorithm>

namespace pacted::GoalReadPolicy {

// Seconds the pass waits, on a monotonic clock, after it is triggered.
inline constexpr double settleDelay = 0.42;
// The most goals read in one day.
inline constexpr int dailyGoalLimit = 8;
// The most citations a daily read may carry.
inline constexpr int citationCap = 12;

// How many more goals the pass may read today after `triedToday`.
constexpr int readsAllowed(int triedToday)
{
    return std::max(0, dailyGoalLimit - triedToday);
}

} // namespace pacted::GoalReadPolicy
