#pragma once

#include "PactedKit/Support/Json.h"

namespace pacted {

enum class TaskAgentLinkKind { assigned, suggested, authored };

template <>
struct WireNames<TaskAgentLinkKind>
{
    static constexpr std::pair<TaskAgentLinkKind, const char *> names[] = {
        {TaskAgentLinkKind::assigned, "assigned"},
        {TaskAgentLinkKind::suggested, "suggested"},
        {TaskAgentLinkKind::authored, "authored"}};
};

// One row of the service's "task_agent_links" table: a task tied to an agent
// job, with the job's latest run as last reported. Status, handover,
// evidence and reason fields are the service's free texts.
struct TaskAgentLink
{
    QUuid id;
    QUuid ownerUserId;
    std::optional<QUuid> organizationId;
    QUuid taskId;
    QUuid jobId;
    TaskAgentLinkKind linkKind = TaskAgentLinkKind::assigned;
    QString createdVia;
    QUuid createdByUserId;
    std::optional<QUuid> latestJobRunId;
    std::optional<QString> latestRunStatus;
    std::optional<QString> statusUpdatedAt;
    std::optional<QString> unlinkedAt;
    std::optional<QString> handoverState;
    std::optional<QString> evidenceClass;
    std::optional<QString> lastRefusalRule;
    std::optional<QString> endedAt;
    std::optional<QString> endedReason;
    QString createdAt;
    QString updatedAt;

    // A connected app's name made safe to show: unsafe scalars stripped,
    // trimmed, never posing as the person or the product's agents.
    static QString agentDisplayName(const QString &rawName);

    PACTED_RECORD_CODING(TaskAgentLink)
};
PACTED_RECORD_HASH(TaskAgentLink)

} // namespace pacted
