#pragma once

// "Not today": holding a task off the day's plan until a later day.

#include <QtCore/QString>

#include <optional>

namespace pacted {

struct TaskItem;

namespace TaskSnooze {
// True when the hold day is present, not empty and after today.
bool isHeld(const std::optional<QString> &holdDay, const QString &today);
bool isHeld(const TaskItem &task, const QString &today);
// Tomorrow for a first hold; a week from today when the task's current hold
// is at most six days old or still ahead.
std::optional<QString> nextHoldDay(const std::optional<QString> &currentHoldDay,
                                   const QString &today);
std::optional<QString> nextHoldDay(const TaskItem &task, const QString &today);
} // namespace TaskSnooze

} // namespace pacted
