#include "Pacted/Store/SystemWakeWatcher.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

namespace pacted {

SystemWakeWatcher::SystemWakeWatcher(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return;
    const QString service = QStringLiteral("org.freedesktop.login1");
    if (!bus.interface()->isServiceRegistered(service).value())
        return;
    m_watching = bus.connect(service, QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                             SLOT(prepareForSleep(bool)));
}

void SystemWakeWatcher::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit woke();
}

} // namespace pacted
