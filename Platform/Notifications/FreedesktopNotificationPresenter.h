#pragma once

// Desktop notifications through the freedesktop notification server
// ("org.freedesktop.Notifications" on the session bus). Calls to the server
// never block: `show` hands out a handle at once and the presenter pairs it
// with the server's id when Notify answers. The server's capabilities are read
// once per server before the first notification (the body is escaped only for
// servers that read markup). Clicks and closes arrive as the server's
// ActionInvoked and NotificationClosed signals, taken only from the process
// that owns the server's name and only for ids this presenter was given.

#include "Platform/Notifications/SystemNotificationPresenter.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtDBus/QDBusConnection>

#include <map>
#include <optional>
#include <vector>

class QDBusServiceWatcher;

namespace pacted {

struct FreedesktopNotificationOptions
{
    QString appName = QStringLiteral("Pacted");
    // An icon name of the icon theme or a file:// URI; empty for none.
    QString appIcon;
    // The name of the app's .desktop file without ".desktop"; empty for none.
    QString desktopEntry;
    // Milliseconds on screen; -1 leaves it to the server, 0 never expires.
    qint32 expireTimeoutMs = -1;
};

class FreedesktopNotificationPresenter : public SystemNotificationPresenter
{
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

    // On the given bus (a private one in tests).
    explicit FreedesktopNotificationPresenter(const QDBusConnection &connection,
                                              FreedesktopNotificationOptions options = {},
                                              QObject *parent = nullptr);
    // On the person's session bus.
    explicit FreedesktopNotificationPresenter(QObject *parent = nullptr);
    ~FreedesktopNotificationPresenter() override;

    bool isAvailable() const override;
    std::optional<quint32> show(const SystemNotification &notification) override;
    void close(quint32 handle) override;

    // The server's capabilities once read ("actions", "body-markup", ...).
    std::optional<QStringList> capabilities() const { return m_capabilities; }
    // The handles of notifications on screen or on their way there.
    int openCount() const { return int(m_entries.size()); }

    // Plain text made safe for a markup-reading server: &, < and > escaped.
    static QString escapeMarkup(const QString &text);

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);
    void onOwnerChanged(const QString &service, const QString &oldOwner, const QString &newOwner);

private:
    struct Entry
    {
        SystemNotification notification;
        bool sent = false;
        bool closeRequested = false;
        std::optional<quint32> serverId;
    };

    void readCapabilities();
    void send(quint32 handle);
    void closeOnServer(quint32 serverId);
    void serverGone();
    void setAvailability(bool registered);

    QDBusConnection m_connection;
    FreedesktopNotificationOptions m_options;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_registered = false;
    bool m_activatable = false;
    // Moves on whenever the server goes or comes, so late answers of an
    // earlier server are dropped.
    quint64 m_epoch = 0;
    std::optional<QStringList> m_capabilities;
    bool m_capabilitiesInFlight = false;
    std::vector<quint32> m_waitingForCapabilities;
    quint32 m_nextHandle = 1;
    std::map<quint32, Entry> m_entries;
    QHash<quint32, quint32> m_handleByServerId;
};

} // namespace pacted
