#include "PactedKit/Support/UrlHandOff.h"

#include "PactedKit/Support/Paths.h"

#include <QtCore/QCryptographicHash>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

namespace pacted {

namespace {
constexpr qint64 kMaximumLine = 8192;

bool isOurs(const QUrl &url)
{
    return url.isValid() && url.scheme() == UrlHandOff::scheme;
}
} // namespace

QString UrlHandOff::defaultName()
{
    const QByteArray folder = Paths::applicationSupport().toUtf8();
    return QStringLiteral("pacted-urls-") + QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}

UrlHandOff::UrlHandOff(QString name, QObject *parent)
    : QObject(parent), m_name(name.isEmpty() ? defaultName() : std::move(name))
{
}

UrlHandOff::~UrlHandOff() = default;

bool UrlHandOff::listen()
{
    if (m_server)
        return m_server->isListening();
    // A socket file left by a crashed instance answers nobody: remove it.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(200))
        return false;
    QLocalServer::removeServer(m_name);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->bytesAvailable() > kMaximumLine && !socket->canReadLine()) {
                    socket->abort();
                    return;
                }
                while (socket->canReadLine()) {
                    const QUrl url(QString::fromUtf8(socket->readLine(kMaximumLine).trimmed()), QUrl::StrictMode);
                    if (isOurs(url))
                        emit urlReceived(url);
                }
            });
        }
    });
    return true;
}

bool UrlHandOff::send(const QUrl &url, int timeoutMs) const
{
    if (!isOurs(url))
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(url.toEncoded() + '\n');
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}

} // namespace pacted
