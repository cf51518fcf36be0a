#include "Platform/Notifications/FreedesktopNotificationPresenter.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusServiceWatcher>

namespace pacted {

namespace {

Q_LOGGING_CATEGORY(lcNotifications, "app.pacted.platform.notifications")

QDBusMessage serverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(FreedesktopNotificationPresenter::serviceName,
                                          FreedesktopNotificationPresenter::objectPath,
                                          FreedesktopNotificationPresenter::interfaceName, method);
}

uchar urgencyByte(SystemNotification::Urgency urgency)
{
    switch (urgency) {
    case SystemNotification::Urgency::low:
        return 0;
    case SystemNotification::Urgency::normal:
        return 1;
    case SystemNotification::Urgency::critical:
        return 2;
    }
    return 1;
}

} // namespace

FreedesktopNotificationPresenter::FreedesktopNotificationPresenter(const QDBusConnection &connection,
                                                                   FreedesktopNotificationOptions options,
                                                                   QObject *parent)
    : SystemNotificationPresenter(parent), m_connection(connection), m_options(std::move(options))
{
    if (!m_connection.isConnected()) {
        qCInfo(lcNotifications) << "no session bus; desktop notifications are unavailable";
        return;
    }
    m_watcher = new QDBusServiceWatcher(serviceName, m_connection,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &FreedesktopNotificationPresenter::onOwnerChanged);
    m_connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"),
                         this, SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"),
                         this, SLOT(onNotificationClosed(uint, uint)));

    // Both questions go to the bus itself, which answers at once.
    if (QDBusConnectionInterface *bus = m_connection.interface()) {
        const QDBusReply<bool> registered = bus->isServiceRegistered(serviceName);
        m_registered = registered.isValid() && registered.value();
        const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
        m_activatable = activatable.isValid() && activatable.value().contains(serviceName);
    }
    if (m_registered)
        readCapabilities();
}

FreedesktopNotificationPresenter::FreedesktopNotificationPresenter(QObject *parent)
    : FreedesktopNotificationPresenter(QDBusConnection::sessionBus(), {}, parent)
{
}

FreedesktopNotificationPresenter::~FreedesktopNotificationPresenter()
{
    if (m_connection.isConnected()) {
        m_connection.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"),
                                this, SLOT(onActionInvoked(uint, QString)));
        m_connection.disconnect(serviceName, objectPath, interfaceName,
                                QStringLiteral("NotificationClosed"), this,
                                SLOT(onNotificationClosed(uint, uint)));
    }
}

bool FreedesktopNotificationPresenter::isAvailable() const
{
    return m_connection.isConnected() && (m_registered || m_activatable);
}

QString FreedesktopNotificationPresenter::escapeMarkup(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

std::optional<quint32> FreedesktopNotificationPresenter::show(const SystemNotification &notification)
{
    if (!isAvailable())
        return std::nullopt;
    const quint32 handle = m_nextHandle++;
    if (m_nextHandle == 0)
        m_nextHandle = 1;
    m_entries[handle].notification = notification;
    if (m_capabilities) {
        send(handle);
    } else {
        m_waitingForCapabilities.push_back(handle);
        readCapabilities();
    }
    return handle;
}

void FreedesktopNotificationPresenter::close(quint32 handle)
{
    const auto it = m_entries.find(handle);
    if (it == m_entries.end())
        return;
    Entry &entry = it->second;
    if (!entry.sent) {
        std::erase(m_waitingForCapabilities, handle);
        m_entries.erase(it);
        return;
    }
    if (!entry.serverId) {
        // Notify has not answered yet; the id it brings is closed then.
        entry.closeRequested = true;
        return;
    }
    const quint32 serverId = *entry.serverId;
    m_handleByServerId.remove(serverId);
    m_entries.erase(it);
    closeOnServer(serverId);
}

void FreedesktopNotificationPresenter::readCapabilities()
{
    if (m_capabilitiesInFlight || m_capabilities)
        return;
    m_capabilitiesInFlight = true;
    const quint64 epoch = m_epoch;
    auto *watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(serverCall(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, epoch] {
        watcher->deleteLater();
        if (epoch != m_epoch)
            return;
        m_capabilitiesInFlight = false;
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            // A server that cannot tell gets plain text without actions' promise.
            qCWarning(lcNotifications) << "GetCapabilities failed:" << reply.error().name();
            m_capabilities = QStringList();
        } else {
            m_capabilities = reply.value();
        }
        const std::vector<quint32> waiting = std::exchange(m_waitingForCapabilities, {});
        for (const quint32 handle : waiting)
            send(handle);
    });
}

void FreedesktopNotificationPresenter::send(quint32 handle)
{
    const auto it = m_entries.find(handle);
    if (it == m_entries.end() || it->second.sent)
        return;
    Entry &entry = it->second;
    entry.sent = true;
    const SystemNotification &n = entry.notification;

    QStringList actions;
    for (const auto &action : n.actions)
        actions << action.key << action.label;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(urgencyByte(n.urgency)));
    if (n.sound == SystemNotification::Sound::silent)
        hints.insert(QStringLiteral("suppress-sound"), true);
    if (!n.category.isEmpty())
        hints.insert(QStringLiteral("category"), n.category);
    if (!m_options.desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_options.desktopEntry);
    const bool markup = m_capabilities && m_capabilities->contains(QStringLiteral("body-markup"));

    QDBusMessage call = serverCall(QStringLiteral("Notify"));
    call << m_options.appName << quint32(0) << m_options.appIcon << n.summary
         << (markup ? escapeMarkup(n.body) : n.body) << actions << hints
         << qint32(m_options.expireTimeoutMs);

    const quint64 epoch = m_epoch;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, epoch, handle] {
        watcher->deleteLater();
        const QDBusPendingReply<quint32> reply = *watcher;
        if (reply.isError()) {
            qCWarning(lcNotifications) << "Notify failed:" << reply.error().name();
            if (epoch == m_epoch && m_entries.erase(handle))
                emit closed(handle, CloseReason::undefined);
            return;
        }
        if (epoch != m_epoch)
            return;
        const auto it = m_entries.find(handle);
        if (it == m_entries.end())
            return;
        const quint32 serverId = reply.value();
        if (it->second.closeRequested) {
            m_entries.erase(it);
            closeOnServer(serverId);
            return;
        }
        it->second.serverId = serverId;
        m_handleByServerId.insert(serverId, handle);
    });
}

void FreedesktopNotificationPresenter::closeOnServer(quint32 serverId)
{
    QDBusMessage call = serverCall(QStringLiteral("CloseNotification"));
    call << serverId;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher] {
        watcher->deleteLater();
        if (watcher->isError())
            qCInfo(lcNotifications) << "CloseNotification failed:" << watcher->error().name();
    });
}

void FreedesktopNotificationPresenter::onActionInvoked(uint id, const QString &actionKey)
{
    const auto it = m_handleByServerId.constFind(id);
    if (it == m_handleByServerId.cend())
        return;
    emit actionInvoked(*it, actionKey);
}

void FreedesktopNotificationPresenter::onNotificationClosed(uint id, uint reason)
{
    const auto it = m_handleByServerId.constFind(id);
    if (it == m_handleByServerId.cend())
        return;
    const quint32 handle = *it;
    m_handleByServerId.erase(it);
    m_entries.erase(handle);
    const auto closeReason = reason >= 1 && reason <= 3 ? CloseReason(reason) : CloseReason::undefined;
    emit closed(handle, closeReason);
}

void FreedesktopNotificationPresenter::onOwnerChanged(const QString &, const QString &oldOwner,
                                                      const QString &newOwner)
{
    if (!oldOwner.isEmpty())
        serverGone();
    setAvailability(!newOwner.isEmpty());
    if (m_registered)
        readCapabilities();
}

void FreedesktopNotificationPresenter::serverGone()
{
    // Its notifications went with it; what had not reached it is dropped too.
    ++m_epoch;
    m_capabilities.reset();
    m_capabilitiesInFlight = false;
    m_waitingForCapabilities.clear();
    m_handleByServerId.clear();
    const auto entries = std::exchange(m_entries, {});
    for (const auto &[handle, entry] : entries)
        emit closed(handle, CloseReason::undefined);
}

void FreedesktopNotificationPresenter::setAvailability(bool registered)
{
    const bool before = isAvailable();
    m_registered = registered;
    if (isAvailable() != before)
        emit availabilityChanged(isAvailable());
}

} // namespace pacted
