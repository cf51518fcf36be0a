#pragma once

// Places a day inside the person's week. The week starts on the first weekday
// of a calendar, which follows the region settings; nothing here assumes a
// Monday or Sunday start. Weekdays use the calendar numbering, 1 = Sunday ...
// 7 = Saturday (working hours use ISO numbering instead: see WorkingHours.h).

#include "PactedKit/Calendar/DayCalendar.h"

namespace pacted::WeekBoundary {

// The first weekday of the person's current calendar, read afresh each call.
int currentFirstWeekday();
// 0 for the calendar's first weekday ... 6 for the last day of that week; the
// weekday is taken in the calendar's own time zone.
int dayIndex(const QDateTime &instant, const DayCalendar &calendar);
// The same for a weekday; values outside 1...7 follow the same arithmetic.
int dayIndex(int weekday, int firstWeekday);

} // namespace pacted::WeekBoundary
