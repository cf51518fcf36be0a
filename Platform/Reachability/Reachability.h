#pragma once

#include <QtCore/QObject>

namespace pacted {

// Whether the machine has a usable network path. The shared instance follows
// the system's network information (QNetworkInformation) from its creation and
// starts online; with no backend available it stays online. Other instances
// keep a fixed state until code sets it. `isOnline` changes only on the GUI
// thread and notifies only when the value changes.
class Reachability : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline WRITE setOnline NOTIFY isOnlineChanged)
public:
    enum class PathStatus { satisfied, unsatisfied, requiresConnection };

    explicit Reachability(bool monitoring = false, bool isOnline = true, QObject *parent = nullptr);
    static Reachability &shared();

    bool isOnline() const { return m_isOnline; }
    void setOnline(bool online);
    bool isMonitoring() const { return m_monitoring; }

    // One reported path: online exactly when it is satisfied.
    void applyPathUpdate(PathStatus status);

signals:
    void isOnlineChanged();

private:
    bool m_isOnline = true;
    bool m_monitoring = false;
};

} // namespace pacted
