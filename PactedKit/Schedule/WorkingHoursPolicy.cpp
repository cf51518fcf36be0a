#include "PactedKit/Schedule/WorkingHoursPolicy.h"

#include <algorithm>

namespace pacted::WorkingHoursPolicy {

std::vector<ClockMinuteSpan> subtract(const std::vector<ClockMinuteSpan> &spans,
                                      const std::vector<ClockMinuteSpan> &removing)
{
    std::vector<ClockMinuteSpan> remaining;
    for (const auto &span : spans) {
        if (span.start < span.end)
            remaining.push_back(span);
    }
    for (const auto &cut : removing) {
        if (cut.start >= cut.end)
            continue;
        std::vector<ClockMinuteSpan> next;
        next.reserve(remaining.size() + 1);
        for (const auto &span : remaining) {
            if (span.end <= cut.start || span.start >= cut.end) {
                next.push_back(span);
                continue;
            }
            if (span.start < cut.start)
                next.push_back({span.start, cut.start});
            if (span.end > cut.end)
                next.push_back({cut.end, span.end});
        }
        remaining = std::move(next);
    }
    std::stable_sort(remaining.begin(), remaining.end(),
                     [](const ClockMinuteSpan &a, const ClockMinuteSpan &b) { return a.start < b.start; });
    return remaining;
}

std::vector<ClockMinuteSpan> allowedSpans(const std::optional<SettingsDictionary> &settings, int isoWeekday)
{
    const WorkingHours hours = WorkingHours::fromSettings(settings).value_or(WorkingHours::defaultHours());
    std::vector<ClockMinuteSpan> quiet;
    if (settings) {
        if (const auto window = QuietWindow::fromSettings(settings))
            quiet = window->spans();
    }
    return subtract(hours.spans(isoWeekday), quiet);
}

std::optional<QuietWindow> effectiveQuietWindow(const std::optional<SettingsDictionary> &settings)
{
    if (settings) {
        if (const auto window = QuietWindow::fromSettings(settings))
            return window;
    }
    if (WorkingHours::fromSettings(settings))
        return std::nullopt;
    return QuietWindow::defaultWindow();
}

bool isAllowed(const std::optional<SettingsDictionary> &settings, int isoWeekday, int minute)
{
    if (const auto hours = WorkingHours::fromSettings(settings)) {
        if (!hours->contains(isoWeekday, minute))
            return false;
    }
    const auto quiet = effectiveQuietWindow(settings);
    return !quiet || !quiet->contains(minute);
}

std::vector<Interval> intervals(const std::vector<ClockMinuteSpan> &spans, const QDateTime &day,
                                const DayCalendar &calendar)
{
    const QDate localDay = calendar.day(day);
    const auto dayStart = calendar.startOfDay(localDay);
    if (!dayStart)
        return {};
    const auto nextDayStart = calendar.startOfDay(localDay.addDays(1));
    if (!nextDayStart)
        return {};
    const auto instant = [&](int position) -> std::optional<QDateTime> {
        if (position >= WorkingHours::minutesPerDay)
            return nextDayStart;
        if (position <= 0)
            return dayStart;
        return calendar.at(localDay, position / 60, position % 60);
    };
    std::vector<Interval> out;
    for (const auto &span : spans) {
        const auto start = instant(span.start);
        const auto end = instant(span.end);
        if (!start || !end || *end <= *start)
            continue;
        out.push_back({*start, *end});
    }
    return out;
}

std::vector<Interval> allowedIntervals(const std::optional<SettingsDictionary> &settings, const QDateTime &day,
                                       const DayCalendar &calendar)
{
    return intervals(allowedSpans(settings, WorkingHours::isoWeekday(day, calendar)), day, calendar);
}

std::vector<WorkingHours> windows(const WorkingHours &hours, const std::optional<QuietWindow> &quiet)
{
    const int end = hours.endMinutes < hours.startMinutes ? hours.endMinutes + WorkingHours::minutesPerDay
                                                           : hours.endMinutes;
    std::vector<ClockMinuteSpan> quietSpans;
    if (quiet) {
        for (const auto &span : quiet->spans()) {
            quietSpans.push_back(span);
            quietSpans.push_back({span.start + WorkingHours::minutesPerDay, span.end + WorkingHours::minutesPerDay});
        }
    }
    std::vector<WorkingHours> out;
    for (const auto &piece : subtract({{hours.startMinutes, end}}, quietSpans)) {
        const int start = piece.start % WorkingHours::minutesPerDay;
        const int pieceEnd = piece.end % WorkingHours::minutesPerDay;
        if (start == pieceEnd)
            continue;
        if (auto window = WorkingHours::make(start, pieceEnd, hours.days))
            out.push_back(std::move(*window));
    }
    return out;
}

std::optional<QDateTime> nextAllowedTime(const QDateTime &after, const WorkingHours &hours,
                                         const std::optional<QuietWindow> &quiet, const DayCalendar &calendar,
                                         int horizonDays)
{
    if (horizonDays < 1)
        return std::nullopt;
    const QDate firstDay = calendar.day(after);
    const std::vector<ClockMinuteSpan> quietSpans = quiet ? quiet->spans() : std::vector<ClockMinuteSpan>{};
    for (int offset = 0; offset < horizonDays; ++offset) {
        const auto dayStart = calendar.startOfDay(firstDay.addDays(offset));
        if (!dayStart)
            continue;
        const int iso = WorkingHours::isoWeekday(*dayStart, calendar);
        for (const auto &interval : intervals(subtract(hours.spans(iso), quietSpans), *dayStart, calendar)) {
            if (interval.end > after)
                return after >= interval.start ? after : interval.start;
        }
    }
    return std::nullopt;
}

} // namespace pacted::WorkingHoursPolicy
