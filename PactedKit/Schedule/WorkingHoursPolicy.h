#pragma once

// The questions planning and suggestions ask about the person's hours: the
// open spans of a day, whether a minute is open, the instants those spans make
// on a local day, the next open moment, and working hours with an older quiet
// window taken out. Falls back to 07:00-22:00 every day and, where the rules
// say so, to the 22:00-07:00 quiet window.

#include "PactedKit/Schedule/WorkingHours.h"

#include <optional>
#include <utility>
#include <vector>

namespace pacted::WorkingHoursPolicy {

struct Interval
{
    QDateTime start;
    QDateTime end;
    bool operator==(const Interval &) const = default;
};

// The spans with the removed ones cut out, sorted by start; empty and reversed
// spans are dropped, touching spans are not merged.
std::vector<ClockMinuteSpan> subtract(const std::vector<ClockMinuteSpan> &spans,
                                      const std::vector<ClockMinuteSpan> &removing);
std::vector<ClockMinuteSpan> allowedSpans(const std::optional<SettingsDictionary> &settings, int isoWeekday);
std::optional<QuietWindow> effectiveQuietWindow(const std::optional<SettingsDictionary> &settings);
bool isAllowed(const std::optional<SettingsDictionary> &settings, int isoWeekday, int minute);
// The spans on the local day of `day` (a position of 1440 or more is the next
// midnight) as instants; empty or reversed results are skipped.
std::vector<Interval> intervals(const std::vector<ClockMinuteSpan> &spans, const QDateTime &day,
                                const DayCalendar &calendar);
std::vector<Interval> allowedIntervals(const std::optional<SettingsDictionary> &settings, const QDateTime &day,
                                       const DayCalendar &calendar);
std::vector<WorkingHours> windows(const WorkingHours &hours, const std::optional<QuietWindow> &quiet);
std::optional<QDateTime> nextAllowedTime(const QDateTime &after, const WorkingHours &hours,
                                         const std::optional<QuietWindow> &quiet, const DayCalendar &calendar,
                                         int horizonDays);

} // namespace pacted::WorkingHoursPolicy
