#pragma once

// A private D-Bus bus for notification tests (its own dbus-daemon, never the
// person's session bus) and a notification server living on it in-process.

#include "Platform/Notifications/FreedesktopNotificationPresenter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusVirtualObject>
#include <QtTest/QTest>

#include <memory>
#include <vector>

namespace pacted::test {

// A dbus-daemon of our own with a minimal configuration: nothing can be
// started on demand unless `activatable` names a service.
class PrivateBus
{
public:
    explicit PrivateBus(const QStringList &activatable = {})
    {
        const QString services = m_dir.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        for (const QString &name : activatable) {
            QFile file(QDir(services).filePath(name + QStringLiteral(".service")));
            if (file.open(QIODevice::WriteOnly))
                file.write("[D-BUS Service]\nName=" + name.toUtf8() + "\nExec=/bin/false\n");
        }
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(QStringLiteral(
                             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir=%1</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <servicedir>%2</servicedir>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n")
                             .arg(m_dir.path(), services)
                             .toUtf8());
            config.close();
        }
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--config-file=") + config.fileName(),
                               QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                               QStringLiteral("--print-address")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(10'000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10'000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateBus()
    {
        for (const QString &name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(10'000);
    }

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

    // A new client connection of this process to the bus.
    QDBusConnection connect()
    {
        static int counter = 0;
        const QString name = QStringLiteral("pacted-notify-test-%1").arg(++counter);
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// Answers the notification methods the way a desktop's notification server
// does, records what it was asked, and sends its signals on request.
class FakeNotificationServer : public QDBusVirtualObject
{
public:
    using Presenter = FreedesktopNotificationPresenter;

    explicit FakeNotificationServer(QDBusConnection connection) : m_connection(connection)
    {
        m_connection.registerVirtualObject(Presenter::objectPath, this);
    }
    ~FakeNotificationServer() override
    {
        m_connection.unregisterObject(Presenter::objectPath);
    }

    bool registerName() { return m_connection.registerService(Presenter::serviceName); }
    bool unregisterName() { return m_connection.unregisterService(Presenter::serviceName); }

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    quint32 nextId = 40;
    bool holdNotify = false;
    bool holdCapabilities = false;
    bool failNotify = false;

    std::vector<QDBusMessage> notifyCalls;
    std::vector<quint32> closeCalls;
    int capabilityCalls = 0;
    // Threads the calls were handled on.
    std::vector<QThread *> handlerThreads;

    // The answered Notify calls' ids, in order.
    std::vector<quint32> issuedIds;

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != Presenter::interfaceName)
            return false;
        handlerThreads.push_back(QThread::currentThread());
        const QString member = message.member();
        if (member == QStringLiteral("Notify")) {
            notifyCalls.push_back(message);
            if (holdNotify) {
                message.setDelayedReply(true);
                m_heldNotify.push_back(message);
                return true;
            }
            answerNotify(message, connection);
            return true;
        }
        if (member == QStringLiteral("GetCapabilities")) {
            ++capabilityCalls;
            if (holdCapabilities) {
                message.setDelayedReply(true);
                m_heldCapabilities.push_back(message);
                return true;
            }
            connection.send(message.createReply(capabilities));
            return true;
        }
        if (member == QStringLiteral("CloseNotification")) {
            const quint32 id = message.arguments().value(0).toUInt();
            closeCalls.push_back(id);
            connection.send(message.createReply());
            emitClosed(id, 3);
            return true;
        }
        if (member == QStringLiteral("GetServerInformation")) {
            connection.send(message.createReply(QVariantList{QStringLiteral("fake"), QStringLiteral("pacted"),
                                                             QStringLiteral("1"), QStringLiteral("1.2")}));
            return true;
        }
        return false;
    }

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.Notifications\"/>");
    }

    void releaseNotify()
    {
        for (const auto &message : std::exchange(m_heldNotify, {}))
            answerNotify(message, m_connection);
    }
    void releaseCapabilities()
    {
        for (const auto &message : std::exchange(m_heldCapabilities, {}))
            m_connection.send(message.createReply(capabilities));
    }

    void emitActionInvoked(quint32 id, const QString &key)
    {
        auto signal = QDBusMessage::createSignal(Presenter::objectPath, Presenter::interfaceName,
                                                 QStringLiteral("ActionInvoked"));
        signal << id << key;
        m_connection.send(signal);
    }
    void emitClosed(quint32 id, quint32 reason)
    {
        auto signal = QDBusMessage::createSignal(Presenter::objectPath, Presenter::interfaceName,
                                                 QStringLiteral("NotificationClosed"));
        signal << id << reason;
        m_connection.send(signal);
    }

    // The hints of a recorded Notify call.
    static QVariantMap hints(const QDBusMessage &notify)
    {
        return qdbus_cast<QVariantMap>(notify.arguments().value(6));
    }

private:
    void answerNotify(const QDBusMessage &message, const QDBusConnection &connection)
    {
        if (failNotify) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                     QStringLiteral("refused")));
            return;
        }
        const quint32 id = nextId++;
        issuedIds.push_back(id);
        connection.send(message.createReply(QVariant::fromValue(id)));
    }

    QDBusConnection m_connection;
    std::vector<QDBusMessage> m_heldNotify;
    std::vector<QDBusMessage> m_heldCapabilities;
};

} // namespace pacted::test
