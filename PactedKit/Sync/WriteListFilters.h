#pragma once

// Picking writes out of the queue's lists by kind or id, and removing them in place.

#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QtCore/QSet>

#include <vector>

namespace pacted {

// The held task deletions, in queue order.
std::vector<PendingWrite> heldDeletions(const std::vector<PendingWrite> &pending);
// The writes whose id is in `ids`, in queue order.
std::vector<PendingWrite> writesWithIDs(const std::vector<PendingWrite> &pending, const QSet<QUuid> &ids);
// Removes the writes whose id is in `ids`; the rest keep their order.
void removeWrites(std::vector<PendingWrite> &pending, const QSet<QUuid> &ids);
// Removes the refused writes whose write id is in `ids`; the rest keep their order.
void removeRejected(std::vector<RejectedWrite> &rejected, const std::vector<QUuid> &ids);

// The writes waiting for the schema: not held deletions, table in `tables`.
int deferredWriteCount(const std::vector<PendingWrite> &pending, const QSet<QString> &tables);

} // namespace pacted
