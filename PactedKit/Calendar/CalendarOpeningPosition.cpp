#include "PactedKit/Calendar/CalendarOpeningPosition.h"

#include "PactedKit/Calendar/TemporalClockText.h"

#include <algorithm>
#include <cmath>

namespace pacted::CalendarOpeningPosition {

namespace {
qint64 clampMinute(qint64 minute)
{
    return std::clamp<qint64>(minute, 0, 1439);
}
} // namespace

qint64 resolvedMinute(std::optional<qint64> preferred, std::optional<qint64> fallback,
                      std::optional<qint64> requested)
{
    return clampMinute(requested ? *requested : preferred ? *preferred : fallback ? *fallback : defaultMinute);
}

qint64 openingMinute(const QDateTime &shownDay, const QDateTime &now, const DayCalendar &calendar,
                     std::optional<qint64> fallback, std::optional<qint64> requested)
{
    if (requested)
        return clampMinute(*requested);
    if (calendar.day(shownDay) == calendar.day(now))
        return clampMinute(calendar.minuteOfDay(now));
    return clampMinute(fallback.value_or(defaultMinute));
}

double topMinute(qint64 anchorMinute, double preferredTopMinute, qint64 timelineStart, qint64 timelineEnd,
                 double visibleSpan)
{
    const double span = std::max(visibleSpan, 1.0);
    const double lowest = std::max(double(timelineStart), double(timelineEnd) - span);
    const double anchor = double(clampMinute(anchorMinute));
    const double margin = std::min(span * 0.25, 30.0);
    double top = std::min(anchor - margin, preferredTopMinute);
    top = std::max(top, anchor - span + margin);
    top = std::max(top, double(timelineStart));
    return std::min(lowest, top);
}

QString clockText(qint64 minute)
{
    qint64 reduced = minute % 1440;
    if (reduced < 0)
        reduced += 1440;
    return QString::asprintf("%02d:%02d", int(reduced / 60), int(reduced % 60));
}

qint64 durationMinutes(const std::optional<QString> &startText, const std::optional<QString> &endText)
{
    const auto start = Temporal::minutesFromClockString(startText);
    const auto end = Temporal::minutesFromClockString(endText);
    if (!start || !end)
        return 60;
    if (*end > *start)
        return *end - *start;
    return *end + 1440 - *start;
}

qint64 movedStartMinute(qint64 startMinute, qint64 duration, qint64 step, double dragged)
{
    if (duration < 1 || duration > 1439 || step <= 0 || !std::isfinite(dragged))
        return startMinute;
    const qint64 steps = qint64(std::round(dragged / double(step)));
    const qint64 offset = steps * step;
    if (offset == 0)
        return startMinute;
    const qint64 moved = startMinute + offset;
    if (moved >= 0 && moved <= 1439)
        return moved;
    qint64 phase = startMinute % step;
    if (phase < 0)
        phase += step;
    if (moved < 0)
        return phase;
    return phase + step * ((1439 - phase) / step);
}

} // namespace pacted::CalendarOpeningPosition
