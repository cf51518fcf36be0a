#include "PactedKit/Today/TodayCardTime.h"

#include "PactedKit/Calendar/DayKeys.h"

namespace pacted::TodayCardTime {

std::optional<QDateTime> parseInstant(const QString &text)
{
    return daykeys::parseTimestamp(text);
}

std::optional<QDateTime> noonOfDay(const QString &dayKey, const QTimeZone &calendar)
{
    std::vector<qint64> numbers;
    for (const QString &piece : dayKey.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        if (auto value = daykeys::parseDecimal(piece))
            numbers.push_back(*value);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    const QDate date = daykeys::rolledDate(numbers[0], numbers[1], numbers[2]);
    if (!date.isValid())
        return std::nullopt;
    const QDateTime noon = daykeys::wallTime(date, QTime(12, 0), calendar);
    if (!noon.isValid())
        return std::nullopt;
    return noon;
}

} // namespace pacted::TodayCardTime
