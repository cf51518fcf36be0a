#pragma once

// When the person lets the app suggest times: a daily clock window and the
// days it starts on, stored in the profile's settings under "working_hours";
// and the two older quiet-window forms ("quiet_hours" {start, end}, and the
// flat "quiet_start"/"quiet_end"), which readers still accept.
//
// Clock positions are minutes after local midnight (0...1439; a span end may
// be 1440). Spans are half-open. An end before the start runs past midnight.
// Days are ISO numbers, 1 = Monday ... 7 = Sunday.

#include "PactedKit/Calendar/DayCalendar.h"
#include "PactedKit/Records/JSONValue.h"

#include <optional>
#include <set>
#include <vector>

namespace pacted {

// The profile settings dictionary ("cadence_prefs").
using SettingsDictionary = JSONObject;

struct ClockMinuteSpan
{
    int start = 0;
    int end = 0;

    bool contains(int minute) const { return start <= minute && minute < end; }
    bool operator==(const ClockMinuteSpan &) const = default;
};
size_t qHash(const ClockMinuteSpan &span, size_t seed = 0) noexcept;

// The day spans of a start and end pair: one span, or for a window past
// midnight the morning part (when it ends after 0) then the evening part.
std::vector<ClockMinuteSpan> daySpans(int startMinutes, int endMinutes);

struct QuietWindow
{
    int startMinutes = 1320;
    int endMinutes = 420;

    static constexpr int defaultStart = 1320;
    static constexpr int defaultEnd = 420;
    static QuietWindow defaultWindow() { return QuietWindow{defaultStart, defaultEnd}; }

    static std::optional<QuietWindow> make(int startMinutes, int endMinutes);
    static std::optional<QuietWindow> fromTexts(const std::optional<QString> &start,
                                                const std::optional<QString> &end);
    // Fractional hours (22.5 is 22:30), rounded to the nearest minute.
    static std::optional<QuietWindow> fromHours(std::optional<double> startHour, std::optional<double> endHour);
    // "quiet_hours" {start, end}, each falling back to "quiet_start"/"quiet_end".
    static std::optional<QuietWindow> fromSettings(const std::optional<SettingsDictionary> &settings);
    static std::optional<QString> legacyText(const QString &nestedKey, const QString &flatKey,
                                             const SettingsDictionary &settings);
    static bool hasFlatQuietKeys(const std::optional<SettingsDictionary> &settings);
    // H:MM or HH:MM, optionally with :SS or :SS.fff, white space around it.
    static std::optional<int> lenientClockMinutes(const std::optional<QString> &text);

    QString startText() const;
    QString endText() const;
    bool crossesMidnight() const { return endMinutes < startMinutes; }
    std::vector<ClockMinuteSpan> spans() const { return daySpans(startMinutes, endMinutes); }
    bool contains(int minute) const;

    bool operator==(const QuietWindow &) const = default;
};
size_t qHash(const QuietWindow &window, size_t seed = 0) noexcept;

struct WorkingHours
{
    int startMinutes = 420;
    int endMinutes = 1320;
    std::set<int> days = {1, 2, 3, 4, 5, 6, 7};

    static inline const QString settingsKey = QStringLiteral("working_hours");
    static constexpr int minutesPerDay = 1440;
    static const std::set<int> &allDays();
    static const std::set<int> &weekdays();
    static const std::set<int> &weekend();
    static WorkingHours defaultHours() { return WorkingHours{}; }

    static std::optional<WorkingHours> make(int startMinutes, int endMinutes, std::set<int> days);
    static std::optional<WorkingHours> fromTexts(const QString &start, const QString &end, std::set<int> days);
    // Exactly "HH:MM" in ASCII digits.
    static std::optional<int> strictClockMinutes(const QString &text);
    static std::optional<WorkingHours> fromJsonValue(const std::optional<JSONValue> &value);
    static std::optional<WorkingHours> fromSettings(const std::optional<SettingsDictionary> &settings);

    JSONValue jsonValue() const;
    std::vector<int> sortedDays() const { return {days.begin(), days.end()}; }
    std::vector<ClockMinuteSpan> spans(int isoWeekday) const;
    bool contains(int isoWeekday, int minute) const;
    bool contains(const QDateTime &instant, const DayCalendar &calendar) const;

    // ISO day (1 = Monday) of the instant's local day.
    static int isoWeekday(const QDateTime &instant, const DayCalendar &calendar);
    static int isoWeekday(int calendarWeekday) { return (calendarWeekday + 5) % 7 + 1; }
    static int minuteOfDay(const QDateTime &instant, const DayCalendar &calendar);

    bool operator==(const WorkingHours &) const = default;
};
size_t qHash(const WorkingHours &hours, size_t seed = 0) noexcept;

// "%02d:%02d" of a minute value clamped into 0...1439.
QString clampedClockText(int minutes);

} // namespace pacted
