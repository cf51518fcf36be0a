#include "PactedKit/Tasks/TaskSnooze.h"

#include "PactedKit/Records/Task.h"
#include "PactedKit/Calendar/DayKeys.h"

namespace pacted::TaskSnooze {

bool isHeld(const std::optional<QString> &holdDay, const QString &today)
{
    return holdDay && !holdDay->isEmpty() && *holdDay != today && daykeys::before(today, *holdDay);
}

bool isHeld(const TaskItem &task, const QString &today)
{
    return isHeld(task.planSnoozeUntil, today);
}

std::optional<QString> nextHoldDay(const std::optional<QString> &currentHoldDay,
                                   const QString &today)
{
    const auto day = daykeys::parseStrict(today);
    if (!day)
        return std::nullopt;
    const QString weekFloor = daykeys::format(day->addDays(-6));
    if (weekFloor.isEmpty())
        return std::nullopt;
    const bool recent = currentHoldDay && !currentHoldDay->isEmpty()
                        && !daykeys::before(*currentHoldDay, weekFloor);
    const QString next = daykeys::format(day->addDays(recent ? 7 : 1));
    if (next.isEmpty())
        return std::nullopt;
    return next;
}

std::optional<QString> nextHoldDay(const TaskItem &task, const QString &today)
{
    return nextHoldDay(task.planSnoozeUntil, today);
}

} // namespace pacted::TaskSnooze
