#pragma once

#include <QtCore/QString>

#include <optional>

namespace pacted {

// The due chip of a task row: overdue by so many days, due today, tomorrow,
// later, or nothing. Both day keys are read as UTC calendar days, so the
// result depends only on the two keys, never on the device's zone.
class TaskDueState
{
public:
    enum class Kind { overdue, today, tomorrow, later, none };

    static TaskDueState overdue(int days) { return TaskDueState(Kind::overdue, days); }
    static TaskDueState today() { return TaskDueState(Kind::today); }
    static TaskDueState tomorrow() { return TaskDueState(Kind::tomorrow); }
    static TaskDueState later() { return TaskDueState(Kind::later); }
    static TaskDueState none() { return TaskDueState(Kind::none); }

    // Classifies a due day (optional text) against today's key; a done task,
    // or a key that does not read, gives `none`.
    static TaskDueState make(const std::optional<QString> &due, const QString &todayKey, bool done);
    // "Overdue · 3d", "Today", "Tomorrow", or nothing.
    static std::optional<QString> label(const TaskDueState &state);

    Kind kind() const { return m_kind; }
    // The overdue day count; 0 for every other case.
    int days() const { return m_days; }

    friend bool operator==(const TaskDueState &, const TaskDueState &) = default;

private:
    explicit TaskDueState(Kind kind, int days = 0) : m_kind(kind), m_days(days) {}
    Kind m_kind = Kind::none;
    int m_days = 0;
};

} // namespace pacted
