#include "PactedKit/Today/TopThreeOpenWindowSuggester.h"

#include "PactedKit/Calendar/DayCalendar.h"
#include "PactedKit/Calendar/TemporalClockText.h"
#include "PactedKit/Schedule/WorkingHours.h"
#include "PactedKit/Schedule/WorkingHoursPolicy.h"

#include <algorithm>

namespace pacted {

namespace {

using Span = TopThreeSchedulingWindow::Span;

std::optional<QDate> keyDay(const QString &dayKey)
{
    return dayKeyDate(dayKey);
}

// The clock of the older quiet keys: H:MM or HH:MM with optional :SS, white
// space around it.
std::optional<int> quietClockMinutes(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QStringList pieces = text->trimmed().split(QLatin1Char(':'));
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    const auto digits = [](const QString &piece, int minLength, int maxLength) {
        if (piece.size() < minLength || piece.size() > maxLength)
            return false;
        return std::all_of(piece.begin(), piece.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    if (!digits(pieces[0], 1, 2) || !digits(pieces[1], 2, 2) || (pieces.size() == 3 && !digits(pieces[2], 2, 2)))
        return std::nullopt;
    const int hour = pieces[0].toInt();
    const int minute = pieces[1].toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

} // namespace

Span TopThreeSchedulingWindow::clampedSpan(int startMinute, int endMinute)
{
    const int start = std::clamp(startMinute, 0, 1440);
    const int end = std::max(start, std::min(endMinute, 1440));
    return {start, end};
}

TopThreeSchedulingWindow TopThreeSchedulingWindow::normalized(std::map<int, std::vector<Span>> spansByISOWeekday)
{
    TopThreeSchedulingWindow window;
    for (auto &[weekday, spans] : spansByISOWeekday) {
        if (weekday < 1 || weekday > 7)
            continue;
        std::vector<Span> kept;
        for (const auto &span : spans) {
            if (span.startMinute < span.endMinute)
                kept.push_back(span);
        }
        std::stable_sort(kept.begin(), kept.end(), [](const Span &a, const Span &b) { return a.startMinute < b.startMinute; });
        if (!kept.empty())
            window.spansByISOWeekday[weekday] = std::move(kept);
    }
    return window;
}

TopThreeSchedulingWindow TopThreeSchedulingWindow::dailyRange(int startMinute, int endMinute, const std::set<int> &weekdays)
{
    const int start = std::clamp(startMinute, 0, 1440);
    const int end = std::clamp(endMinute, 0, 1440);
    const bool overnight = endMinute < startMinute;
    const int sameDayEnd = overnight ? 1440 : std::max(start, std::min(endMinute, 1440));
    std::map<int, std::vector<Span>> map;
    for (int day = 1; day <= 7; ++day) {
        const int previous = day == 1 ? 7 : day - 1;
        if (overnight && weekdays.count(previous))
            map[day].push_back({0, end});
        if (weekdays.count(day))
            map[day].push_back({start, sameDayEnd});
    }
    return normalized(std::move(map));
}

TopThreeSchedulingWindow TopThreeSchedulingWindow::fromCadencePrefs(const std::optional<JSONObject> &prefs)
{
    const WorkingHours hours = WorkingHours::fromSettings(prefs).value_or(WorkingHours::defaultHours());
    std::vector<ClockMinuteSpan> quiet;
    if (prefs) {
        const auto start = quietClockMinutes(QuietWindow::legacyText(QStringLiteral("start"), QStringLiteral("quiet_start"), *prefs));
        const auto end = quietClockMinutes(QuietWindow::legacyText(QStringLiteral("end"), QStringLiteral("quiet_end"), *prefs));
        if (start && end && *start != *end)
            quiet = daySpans(*start, *end);
    }
    std::map<int, std::vector<Span>> map;
    for (int day = 1; day <= 7; ++day) {
        for (const auto &free : WorkingHoursPolicy::subtract(hours.spans(day), quiet))
            map[day].push_back(clampedSpan(free.start, free.end));
    }
    return normalized(std::move(map));
}

const TopThreeSchedulingWindow &TopThreeSchedulingWindow::fallbackWindow()
{
    static const TopThreeSchedulingWindow window = dailyRange(420, 1320, {1, 2, 3, 4, 5, 6, 7});
    return window;
}

std::vector<Span> TopThreeSchedulingWindow::spans(int isoWeekday) const
{
    const auto it = spansByISOWeekday.find(isoWeekday);
    return it == spansByISOWeekday.end() ? std::vector<Span>{} : it->second;
}

namespace TopThreeOpenWindowSuggester {

std::vector<DateInterval> intervals(const TopThreeSchedulingWindow &window, const QString &dayKey, const QTimeZone &zone)
{
    std::vector<DateInterval> out;
    const auto day = keyDay(dayKey);
    if (!day)
        return out;
    for (const auto &span : window.spans(day->dayOfWeek())) {
        const auto start = TopThreeScheduleMath::dateAtMinute(day->year(), day->month(), day->day(), span.startMinute, zone);
        const auto end = TopThreeScheduleMath::dateAtMinute(day->year(), day->month(), day->day(), span.endMinute, zone);
        if (start && end && *end > *start)
            out.push_back({*start, *end});
    }
    return out;
}

std::optional<DateInterval> envelope(const TopThreeSchedulingWindow &window, const QString &dayKey, const QTimeZone &zone)
{
    const auto found = intervals(window, dayKey, zone);
    if (found.empty())
        return std::nullopt;
    return DateInterval{found.front().start, std::max(found.front().start, found.back().end)};
}

bool contains(const TopThreeSchedulingWindow &window, const QDateTime &start, const QDateTime &end, const QTimeZone &zone)
{
    for (const auto &interval : intervals(window, calendarDayKey(start, zone), zone)) {
        if (interval.start <= start && end <= interval.end)
            return true;
    }
    return false;
}

std::optional<DateInterval> busyInterval(const Event &event, const QTimeZone &zone)
{
    const auto day = keyDay(event.date);
    if (!day)
        return std::nullopt;
    const DayCalendar calendar{zone, 1};
    const auto dayStart = calendar.startOfDay(*day);
    if (!dayStart)
        return std::nullopt;
    if (event.allDay.value_or(false) || !event.startTime) {
        const auto next = calendar.addingDays(*dayStart, 1);
        if (!next)
            return std::nullopt;
        return DateInterval{*dayStart, *next};
    }
    const auto clock = [&](const std::optional<QString> &text) -> std::optional<QDateTime> {
        const auto minutes = Temporal::minutesFromClockString(text);
        if (!minutes || *minutes < -100000 || *minutes > 100000)
            return std::nullopt;
        return calendar.at(*day, 0, int(*minutes));
    };
    const auto start = clock(event.startTime);
    if (!start)
        return std::nullopt;
    QDateTime end = clock(event.endTime).value_or(start->addSecs(3600));
    if (end <= *start) {
        if (const auto moved = calendar.addingDays(end, 1))
            end = *moved;
    }
    if (end <= *start)
        return std::nullopt;
    return DateInterval{*start, end};
}

std::optional<Suggestion> suggest(const QDateTime &now, std::optional<int> durationMinutes, const std::vector<Event> &events,
                                  const QTimeZone &zone, int days, const TopThreeSchedulingWindow &window,
                                  const QSet<QUuid> &excludingEventIDs)
{
    const int length = durationMinutes && *durationMinutes > 0 ? *durationMinutes : 30;
    const qint64 duration = qint64(length) * 60;
    if (days < 1)
        return std::nullopt;
    std::vector<DateInterval> busy;
    busy.reserve(events.size());
    for (const auto &event : events) {
        if (!excludingEventIDs.isEmpty() && excludingEventIDs.contains(event.id))
            continue;
        if (auto interval = busyInterval(event, zone))
            busy.push_back(std::move(*interval));
    }
    // Sorted by start, so each candidate only looks at the blocks that begin
    // before its end.
    std::sort(busy.begin(), busy.end(), [](const DateInterval &a, const DateInterval &b) { return a.start < b.start; });
    std::vector<QDateTime> runningEnd(busy.size());
    for (size_t i = 0; i < busy.size(); ++i)
        runningEnd[i] = i == 0 ? busy[i].end : std::max(runningEnd[i - 1], busy[i].end);
    const auto blocked = [&](const QDateTime &start, const QDateTime &end) {
        // Blocks starting before `end`; the latest end among them decides.
        const auto past = std::lower_bound(busy.begin(), busy.end(), end,
                                           [](const DateInterval &b, const QDateTime &t) { return b.start < t; });
        const size_t count = size_t(past - busy.begin());
        return count > 0 && runningEnd[count - 1] > start;
    };

    const DayCalendar calendar{zone, 1};
    const auto todayStart = calendar.startOfDay(calendar.day(now));
    if (!todayStart)
        return std::nullopt;
    for (int offset = 0; offset < days; ++offset) {
        const auto dayStart = calendar.addingDays(*todayStart, offset);
        if (!dayStart)
            continue;
        for (const auto &interval : intervals(window, calendarDayKey(*dayStart, zone), zone)) {
            QDateTime candidate = roundUpToQuarterHour(TopThreeScheduleMath::later(interval.start, now), zone);
            while (candidate.addSecs(duration) <= interval.end) {
                const QDateTime end = candidate.addSecs(duration);
                if (!blocked(candidate, end))
                    return Suggestion{calendarDayKey(candidate, zone), candidate, end, length};
                candidate = candidate.addSecs(15 * 60);
            }
        }
    }
    return std::nullopt;
}

std::optional<Suggestion> suggest(const QDateTime &now, std::optional<int> durationMinutes, const std::vector<Event> &events,
                                  const QTimeZone &zone, int days, int startMinute, int endMinute)
{
    const int length = durationMinutes && *durationMinutes > 0 ? *durationMinutes : 30;
    if (startMinute < 0 || endMinute > 1440 || startMinute >= endMinute || endMinute - startMinute < length)
        return std::nullopt;
    return suggest(now, durationMinutes, events, zone, days,
                   TopThreeSchedulingWindow::dailyRange(startMinute, endMinute, {1, 2, 3, 4, 5, 6, 7}));
}

std::optional<Suggestion> suggestIgnoringCalendar(const QDateTime &now, std::optional<int> durationMinutes,
                                                  const QTimeZone &zone, int days, const TopThreeSchedulingWindow &window)
{
    if (auto found = suggest(now, durationMinutes, {}, zone, days, window))
        return found;
    return suggest(now, durationMinutes, {}, zone, days, TopThreeSchedulingWindow::fallbackWindow());
}

} // namespace TopThreeOpenWindowSuggester

} // namespace pacted
