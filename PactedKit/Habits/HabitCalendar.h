#pragma once

// The Gregorian calendar habit days, weeks and windows are counted in: a time
// zone, a first weekday and a locale. Weekdays are numbered as the habit rules
// and the service number them, 1 for Sunday to 7 for Saturday; Qt numbers
// Monday 1 to Sunday 7, and `weekday` is the one place that converts.

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

namespace pacted {

struct HabitCalendar
{
    QTimeZone zone = QTimeZone::utc();
    // 1 (Sunday) to 7 (Saturday).
    int firstWeekday = 1;
    QLocale locale = QLocale::c();

    // Sunday 1 ... Saturday 7, from Qt's Monday 1 ... Sunday 7.
    static int fromQtDayOfWeek(int qtDay) { return qtDay % 7 + 1; }
    static int weekday(const QDate &date) { return fromQtDayOfWeek(date.dayOfWeek()); }
    // Sunday 0 ... Saturday 6, as a habit's schedule days store them.
    static int scheduleDay(const QDate &date) { return weekday(date) - 1; }

    // The calendar day of an instant in this calendar's zone.
    QDate dayOf(const QDateTime &instant) const { return instant.toTimeZone(zone).date(); }
    // Noon of a calendar day in this calendar's zone.
    QDateTime noon(const QDate &date) const { return QDateTime(date, QTime(12, 0), zone); }
    // The first day of the week holding `date`.
    QDate weekStart(const QDate &date) const { return date.addDays(-((weekday(date) - firstWeekday + 7) % 7)); }

    bool operator==(const HabitCalendar &other) const
    {
        return zone == other.zone && firstWeekday == other.firstWeekday && locale == other.locale;
    }
};

// The first weekday is clamped to 1 to 7.
inline HabitCalendar makeGregorianCalendar(const QTimeZone &zone, int firstWeekday, const QLocale &locale)
{
    return HabitCalendar{zone, firstWeekday < 2 ? 1 : (firstWeekday > 7 ? 7 : firstWeekday), locale};
}

} // namespace pacted
