#include "PactedKit/Sync/WriteListFilters.h"

#include <algorithm>

namespace pacted {

std::vector<PendingWrite> heldDeletions(const std::vector<PendingWrite> &pending)
{
    std::vector<PendingWrite> out;
    std::copy_if(pending.begin(), pending.end(), std::back_inserter(out),
                 [](const PendingWrite &w) { return w.op == WriteOp::taskDeleteHold; });
    return out;
}

std::vector<PendingWrite> writesWithIDs(const std::vector<PendingWrite> &pending, const QSet<QUuid> &ids)
{
    std::vector<PendingWrite> out;
    std::copy_if(pending.begin(), pending.end(), std::back_inserter(out),
                 [&ids](const PendingWrite &w) { return ids.contains(w.id); });
    return out;
}

void removeWrites(std::vector<PendingWrite> &pending, const QSet<QUuid> &ids)
{
    pending.erase(std::remove_if(pending.begin(), pending.end(), [&ids](const PendingWrite &w) { return ids.contains(w.id); }),
                  pending.end());
}

void removeRejected(std::vector<RejectedWrite> &rejected, const std::vector<QUuid> &ids)
{
    rejected.erase(std::remove_if(rejected.begin(), rejected.end(),
                                  [&ids](const RejectedWrite &r) {
                                      return std::find(ids.begin(), ids.end(), r.write.id) != ids.end();
                                  }),
                   rejected.end());
}

int deferredWriteCount(const std::vector<PendingWrite> &pending, const QSet<QString> &tables)
{
    if (tables.isEmpty())
        return 0;
    return int(std::count_if(pending.begin(), pending.end(), [&tables](const PendingWrite &w) {
        return w.op != WriteOp::taskDeleteHold && tables.contains(w.table);
    }));
}

} // namespace pacted
