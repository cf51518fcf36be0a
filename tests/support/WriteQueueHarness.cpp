#include "tests/support/WriteQueueHarness.h"

#include <QtCore/QCoreApplication>

namespace pacted::test {

void WriteQueueHarness::setUpQueue()
{
    m_home = std::make_unique<TempHome>();
    m_clock = std::make_unique<ManualClock>();
    m_user = QUuid::createUuid();
    makeQueue();
}

void WriteQueueHarness::tearDownQueue()
{
    pump();
    retireQueue();
    m_reachability.reset();
    m_transport.reset();
    m_clock.reset();
    m_home.reset();
}

void WriteQueueHarness::retireQueue()
{
    m_queue.reset();
    // Sends the test still holds answer now, so the passes of the flushes the queue
    // abandoned end too.
    if (m_transport) {
        m_transport->holdSends = false;
        m_transport->release();
        pump();
    }
}

void WriteQueueHarness::makeQueue(std::optional<WriteJournal::TestHooks> hooks)
{
    retireQueue();
    m_transport = std::make_shared<ScriptedWriteTransport>();
    m_queue = std::make_unique<WriteQueue>(m_transport, *m_clock, m_home->path(), std::move(hooks));
    m_reachability = std::make_unique<Reachability>(false, true);
    m_queue->setReachability(m_reachability.get());
}

void WriteQueueHarness::pump()
{
    for (int i = 0; i < 20; ++i) {
        WriteJournal::queue().waitForIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    WriteJournal::queue().waitForIdle();
}

void WriteQueueHarness::bind()
{
    m_queue->restoreFromJournal(m_user);
    pump();
}

ScriptedWriteTransport::Script WriteQueueHarness::droppingAll(QString reason)
{
    return [reason](const WritePlan &groups, WriteTransport::Outcome &o, const QSet<QUuid> &) {
        for (const auto &[table, ops] : groups)
            for (const auto &op : ops)
                for (const auto &id : op.covers)
                    o.dropped[id] = reason;
        return false;
    };
}

} // namespace pacted::test
