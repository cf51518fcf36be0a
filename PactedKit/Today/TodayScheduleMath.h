#pragma once

// Working hours and wall-clock arithmetic of the Today day: the working-hour
// window per weekday, the working stretches of one day, quarter-hour rounding
// and the wall clock of an instant. Instants are QDateTime values; the zone
// passed in is the person's calendar (Gregorian).

#include "PactedKit/Records/JSONValue.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace pacted {

// A stretch of time [start, end).
struct DateInterval
{
    QDateTime start;
    QDateTime end;

    bool operator==(const DateInterval &other) const
    {
        return start == other.start && end == other.end;
    }
};

// Working hours per ISO weekday (1 Monday to 7 Sunday).
struct TopThreeSchedulingWindow
{
    struct Span
    {
        int startMinute = 0; // minutes after midnight
        int endMinute = 0;
        bool operator==(const Span &) const = default;
    };

    std::map<int, std::vector<Span>> spansByISOWeekday;

    bool operator==(const TopThreeSchedulingWindow &) const = default;

    // The same spans on every day of the week.
    static TopThreeSchedulingWindow everyDay(std::vector<Span> spans);

    // The constructors below end normalised: keys 1...7 only, no empty span,
    // spans ordered by start, no key for a weekday without spans. They live in
    // TopThreeOpenWindowSuggester.cpp.
    static TopThreeSchedulingWindow normalized(std::map<int, std::vector<Span>> spansByISOWeekday);
    // One daily range on a set of weekdays; an overnight range carries into
    // the next day's morning.
    static TopThreeSchedulingWindow dailyRange(int startMinute, int endMinute, const std::set<int> &weekdays);
    // The person's working hours (default 07:00-22:00 every day) with the
    // older quiet hours taken out of every weekday.
    static TopThreeSchedulingWindow fromCadencePrefs(const std::optional<JSONObject> &prefs);
    // 07:00-22:00 on all seven weekdays.
    static const TopThreeSchedulingWindow &fallbackWindow();
    // A span from two minutes: start clamped to 0...1440, end to at most 1440
    // and never before the start.
    static Span clampedSpan(int startMinute, int endMinute);

    std::vector<Span> spans(int isoWeekday) const;
};

namespace TopThreeScheduleMath {

// The wall-clock reading of an instant in a zone.
struct WallClock
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    WallClock(const QDateTime &instant, const QTimeZone &zone);
};

} // namespace TopThreeScheduleMath

// The working stretches of a day key ("YYYY-MM-DD") in a zone, in span order.
// Each bound is the wall date and wall time of that day in the zone, so the
// hours hold on daylight-saving days and on days whose midnight does not exist;
// a wall time inside a gap moves past the gap. Empty when the key does not
// read or the weekday has no spans; a span that ends before it starts
// is left out.
std::vector<DateInterval> workingSpans(const QString &dayKey, const QTimeZone &zone,
                                       const TopThreeSchedulingWindow &window);

// The instant itself when its wall clock sits on a quarter hour with zero
// seconds; otherwise the next quarter hour, computed on the instant so it is
// never earlier than its input.
QDateTime roundUpToQuarterHour(const QDateTime &instant, const QTimeZone &zone);

// "%04d-%02d-%02d" of the instant's wall date in the zone.
QString calendarDayKey(const QDateTime &instant, const QTimeZone &zone);

namespace TopThreeScheduleMath {

// A work session fitted into what is left of its day.
struct SessionFit
{
    QDateTime end;
    int minutes = 0;
    bool crossedMidnight = false;
    bool operator==(const SessionFit &) const = default;
};

// Midnight of the wall date plus a minute of the day (1440 is the next
// midnight; a time skipped by daylight saving moves past the gap).
std::optional<QDateTime> dateAtMinute(int year, int month, int day, int minuteOfDay, const QTimeZone &zone);
// The second instant when it is at or after the first, else the first.
QDateTime later(const QDateTime &first, const QDateTime &second);
// The session's end, cut at the next midnight of the start's day.
SessionFit fitSession(const QDateTime &start, int minutes, const QTimeZone &zone);

} // namespace TopThreeScheduleMath

// The instant with the seconds and fraction of its wall minute dropped.
QDateTime floorToMinute(const QDateTime &instant, const QTimeZone &zone);

} // namespace pacted
