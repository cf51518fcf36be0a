#pragma once

// The live send of the write transport: one planned write becomes requests to the
// service's tables or procedures on the shared client.

#include "PactedKit/Sync/WriteSendError.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pacted {

// Whether the service's notes take a parent link. The note library fills the verdict
// once it has probed the service; until then every link counts as available.
enum class NoteHierarchyVerdict { available, missing, unknown };
struct NoteHierarchyCapability
{
    static std::function<QCoro::Task<NoteHierarchyVerdict>()> currentVerdict;
};

// True in a test process, unless PACTED_TEST_ALLOW_LIVE_WRITES is exactly "1".
bool liveWritesFenced();

// Sends one planned operation; an empty answer means the service accepted it.
QCoro::Task<WriteSendResult> liveSend(PlannedOp op);

// The payload to send: absent becomes empty, server-managed note columns go, weight
// log sources become "healthkit" or "manual".
nlohmann::json normalizedPayload(const std::optional<nlohmann::json> &payload, const QString &table);

// One note row; a unique-violation refusal is settled against the stored row.
QCoro::Task<WriteSendResult> noteInsert(nlohmann::json row, std::optional<QDateTime> receiptTime);
// One cloud-AI consent mutation row; a unique-violation refusal counts as accepted when
// the stored row records the same, processed mutation.
QCoro::Task<WriteSendResult> consentInsert(nlohmann::json row, PendingWrite write);

// Whole seconds since 1970 and the nine-digit fraction of a "requested_at" text, or none.
std::optional<QString> requestedAtMomentKey(const QString &text);
// The row to insert and the stored row record the same, processed consent mutation.
bool recordsSameConsentMutation(const nlohmann::json &row, const nlohmann::json &stored);

} // namespace pacted
