#pragma once

// One send pass, run apart from the flush that waits for it, so that the flush can end
// with its queue while the pass is still out.
//
// A flush awaits its pass through the hand-off. When the queue ends first it abandons
// the hand-off: the flush resumes at once (inside the queue's destructor) with no
// outcome and returns without touching the queue, so no flush frame outlives its
// queue. The pass itself keeps its transport alive and ends when the transport
// answers (the live transport's requests end by answer or time-out); its outcome is
// then dropped.
//
//   auto pass = SendPassHandOff::start(transport, plan, deferred, held);
//   std::optional<WriteTransport::Outcome> outcome = co_await *pass;
//   if (!outcome) co_return; // the queue went away

#include "PactedKit/WriteQueue/WriteTransport.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace pacted {

class SendPassHandOff
{
public:
    static std::shared_ptr<SendPassHandOff> start(std::shared_ptr<WriteTransport> transport, WritePlan plan,
                                                  QSet<QString> deferredTables, QSet<QUuid> heldWriteIDs);

    // The waiting flush resumes now with no outcome; a later outcome is dropped.
    void abandon();
    // Called by the pass with its outcome.
    void deliver(WriteTransport::Outcome outcome);

    bool isSettled() const { return m_settled; }

    struct Awaiter
    {
        SendPassHandOff &handOff;
        bool await_ready() const noexcept { return handOff.m_settled; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { handOff.m_waiter = waiter; }
        std::optional<WriteTransport::Outcome> await_resume() { return std::move(handOff.m_outcome); }
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

private:
    void settle();

    std::optional<WriteTransport::Outcome> m_outcome;
    bool m_settled = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace pacted
