#pragma once

// Every activation of the app refreshes the account's calendars, data and remote
// configuration, in that order, except the first activation within 20 seconds of
// launch, which the launch path already covers.

#include <QtCore/QDateTime>

#include <functional>

namespace pacted {

struct MacLaunchActivationGate {
    QDateTime launchedAt;
    bool hasActivated = false;

    static constexpr qint64 graceMs = 20000;

    // Marks the activation; true when it should refresh.
    bool admit(const QDateTime &now)
    {
        const qint64 elapsed = launchedAt.msecsTo(now);
        const bool first = !hasActivated && elapsed >= 0;
        hasActivated = true;
        return !first || elapsed >= graceMs;
    }
};

class MacActivationRefreshLifecycle {
public:
    using Step = std::function<void()>;

    MacActivationRefreshLifecycle(std::function<QDateTime()> now, Step calendars, Step data, Step configuration,
                                  Step didHandle = {});

    void handleActivation();
    const MacLaunchActivationGate &gate() const { return m_gate; }

private:
    std::function<QDateTime()> m_now;
    Step m_calendars;
    Step m_data;
    Step m_configuration;
    Step m_didHandle;
    MacLaunchActivationGate m_gate;
};

} // namespace pacted
