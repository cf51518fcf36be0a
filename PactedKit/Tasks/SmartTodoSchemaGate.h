#pragma once

// Remembers, for the life of the process, whether the service's tasks table
// holds the source-note column that smart to-dos need. At most one probe
// runs at a time; a definite answer is cached, a transient failure is not.

#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pacted {

enum class SmartTodoSchemaProbeResult { ready, missing, transient };

class SmartTodoSchemaGate : public std::enable_shared_from_this<SmartTodoSchemaGate>
{
public:
    using Probe = std::function<QCoro::Task<SmartTodoSchemaProbeResult>()>;

    // Posted by the store once the column is known to exist.
    static inline const QString schemaReadyNotification = QStringLiteral("pacted.smartTodo.schemaReady");

    static SmartTodoSchemaGate &shared();
    // A gate of its own, for tests.
    static std::shared_ptr<SmartTodoSchemaGate> make();

    std::optional<bool> cachedReady() const;
    // Starts a probe unless an answer is cached or a probe is running;
    // returns at once. `onReady` runs after a `ready` result, off the lock.
    void probeIfNeeded(Probe probe, std::function<void()> onReady = {});
    void invalidate();
    void record(bool ready);
    bool isProbing() const;

    // How the store reads a failed probe: the column's name or PostgreSQL's
    // undefined-column code means missing; anything else is transient.
    static SmartTodoSchemaProbeResult classifyFailure(const QString &errorDescription);

private:
    SmartTodoSchemaGate() = default;
    static QCoro::Task<void> run(std::weak_ptr<SmartTodoSchemaGate> gate, Probe probe,
                                 std::function<void()> onReady);

    mutable std::mutex m_mutex;
    std::optional<bool> m_cached;
    bool m_probeInFlight = false;
};

} // namespace pacted
