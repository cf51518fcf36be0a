#pragma once

// The span of days the daily notes' month calendar lets the person pick:
// whole days, both ends inclusive, counted in a calendar's time zone.

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <optional>
#include <utility>

namespace pacted {

// A calendar as the month grid counts with it: the Gregorian system in a time
// zone, with the locale that names its weekdays and months.
struct MacCalendar {
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    std::optional<QLocale> locale; // none: not set
    bool localeFollowsSystem = false; // the locale is the user's, following later changes

    // The first instant of the day of `instant` in this calendar's zone (the
    // first that exists when a clock change skips midnight).
    QDateTime startOfDay(const QDateTime &instant) const;
};

struct MacDailyNoteCalendarRange {
    QDateTime lowerBound;
    QDateTime upperBound;

    // Whole days from the lower end's day through the upper end's day; a
    // reversed pair becomes the upper end's day alone.
    MacDailyNoteCalendarRange(const std::pair<QDateTime, QDateTime> &bounds, const MacCalendar &calendar);

    // One calendar year before the moment's day start to 30 days after it.
    static std::pair<QDateTime, QDateTime> defaultBounds(const QDateTime &now, const MacCalendar &calendar);
    // The calendar with the user's locale filled in where it has none.
    static MacCalendar localizedCalendar(const MacCalendar &calendar);
};

} // namespace pacted
