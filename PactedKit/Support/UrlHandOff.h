#pragma once

// Hands a "pacted://" URL from a second launch of the app to the running one:
// the desktop opens the URL with a new process, which finds the running
// instance's local socket (one per user and data folder), writes the URL as one
// line and exits; the running instance emits urlReceived. Only URLs with the
// app's own scheme are passed on.

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <memory>

class QLocalServer;

namespace pacted {

class UrlHandOff : public QObject
{
    Q_OBJECT

public:
    static inline const QString scheme = QStringLiteral("pacted");

    // `name` empty: a name derived from the data folder.
    explicit UrlHandOff(QString name = QString(), QObject *parent = nullptr);
    ~UrlHandOff() override;

    const QString &name() const { return m_name; }
    // Starts listening (the running instance). False when another instance
    // listens already or the socket cannot be made.
    bool listen();
    // Sends the URL to the running instance and waits up to `timeoutMs`;
    // false when nobody listens or the URL is not one of ours.
    bool send(const QUrl &url, int timeoutMs = 2000) const;

    static QString defaultName();

signals:
    void urlReceived(const QUrl &url);

private:
    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace pacted
