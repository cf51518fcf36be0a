#pragma once

#include "PactedKit/Records/Task.h"

#include <QtCore/QSet>
#include <QtCore/QTimeZone>

namespace pacted::TopThreeStanding {

enum class Signal { due, critical, goal, why, reminder };

// The why the person wrote on a manual task (trimmed); never an agent's.
std::optional<QString> authoredWhy(const TaskItem &task);

// The reminder falls on the today key or earlier, read in `zone`.
bool remindsByToday(const TaskItem &task, const QString &todayKey, const QTimeZone &zone);

// The first standing signal of the task for the day, if any.
std::optional<Signal> signal(const TaskItem &task, const QString &todayKey,
                             const QSet<QUuid> &resolvableGoalIDs, const QTimeZone &zone);

inline bool has(const TaskItem &task, const QString &todayKey, const QSet<QUuid> &resolvableGoalIDs,
                const QTimeZone &zone)
{
    return signal(task, todayKey, resolvableGoalIDs, zone).has_value();
}

} // namespace pacted::TopThreeStanding
