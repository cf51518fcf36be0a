#pragma once

#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Records/RecurrenceRule.h"
#include "PactedKit/Records/TaskAssignee.h"
#include "PactedKit/Records/TaskEnrichmentSuggestion.h"

namespace pacted {

// The task was promoted into a workplace (organization) to-do.
struct WorkplaceTaskPromotion
{
    QUuid organizationId;
    QUuid todoId;
    QString promotedAt;

    PACTED_RECORD_CODING(WorkplaceTaskPromotion)
};
PACTED_RECORD_HASH(WorkplaceTaskPromotion)

// Whether a task's assignment was set on this value through
// `TaskItem::setAssignee`. Readable by anyone, set only by the task itself.
class AssignmentAuthored
{
public:
    constexpr operator bool() const { return m_value; }
    bool operator==(const AssignmentAuthored &) const = default;

private:
    friend struct TaskItem;
    bool m_value = false;
};

inline size_t qHash(AssignmentAuthored value, size_t seed = 0) noexcept
{
    return QtPrivate::QHashCombine()(seed, bool(value));
}

// One row of the service's "tasks" table. Six keys are required; the nested
// description document, enrichment suggestion and recurrence are read
// tolerantly; the assignment keys are written as explicit nulls once the
// assignment was set locally, so a row write clears them on the service.
struct TaskItem
{
    QUuid id;
    QUuid userId;
    QString title;
    std::optional<QString> area;
    QString priority;
    std::optional<QString> due;
    std::optional<QString> dueAt;
    std::optional<qint64> estMinutes;
    bool done = false;
    std::optional<QString> why;
    QString source;
    std::optional<QUuid> sourceNoteId;
    std::optional<QStringList> labels;
    std::optional<QString> taskDescription;
    std::optional<PactedDocContent> taskDescriptionContent;
    std::optional<QUuid> goalId;
    std::optional<QString> enrichedAt;
    std::optional<TaskEnrichmentSuggestion> enrichmentSuggestion;
    std::optional<QString> remindAt;
    std::optional<QString> planSnoozeUntil;
    std::optional<WorkplaceTaskPromotion> workplacePromotion;
    std::optional<QString> createdAt;
    std::optional<QString> assigneeKind;
    std::optional<QUuid> assigneeId;
    std::optional<QString> assigneeName;
    std::optional<QString> assignedAt;
    AssignmentAuthored assigneeIsAuthored; // local only, never coded
    std::optional<QString> createdByKind;
    std::optional<QUuid> createdById;
    std::optional<QString> createdByRole;
    std::optional<QString> completedByKind;
    std::optional<QString> completedAt;
    std::optional<QString> completedDay;
    std::optional<QString> completedVia;
    std::optional<QString> completedByLabel;
    std::optional<QString> completionAcceptedAt;
    std::optional<TaskRecurrence> recurrence;
    std::optional<QUuid> recurrenceParentId;

    // A loose to-do captured from a note: source "note" or a source note id,
    // no due day or time, and a priority other than "high" and "critical".
    bool isUndatedNormalPriority() const;

    // The assignment read from the three assignment columns: absent kind or
    // "self" is self; "agent"/"connection" need an id; anything else is absent.
    std::optional<TaskAssignee> assignee() const;
    // Sets the three columns and marks the assignment as authored.
    void setAssignee(const std::optional<TaskAssignee> &assignee);

    PACTED_RECORD_CODING(TaskItem)
};
PACTED_RECORD_HASH(TaskItem)

} // namespace pacted
