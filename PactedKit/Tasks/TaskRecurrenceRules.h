#pragma once

// What a task's recurrence rule means to the person: its summary texts, the
// first due day that fits a weekly rule, the row change that sets or clears
// a rule, and the entries of the repeat menu. Whole days run in the
// Gregorian calendar at UTC.

#include "PactedKit/Records/JSONValue.h"
#include "PactedKit/Records/RecurrenceRule.h"

namespace pacted {

// The row change for setting or clearing a task's rule: the update payload
// and the due day the same change gives the task (absent when left alone).
struct TaskRecurrenceWrite
{
    JSONObject payload;
    std::optional<QString> datedTo;
    bool operator==(const TaskRecurrenceWrite &) const = default;
};

// One entry of the repeat menu; no rule for "Never".
struct TaskRecurrenceChoice
{
    QString title;
    std::optional<TaskRecurrence> rule;
    // "never", or "weekly/2/[1, 3]".
    QString id() const;
    bool operator==(const TaskRecurrenceChoice &) const = default;
};

// One weekday toggle of the repeat menu; `rule` is the rule after flipping it,
// absent when flipping would leave no weekday.
struct TaskRecurrenceDayChoice
{
    int weekday = 1;
    QString title;
    bool isOn = false;
    std::optional<TaskRecurrence> rule;
    bool operator==(const TaskRecurrenceDayChoice &) const = default;
};

namespace TaskRecurrenceRules {

// Full and short English weekday names, ISO weekday 1 (Monday) to 7.
QString weekdayName(int isoWeekday);
QString shortWeekdayName(int isoWeekday);

// The rule's object for a row update: {"v": 1, "freq", "interval",
// "weekdays"?, "day"?}.
JSONValue payload(const TaskRecurrence &rule);
QString summary(const TaskRecurrence &rule);
QString repeatsLabel(const TaskRecurrence &rule);
std::optional<QString> nextDueDayKey(const TaskRecurrence &rule, const QString &dayKey);
std::optional<int> isoWeekday(const QString &dayKey);
TaskRecurrenceWrite write(const std::optional<TaskRecurrence> &rule,
                          const std::optional<QString> &currentDue, const QString &today);
// Same frequency, interval and weekdays; the day is ignored.
bool hasSameSchedule(const TaskRecurrence &rule, const std::optional<TaskRecurrence> &other);
std::vector<TaskRecurrenceChoice> choices(const std::optional<TaskRecurrence> &current,
                                          const std::optional<QString> &anchorDay,
                                          const QString &fallbackDay);
std::optional<TaskRecurrenceChoice> selectedChoice(const std::vector<TaskRecurrenceChoice> &choices,
                                                   const std::optional<TaskRecurrence> &current);
std::vector<TaskRecurrenceDayChoice> dayChoices(const std::optional<TaskRecurrence> &current,
                                                const std::optional<QString> &anchorDay,
                                                const QString &fallbackDay);

} // namespace TaskRecurrenceRules
} // namespace pacted
