#include "PactedKit/Habits/WeekBoundary.h"

namespace pacted::WeekBoundary {

qint64 weekdayOffset(qint64 weekday, qint64 firstWeekday)
{
    // Residues of each number first, so no difference can overflow.
    const qint64 r = ((weekday % 7) - (firstWeekday % 7)) % 7;
    return r < 0 ? r + 7 : r;
}

qint64 daysIntoWeek(const QDateTime &instant, const HabitCalendar &calendar)
{
    return weekdayOffset(HabitCalendar::weekday(calendar.dayOf(instant)), calendar.firstWeekday);
}

int currentFirstWeekday() { return HabitCalendar::fromQtDayOfWeek(int(QLocale::system().firstDayOfWeek())); }

} // namespace pacted::WeekBoundary
