#include "PactedKit/Today/TodayTimeBar.h"

#include "PactedKit/Today/TodayCardFormat.h"

#include <algorithm>

namespace pacted {

namespace {

bool overlaps(const DateInterval &a, const DateInterval &b)
{
    return a.start < b.end && b.start < a.end;
}

bool hits(const DateInterval &candidate, const std::vector<DateInterval> &protectedIntervals)
{
    return std::any_of(protectedIntervals.begin(), protectedIntervals.end(),
                       [&](const DateInterval &p) { return overlaps(candidate, p); });
}

} // namespace

TodayTimeBarSlot::TodayTimeBarSlot(const QDateTime &start, int minutes)
    : start(start), end(start.addSecs(qint64(std::max(minutes, 1)) * 60)), minutes(std::max(minutes, 1))
{
}

TodayTimeBar::TodayTimeBar(const std::vector<QDateTime> &options, const std::optional<QDateTime> &start, int minutes,
                           const std::vector<DateInterval> &protectedIntervals, const std::optional<QDateTime> &earlier,
                           const std::optional<QDateTime> &later, const QDateTime &now)
{
    hadOptions = !options.empty();
    durationMinutes = minutes > 0 ? minutes : 0;
    if (durationMinutes == 0)
        return;
    std::vector<QDateTime> candidates = options;
    if (candidates.empty()) {
        for (const auto *value : {&earlier, &start, &later}) {
            if (*value)
                candidates.push_back(**value);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [&](const QDateTime &c) { return c < now; }),
                     candidates.end());

    if (start && *start >= now) {
        const TodayTimeBarSlot current(*start, durationMinutes);
        if (!hits(current.interval(), protectedIntervals))
            timeSlots.push_back(current);
    }
    std::vector<QDateTime> order;
    if (start) {
        std::vector<QDateTime> after;
        std::vector<QDateTime> before;
        for (const auto &c : candidates) {
            if (c > *start)
                after.push_back(c);
            else if (c < *start)
                before.insert(before.begin(), c); // nearest first
        }
        if (!after.empty())
            order.push_back(after.front());
        if (!before.empty())
            order.push_back(before.front());
        order.insert(order.end(), after.begin() + std::min<size_t>(1, after.size()), after.end());
        order.insert(order.end(), before.begin() + std::min<size_t>(1, before.size()), before.end());
    } else {
        order = candidates;
    }
    for (const auto &c : order) {
        if (int(timeSlots.size()) >= maximumSlots)
            break;
        const TodayTimeBarSlot slot(c, durationMinutes);
        if (hits(slot.interval(), protectedIntervals))
            continue;
        const bool clash = std::any_of(timeSlots.begin(), timeSlots.end(),
                                       [&](const TodayTimeBarSlot &s) { return overlaps(s.interval(), slot.interval()); });
        if (!clash)
            timeSlots.push_back(slot);
    }
    std::stable_sort(timeSlots.begin(), timeSlots.end(),
                     [](const TodayTimeBarSlot &a, const TodayTimeBarSlot &b) { return a.start < b.start; });
    select(start);
}

void TodayTimeBar::refresh(const std::vector<QDateTime> &options, const std::optional<QDateTime> &start, int minutes,
                           const std::vector<DateInterval> &protectedIntervals, const std::optional<QDateTime> &earlier,
                           const std::optional<QDateTime> &later, const QDateTime &now)
{
    if (minutes == durationMinutes && (hadOptions || options.empty())) {
        select(start);
        return;
    }
    *this = TodayTimeBar(options, start, minutes, protectedIntervals, earlier, later, now);
}

void TodayTimeBar::select(const std::optional<QDateTime> &start)
{
    const bool found = start && std::any_of(timeSlots.begin(), timeSlots.end(),
                                            [&](const TodayTimeBarSlot &s) { return s.start == *start; });
    selectedStart = found ? start : std::nullopt;
}

std::optional<TodayTimeBarSlot> TodayTimeBar::selectedSlot() const
{
    if (!selectedStart)
        return std::nullopt;
    for (const auto &slot : timeSlots) {
        if (slot.start == *selectedStart)
            return slot;
    }
    return std::nullopt;
}

bool TodayTimeBar::canPlace(const QDateTime &start, int minutes, bool onCalendar, const QDateTime &now,
                            const std::vector<DateInterval> &protectedIntervals)
{
    if (minutes < 1 || onCalendar || start < now)
        return false;
    return !hits({start, start.addSecs(qint64(minutes) * 60)}, protectedIntervals);
}

namespace TodayTimeBarFormatting {

QString time(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    return TodayCardFormat::shortTimeLabel(instant, zone, locale);
}

QString range(const TodayTimeBarSlot &slot, const QTimeZone &zone, const QLocale &locale)
{
    return TodayCardFormat::timeRange(slot.start, slot.end, zone, locale);
}

QString minutes(int minutes)
{
    return QString::number(std::max(minutes, 0)) + QLatin1Char('m');
}

QString label(const TodayTimeBarSlot &slot, const QTimeZone &zone, const QLocale &locale)
{
    return range(slot, zone, locale) + QStringLiteral(", ") + minutes(slot.minutes);
}

} // namespace TodayTimeBarFormatting

} // namespace pacted
