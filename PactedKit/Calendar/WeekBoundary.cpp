#include "PactedKit/Calendar/WeekBoundary.h"

namespace pacted::WeekBoundary {

int currentFirstWeekday()
{
    return DayCalendar::current().firstWeekday;
}

int dayIndex(int weekday, int firstWeekday)
{
    const int remainder = (weekday - firstWeekday) % 7;
    return remainder < 0 ? remainder + 7 : remainder;
}

int dayIndex(const QDateTime &instant, const DayCalendar &calendar)
{
    return dayIndex(calendar.weekday(instant), calendar.firstWeekday);
}

} // namespace pacted::WeekBoundary
