#pragma once

// How many days a date, or a weekday, lies after the first day of its week.
// Stepping back from a date by its offset reaches the first day of its week.

#include "PactedKit/Habits/HabitCalendar.h"

namespace pacted::WeekBoundary {

// 0 ... 6: the least non-negative residue of weekday - firstWeekday modulo 7.
qint64 weekdayOffset(qint64 weekday, qint64 firstWeekday);
// The offset of the instant's day (in the calendar's zone) from the calendar's first weekday.
qint64 daysIntoWeek(const QDateTime &instant, const HabitCalendar &calendar);
// The first weekday (Sunday 1) of the person's current locale, read at each call.
int currentFirstWeekday();

} // namespace pacted::WeekBoundary
