#pragma once

// Whether a captured artifact's id already has a task, an event, a note or a claim of the
// signed-in person.

#include "PactedKit/Sync/TableRead.h"

namespace pacted {

struct CaptureArtifactPresence
{
    bool task = false;
    bool event = false;
    bool note = false;
    bool claim = false;
    bool isPresent() const { return task || event || note || claim; }
    bool operator==(const CaptureArtifactPresence &) const = default;
};

namespace CaptureArtifactClaimRepository {
inline const QString table = QStringLiteral("capture_artifact_claims");
QCoro::Task<ReadResult<bool>> exists(QUuid userID, QUuid claimID);
} // namespace CaptureArtifactClaimRepository

namespace CaptureArtifactRepository {
// The four checks run at once; the first failure in the order task, event, note, claim
// is the answer.
QCoro::Task<ReadResult<CaptureArtifactPresence>> presence(QUuid userID, QUuid artifactID);
} // namespace CaptureArtifactRepository

} // namespace pacted
