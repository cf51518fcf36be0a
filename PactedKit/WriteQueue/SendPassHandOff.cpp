#include "PactedKit/WriteQueue/SendPassHandOff.h"

namespace pacted {

namespace {

QCoro::Task<void> runPass(std::shared_ptr<WriteTransport> transport, WritePlan plan, QSet<QString> deferredTables,
                          QSet<QUuid> heldWriteIDs, std::shared_ptr<SendPassHandOff> handOff)
{
    WriteTransport::Outcome outcome =
        co_await transport->sendPass(std::move(plan), std::move(deferredTables), std::move(heldWriteIDs));
    handOff->deliver(std::move(outcome));
}

} // namespace

std::shared_ptr<SendPassHandOff> SendPassHandOff::start(std::shared_ptr<WriteTransport> transport, WritePlan plan,
                                                        QSet<QString> deferredTables, QSet<QUuid> heldWriteIDs)
{
    auto handOff = std::make_shared<SendPassHandOff>();
    // Runs on its own: its frame ends when the pass does, whoever waits.
    runPass(std::move(transport), std::move(plan), std::move(deferredTables), std::move(heldWriteIDs), handOff);
    return handOff;
}

void SendPassHandOff::abandon()
{
    if (m_settled)
        return;
    settle();
}

void SendPassHandOff::deliver(WriteTransport::Outcome outcome)
{
    if (m_settled)
        return;
    m_outcome = std::move(outcome);
    settle();
}

void SendPassHandOff::settle()
{
    m_settled = true;
    if (const auto waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

} // namespace pacted
