#include "Pacted/AppState/DailyNoteCalendarRange.h"

namespace pacted {

QDateTime MacCalendar::startOfDay(const QDateTime &instant) const
{
    return instant.toTimeZone(timeZone).date().startOfDay(timeZone);
}

std::pair<QDateTime, QDateTime> MacDailyNoteCalendarRange::defaultBounds(const QDateTime &now, const MacCalendar &calendar)
{
    const QDateTime dayStart = calendar.startOfDay(now);
    const QDate day = dayStart.toTimeZone(calendar.timeZone).date();
    // Calendar steps: a year back (29 February falls on the 28th) and thirty days on.
    QDateTime lower = day.addYears(-1).startOfDay(calendar.timeZone);
    QDateTime upper = day.addDays(30).startOfDay(calendar.timeZone);
    if (!lower.isValid())
        lower = dayStart;
    if (!upper.isValid())
        upper = dayStart;
    if (lower <= upper)
        return {lower, upper};
    return {dayStart, dayStart};
}

MacDailyNoteCalendarRange::MacDailyNoteCalendarRange(const std::pair<QDateTime, QDateTime> &bounds,
                                                     const MacCalendar &calendar)
{
    const MacCalendar prepared = localizedCalendar(calendar);
    const QDateTime lower = prepared.startOfDay(bounds.first);
    const QDateTime upper = prepared.startOfDay(bounds.second);
    lowerBound = lower <= upper ? lower : upper;
    upperBound = upper;
}

MacCalendar MacDailyNoteCalendarRange::localizedCalendar(const MacCalendar &calendar)
{
    MacCalendar copy = calendar;
    if (!copy.locale || copy.locale->name().isEmpty()) {
        copy.locale = QLocale::system();
        copy.localeFollowsSystem = true;
    }
    return copy;
}

} // namespace pacted
