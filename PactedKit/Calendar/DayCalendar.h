#pragma once

// A Gregorian calendar in one time zone with a first weekday: where local days
// begin, which weekday an instant falls on, and the instant of a wall-clock
// time on a day. Wall times are resolved by ICU's calendar, never by adding
// seconds: a time skipped by a daylight-saving change moves to the next valid
// time, a repeated one takes its first occurrence.

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <array>
#include <optional>

namespace pacted {

// Year, month and day of a day key: the pieces between "-" (empty ones dropped)
// that read as decimal integers, exactly three of them.
std::optional<std::array<int, 3>> dayKeyNumbers(QStringView dayKey);
// The Gregorian date those numbers name; nothing for an impossible date.
std::optional<QDate> dayKeyDate(QStringView dayKey);

struct DayCalendar
{
    QTimeZone zone = QTimeZone::utc();
    // Calendar weekday numbering: 1 = Sunday ... 7 = Saturday.
    int firstWeekday = 1;

    // The system time zone and the person's locale's first weekday.
    static DayCalendar current();
    static DayCalendar of(const QTimeZone &zone, const QLocale &locale);
    // Calendar weekday (1 = Sunday) of a locale's first day of the week.
    static int firstWeekdayOf(const QLocale &locale);

    // The local day of an instant.
    QDate day(const QDateTime &instant) const;
    // Calendar weekday of the instant's local day, 1 = Sunday ... 7 = Saturday.
    int weekday(const QDateTime &instant) const;
    // Hour × 60 + minute of the instant's local time.
    int minuteOfDay(const QDateTime &instant) const;
    // The first instant of a local day (its midnight, or the first valid time
    // after it when midnight is skipped).
    std::optional<QDateTime> startOfDay(const QDate &day) const;
    // The instant of hour:minute:00 on a local day (next valid on a skipped
    // time, first on a repeated one). Hours and minutes out of range roll over.
    std::optional<QDateTime> at(const QDate &day, int hour, int minute) const;
    // The same wall-clock time `days` local days later.
    std::optional<QDateTime> addingDays(const QDateTime &instant, int days) const;
};

} // namespace pacted
