#include "PactedKit/Tasks/TaskDueState.h"

#include "PactedKit/Calendar/DayKeys.h"

#include <QtCore/QDate>

namespace pacted {

namespace {

// A day key: trimmed, at least ten characters of which the first ten split
// into three decimal integers with a month of 1-12 and a day of 1-31.
std::optional<QDate> readDay(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.size() < 10)
        return std::nullopt;
    const QStringView head = QStringView(trimmed).left(10);
    const auto pieces = head.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    qint64 parts[3];
    for (int i = 0; i < 3; ++i) {
        auto n = daykeys::parseDecimal(pieces[i]);
        if (!n)
            return std::nullopt;
        parts[i] = *n;
    }
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31)
        return std::nullopt;
    const QDate date = daykeys::rolledDate(parts[0], parts[1], parts[2]);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

TaskDueState TaskDueState::make(const std::optional<QString> &due, const QString &todayKey,
                                bool done)
{
    if (done)
        return none();
    const auto dueDate = readDay(due);
    const auto today = readDay(todayKey);
    if (!dueDate || !today)
        return none();
    const qint64 count = today->daysTo(*dueDate);
    if (count == 0)
        return TaskDueState::today();
    if (count == 1)
        return tomorrow();
    if (count >= 2)
        return later();
    return overdue(int(-count));
}

std::optional<QString> TaskDueState::label(const TaskDueState &state)
{
    switch (state.kind()) {
    case Kind::overdue:
        return QStringLiteral("Overdue \u00B7 %1d").arg(state.days());
    case Kind::today:
        return QStringLiteral("Today");
    case Kind::tomorrow:
        return QStringLiteral("Tomorrow");
    case Kind::later:
    case Kind::none:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace pacted
