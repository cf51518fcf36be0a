#pragma once

// The row of start times under an opened time block on Today: the block's own
// start while it is ahead and free, and alternatives of the same length around
// it (nearest later, nearest earlier, then the rest), at most three, never
// overlapping each other or the protected intervals. The slot list is named
// `timeSlots` because `slots` is a Qt keyword.

#include "PactedKit/Today/TodayScheduleMath.h"

#include <QtCore/QLocale>

namespace pacted {

struct TodayTimeBarSlot
{
    QDateTime start;
    QDateTime end;
    int minutes = 1;

    // A length below one minute becomes one minute.
    TodayTimeBarSlot(const QDateTime &start, int minutes);
    DateInterval interval() const { return {start, end}; }
    bool operator==(const TodayTimeBarSlot &) const = default;
};

struct TodayTimeBar
{
    static constexpr int maximumSlots = 3;

    int durationMinutes = 0;
    std::vector<TodayTimeBarSlot> timeSlots;
    std::optional<QDateTime> selectedStart;
    bool hadOptions = false;

    TodayTimeBar(const std::vector<QDateTime> &options, const std::optional<QDateTime> &start, int minutes,
                 const std::vector<DateInterval> &protectedIntervals, const std::optional<QDateTime> &earlier,
                 const std::optional<QDateTime> &later, const QDateTime &now);

    // Keeps the timeSlots when the length is the same and the options did not
    // newly appear; otherwise builds the bar again.
    void refresh(const std::vector<QDateTime> &options, const std::optional<QDateTime> &start, int minutes,
                 const std::vector<DateInterval> &protectedIntervals, const std::optional<QDateTime> &earlier,
                 const std::optional<QDateTime> &later, const QDateTime &now);
    void select(const std::optional<QDateTime> &start);
    std::optional<TodayTimeBarSlot> selectedSlot() const;

    // Whether the block may move to that start.
    static bool canPlace(const QDateTime &start, int minutes, bool onCalendar, const QDateTime &now,
                         const std::vector<DateInterval> &protectedIntervals);

    bool operator==(const TodayTimeBar &) const = default;
};

namespace TodayTimeBarFormatting {
QString time(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale);
QString range(const TodayTimeBarSlot &slot, const QTimeZone &zone, const QLocale &locale);
QString minutes(int minutes);
// "<range>, <minutes>".
QString label(const TodayTimeBarSlot &slot, const QTimeZone &zone, const QLocale &locale);
} // namespace TodayTimeBarFormatting

} // namespace pacted
