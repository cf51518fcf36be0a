#pragma once

// Positions on a day's timeline in minutes since midnight: the minute a day
// view opens at, where to scroll so it is in view, an event's length by its
// clock texts, a dragged start snapped to its grid, and a minute's clock text.

#include "PactedKit/Calendar/DayCalendar.h"

#include <optional>

namespace pacted::CalendarOpeningPosition {

constexpr qint64 defaultMinute = 540;

qint64 resolvedMinute(std::optional<qint64> preferred, std::optional<qint64> fallback,
                      std::optional<qint64> requested);
qint64 openingMinute(const QDateTime &shownDay, const QDateTime &now, const DayCalendar &calendar,
                     std::optional<qint64> fallback, std::optional<qint64> requested);
double topMinute(qint64 anchorMinute, double preferredTopMinute, qint64 timelineStart, qint64 timelineEnd,
                 double visibleSpan);
QString clockText(qint64 minute);
qint64 durationMinutes(const std::optional<QString> &startText, const std::optional<QString> &endText);
qint64 movedStartMinute(qint64 startMinute, qint64 durationMinutes, qint64 stepMinutes, double draggedMinutes);

} // namespace pacted::CalendarOpeningPosition
