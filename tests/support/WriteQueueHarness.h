#pragma once

#include "PactedKit/Support/Clock.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "Platform/Reachability/Reachability.h"
#include "tests/support/ScriptedWriteTransport.h"
#include "tests/support/TempHome.h"

#include <memory>
#include <optional>

namespace pacted::test {

// The usual surroundings of a write queue under test: a temporary home, a manual clock,
// a scripted transport, a reachability monitor the test drives, and one user id. A
// Qt Test class derives from it and calls setUpQueue() from init() and tearDownQueue()
// from cleanup().
class WriteQueueHarness
{
protected:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ManualClock> m_clock;
    std::shared_ptr<ScriptedWriteTransport> m_transport;
    std::unique_ptr<WriteQueue> m_queue;
    std::unique_ptr<Reachability> m_reachability;
    QUuid m_user;

    void setUpQueue();
    void tearDownQueue();
    // A fresh queue and transport on the same home and clock.
    void makeQueue(std::optional<WriteJournal::TestHooks> hooks = {});
    // Ends the queue, then lets every send its transport still holds answer.
    void retireQueue();
    // Runs queued main-thread work and journal work until both are quiet.
    static void pump();
    // Binds the queue to m_user, as the store does at sign-in.
    void bind();

    // A transport script that refuses every planned write for good with `reason`.
    static ScriptedWriteTransport::Script droppingAll(QString reason);
};

} // namespace pacted::test
