#include "PactedKit/Records/Task.h"

#include "PactedKit/Records/DocContentHash.h"

namespace pacted {

namespace {

const auto &promotionFields()
{
    using T = WorkplaceTaskPromotion;
    static const auto table = std::tuple{
        field("organization_id", &T::organizationId, Rule::Required),
        field("todo_id", &T::todoId, Rule::Required),
        field("promoted_at", &T::promotedAt, Rule::Required),
    };
    return table;
}

bool assignmentAuthored(const TaskItem &task)
{
    return task.assigneeIsAuthored;
}

const auto &taskFields()
{
    using T = TaskItem;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("title", &T::title, Rule::Required),
        field("area", &T::area, Rule::Optional),
        field("priority", &T::priority, Rule::Required),
        field("due", &T::due, Rule::Optional),
        field("due_at", &T::dueAt, Rule::Optional),
        field("est_minutes", &T::estMinutes, Rule::Optional),
        field("done", &T::done, Rule::Required),
        field("why", &T::why, Rule::Optional),
        field("source", &T::source, Rule::Required),
        field("source_note_id", &T::sourceNoteId, Rule::Optional),
        field("labels", &T::labels, Rule::Optional),
        field("description", &T::taskDescription, Rule::Optional),
        field("description_content", &T::taskDescriptionContent, Rule::Tolerant),
        field("goal_id", &T::goalId, Rule::Optional),
        field("enriched_at", &T::enrichedAt, Rule::Optional),
        field("enrichment_suggestion", &T::enrichmentSuggestion, Rule::Tolerant),
        field("remind_at", &T::remindAt, Rule::Optional),
        field("plan_snooze_until", &T::planSnoozeUntil, Rule::Optional),
        field("workplace_promotion", &T::workplacePromotion, Rule::Optional),
        field("created_at", &T::createdAt, Rule::Optional),
        field("assignee_kind", &T::assigneeKind, Rule::Optional, &assignmentAuthored),
        field("assignee_id", &T::assigneeId, Rule::Optional, &assignmentAuthored),
        field("assignee_name", &T::assigneeName, Rule::Optional, &assignmentAuthored),
        field("assigned_at", &T::assignedAt, Rule::Optional),
        localField(&T::assigneeIsAuthored),
        field("created_by_kind", &T::createdByKind, Rule::Optional),
        field("created_by_id", &T::createdById, Rule::Optional),
        field("created_by_role", &T::createdByRole, Rule::Optional),
        field("completed_by_kind", &T::completedByKind, Rule::Optional),
        field("completed_at", &T::completedAt, Rule::Optional),
        field("completed_day", &T::completedDay, Rule::Optional),
        field("completed_via", &T::completedVia, Rule::Optional),
        field("completed_by_label", &T::completedByLabel, Rule::Optional),
        field("completion_accepted_at", &T::completionAcceptedAt, Rule::Optional),
        field("recurrence", &T::recurrence, Rule::Tolerant),
        field("recurrence_parent_id", &T::recurrenceParentId, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(WorkplaceTaskPromotion, promotionFields)
PACTED_DEFINE_RECORD_CODING(TaskItem, taskFields)

bool TaskItem::isUndatedNormalPriority() const
{
    const bool fromNote = source == QLatin1String("note") || sourceNoteId.has_value();
    const bool undated = (!due || due->isEmpty()) && (!dueAt || dueAt->isEmpty());
    const bool urgent = priority == QLatin1String("high") || priority == QLatin1String("critical");
    return fromNote && undated && !urgent;
}

std::optional<TaskAssignee> TaskItem::assignee() const
{
    if (!assigneeKind || *assigneeKind == QLatin1String("self"))
        return TaskAssignee::self();
    if (*assigneeKind == QLatin1String("agent")) {
        if (!assigneeId)
            return std::nullopt;
        return TaskAssignee::agent(*assigneeId, assigneeName);
    }
    if (*assigneeKind == QLatin1String("connection")) {
        if (!assigneeId)
            return std::nullopt;
        return TaskAssignee::connection(*assigneeId, assigneeName);
    }
    return std::nullopt;
}

void TaskItem::setAssignee(const std::optional<TaskAssignee> &value)
{
    assigneeIsAuthored.m_value = true;
    if (!value || value->kind == TaskAssignee::Kind::self) {
        assigneeKind.reset();
        assigneeId.reset();
        assigneeName.reset();
        return;
    }
    assigneeKind = value->kind == TaskAssignee::Kind::agent ? QStringLiteral("agent")
                                                            : QStringLiteral("connection");
    assigneeId = value->id;
    assigneeName = value->name;
}

} // namespace pacted
