#include "Pacted/App/InstanceHandoff.h"

#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <unistd.h>

namespace pacted {

InstanceHandoff::InstanceHandoff(QString serverName, QObject *parent)
    : QObject(parent), m_serverName(std::move(serverName))
{
}

InstanceHandoff::~InstanceHandoff() = default;

QString InstanceHandoff::defaultServerName() { return QStringLiteral("pacted-%1").arg(::getuid()); }

QList<QUrl> InstanceHandoff::linksIn(const QStringList &arguments)
{
    QList<QUrl> links;
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && url.scheme().compare(QLatin1String("pacted"), Qt::CaseInsensitive) == 0)
            links << url;
    }
    return links;
}

bool InstanceHandoff::listen()
{
    if (m_server)
        return true;
    // A live process answers on the name: it is the running instance. (Listening with
    // access options replaces a socket file of the same name, so the probe comes first.)
    {
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        if (probe.waitForConnected(500))
            return false;
    }
    QLocalServer::removeServer(m_serverName); // a socket file left by a process that died
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QUrl link(QString::fromUtf8(socket->readLine()).trimmed(), QUrl::StrictMode);
                    if (link.isValid() && link.scheme() == QLatin1String("pacted"))
                        emit linkReceived(link);
                }
            });
        }
    });
    m_server = server;
    return true;
}

bool InstanceHandoff::handToRunning(const QList<QUrl> &links, const QString &serverName, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray payload;
    for (const QUrl &link : links)
        payload += link.toString(QUrl::FullyEncoded).toUtf8() + '\n';
    socket.write(payload);
    if (!socket.waitForBytesWritten(timeoutMs) && socket.bytesToWrite() > 0)
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

} // namespace pacted
