#pragma once

#include "PactedKit/WriteQueue/WriteTransport.h"

#include <QtCore/QPromise>

#include <functional>
#include <memory>
#include <vector>

namespace pacted::test {

// A write transport whose answers a test writes: every sendGroups call is recorded, then
// `script` fills the outcome (by default every planned write is delivered). With
// `holdSends` set, each send waits until release() so a test can change the queue while
// a pass is in flight.
class ScriptedWriteTransport : public WriteTransport
{
public:
    using Script = std::function<bool(const WritePlan &groups, Outcome &outcome, const QSet<QUuid> &held)>;

    QCoro::Task<bool> sendGroups(WritePlan groups, Outcome *outcome, QSet<QUuid> heldWriteIDs) override;

    // Delivers every covered id of every operation; returns false (tasks did not fail).
    static bool deliverAll(const WritePlan &groups, Outcome &outcome);

    Script script;
    std::vector<WritePlan> sends; // every call, in order
    bool holdSends = false;
    int waiting() const { return int(m_gates.size()); }
    void release(); // lets every waiting send go on

private:
    std::vector<std::shared_ptr<QPromise<void>>> m_gates;
};

} // namespace pacted::test
