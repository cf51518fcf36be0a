#pragma once

// One running Pacted per user: the first process listens on a local socket
// that only this user can reach; a later launch hands the pacted:// links it
// was given to the running one and exits.
//
// Wire: one link a line (UTF-8, "\n"), then the client disconnects.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

class QLocalServer;

namespace pacted {

class InstanceHandoff : public QObject {
    Q_OBJECT
public:
    explicit InstanceHandoff(QString serverName = defaultServerName(), QObject *parent = nullptr);
    ~InstanceHandoff() override;

    // "pacted-<user id>": one name per user of the machine.
    static QString defaultServerName();
    // The pacted:// links among command-line arguments.
    static QList<QUrl> linksIn(const QStringList &arguments);

    // Starts listening; false when another live process listens already.
    bool listen();
    // Gives `links` to the listening process; true once it took them.
    static bool handToRunning(const QList<QUrl> &links, const QString &serverName = defaultServerName(),
                              int timeoutMs = 2000);

signals:
    void linkReceived(const QUrl &link);

private:
    QString m_serverName;
    QLocalServer *m_server = nullptr;
};

} // namespace pacted
