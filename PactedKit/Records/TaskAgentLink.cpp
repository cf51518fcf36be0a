#include "PactedKit/Records/TaskAgentLink.h"

namespace pacted {

namespace {

auto linkTable()
{
    using L = TaskAgentLink;
    return std::make_tuple(field("id", &L::id, Rule::Required),
                           field("owner_user_id", &L::ownerUserId, Rule::Required),
                           field("organization_id", &L::organizationId, Rule::Optional),
                           field("task_id", &L::taskId, Rule::Required),
                           field("job_id", &L::jobId, Rule::Required),
                           field("link_kind", &L::linkKind, Rule::Required),
                           field("created_via", &L::createdVia, Rule::Required),
                           field("created_by_user_id", &L::createdByUserId, Rule::Required),
                           field("latest_job_run_id", &L::latestJobRunId, Rule::Optional),
                           field("latest_run_status", &L::latestRunStatus, Rule::Optional),
                           field("status_updated_at", &L::statusUpdatedAt, Rule::Optional),
                           field("unlinked_at", &L::unlinkedAt, Rule::Optional),
                           field("handover_state", &L::handoverState, Rule::Optional),
                           field("evidence_class", &L::evidenceClass, Rule::Optional),
                           field("last_refusal_rule", &L::lastRefusalRule, Rule::Optional),
                           field("ended_at", &L::endedAt, Rule::Optional),
                           field("ended_reason", &L::endedReason, Rule::Optional),
                           field("created_at", &L::createdAt, Rule::Required),
                           field("updated_at", &L::updatedAt, Rule::Required));
}

} // namespace

PACTED_DEFINE_RECORD_CODING(TaskAgentLink, linkTable)

} // namespace pacted
