#pragma once

// Today lists habits in the order of the day: by scheduled time, or by the part
// of the day their category stands for; then by category, the person's own
// position and the incoming order.

#include "PactedKit/Records/Habit.h"

#include <utility>
#include <vector>

namespace pacted::TodayHabitOrder {

// The day part of a category text ("Morning", "Non-negotiables", "Training",
// "Evening", matched exactly): its default minute and its rank.
int defaultMinute(const QString &category);
int categoryRank(const QString &category);

// a goes before b; the index is the habit's place in the incoming list.
bool habitOrder(const std::pair<int, Habit> &a, const std::pair<int, Habit> &b);
// The habits sorted by that order.
std::vector<Habit> ordered(const std::vector<Habit> &habits);

} // namespace pacted::TodayHabitOrder
