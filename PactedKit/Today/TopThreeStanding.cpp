#include "PactedKit/Today/TopThreeStanding.h"

#include "PactedKit/Calendar/DayKeys.h"

namespace pacted::TopThreeStanding {

std::optional<QString> authoredWhy(const TaskItem &task)
{
    if (task.createdByRole == QStringLiteral("agent") || task.source != QLatin1String("manual") || !task.why)
        return std::nullopt;
    const QString why = task.why->trimmed();
    if (why.isEmpty())
        return std::nullopt;
    return why;
}

bool remindsByToday(const TaskItem &task, const QString &todayKey, const QTimeZone &zone)
{
    if (!task.remindAt)
        return false;
    const auto moment = daykeys::parseTimestamp(*task.remindAt);
    if (!moment)
        return false;
    const QString key = daykeys::format(daykeys::dayIn(*moment, zone));
    return key <= todayKey;
}

std::optional<Signal> signal(const TaskItem &task, const QString &todayKey,
                             const QSet<QUuid> &resolvableGoalIDs, const QTimeZone &zone)
{
    if (task.isUndatedNormalPriority())
        return std::nullopt;
    if (task.due && !task.due->isEmpty() && *task.due <= todayKey)
        return Signal::due;
    if (task.priority == QLatin1String("critical"))
        return Signal::critical;
    if (task.goalId && resolvableGoalIDs.contains(*task.goalId))
        return Signal::goal;
    if (authoredWhy(task))
        return Signal::why;
    if (remindsByToday(task, todayKey, zone))
        return Signal::reminder;
    return std::nullopt;
}

} // namespace pacted::TopThreeStanding
