#include "tests/support/ScriptedWriteTransport.h"

#include <QCoro/QCoroFuture>

namespace pacted::test {

bool ScriptedWriteTransport::deliverAll(const WritePlan &groups, Outcome &outcome)
{
    for (const auto &[table, ops] : groups)
        for (const auto &op : ops)
            for (const auto &id : op.covers)
                outcome.completed.insert(id);
    return false;
}

QCoro::Task<bool> ScriptedWriteTransport::sendGroups(WritePlan groups, Outcome *outcome, QSet<QUuid> held)
{
    sends.push_back(groups);
    if (holdSends) {
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        m_gates.push_back(gate);
        co_await gate->future();
    }
    if (script)
        co_return script(groups, *outcome, held);
    co_return deliverAll(groups, *outcome);
}

void ScriptedWriteTransport::release()
{
    auto gates = std::move(m_gates);
    m_gates.clear();
    for (auto &gate : gates)
        gate->finish();
}

} // namespace pacted::test
