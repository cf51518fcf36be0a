#include "PactedKit/Records/TaskAsk.h"

namespace pacted {

namespace {

auto askTable()
{
    using A = TaskAsk;
    return std::make_tuple(field("id", &A::id, Rule::Required),
                           field("owner_user_id", &A::ownerUserId, Rule::Required),
                           field("organization_id", &A::organizationId, Rule::Optional),
                           field("task_id", &A::taskId, Rule::Required),
                           field("asked_by_kind", &A::askedByKind, Rule::Required),
                           field("asked_by_id", &A::askedById, Rule::Required),
                           field("asked_by_name", &A::askedByName, Rule::Required),
                           field("job_run_id", &A::jobRunId, Rule::Optional),
                           field("schema", &A::schema, Rule::Required),
                           field("ask", &A::ask, Rule::Required),
                           field("done_looks_like", &A::doneLooksLike, Rule::Required),
                           field("est_minutes", &A::estMinutes, Rule::Optional),
                           field("needed_by", &A::neededBy, Rule::Optional),
                           field("placement_granted", &A::placementGranted, Rule::Required),
                           field("resource_note_ids", &A::resourceNoteIds, Rule::Required),
                           field("resource_urls", &A::resourceUrls, Rule::Required),
                           field("state", &A::state, Rule::Required),
                           field("sent_back_reason", &A::sentBackReason, Rule::Optional),
                           field("withdrawn_reason", &A::withdrawnReason, Rule::Optional),
                           field("reask_count", &A::reaskCount, Rule::Required),
                           field("idempotency_key", &A::idempotencyKey, Rule::Required),
                           field("created_at", &A::createdAt, Rule::Required),
                           field("updated_at", &A::updatedAt, Rule::Required),
                           field("closed_at", &A::closedAt, Rule::Optional));
}

} // namespace

PACTED_DEFINE_RECORD_CODING(TaskAsk, askTable)

} // namespace pacted
