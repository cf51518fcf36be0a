#include "PactedKit/Tasks/SmartTodoSchemaGate.h"

namespace pacted {

SmartTodoSchemaGate &SmartTodoSchemaGate::shared()
{
    static const std::shared_ptr<SmartTodoSchemaGate> gate = make();
    return *gate;
}

std::shared_ptr<SmartTodoSchemaGate> SmartTodoSchemaGate::make()
{
    return std::shared_ptr<SmartTodoSchemaGate>(new SmartTodoSchemaGate());
}

std::optional<bool> SmartTodoSchemaGate::cachedReady() const
{
    std::lock_guard lock(m_mutex);
    return m_cached;
}

bool SmartTodoSchemaGate::isProbing() const
{
    std::lock_guard lock(m_mutex);
    return m_probeInFlight;
}

void SmartTodoSchemaGate::probeIfNeeded(Probe probe, std::function<void()> onReady)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cached || m_probeInFlight)
            return;
        m_probeInFlight = true;
    }
    // Runs detached; the task keeps only a weak reference to the gate.
    run(weak_from_this(), std::move(probe), std::move(onReady));
}

QCoro::Task<void> SmartTodoSchemaGate::run(std::weak_ptr<SmartTodoSchemaGate> weakGate, Probe probe,
                                           std::function<void()> onReady)
{
    const SmartTodoSchemaProbeResult result = co_await probe();
    auto gate = weakGate.lock();
    if (!gate)
        co_return;
    {
        std::lock_guard lock(gate->m_mutex);
        gate->m_probeInFlight = false;
        if (result == SmartTodoSchemaProbeResult::ready)
            gate->m_cached = true;
        else if (result == SmartTodoSchemaProbeResult::missing)
            gate->m_cached = false;
    }
    if (result == SmartTodoSchemaProbeResult::ready && onReady)
        onReady();
}

void SmartTodoSchemaGate::invalidate()
{
    std::lock_guard lock(m_mutex);
    m_cached.reset();
}

void SmartTodoSchemaGate::record(bool ready)
{
    std::lock_guard lock(m_mutex);
    m_cached = ready;
    m_probeInFlight = false;
}

SmartTodoSchemaProbeResult SmartTodoSchemaGate::classifyFailure(const QString &errorDescription)
{
    const QString lowered = errorDescription.toLower();
    if (lowered.contains(QLatin1String("source_note_id")) || lowered.contains(QLatin1String("42703")))
        return SmartTodoSchemaProbeResult::missing;
    return SmartTodoSchemaProbeResult::transient;
}

} // namespace pacted
