#include "Platform/Reachability/Reachability.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkInformation>

namespace pacted {

namespace {
Reachability::PathStatus statusOf(QNetworkInformation::Reachability r)
{
    switch (r) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Unknown: // no information: keep the usable default
        return Reachability::PathStatus::satisfied;
    case QNetworkInformation::Reachability::Disconnected:
        return Reachability::PathStatus::unsatisfied;
    default: // local or site only: a connection to the internet is still needed
        return Reachability::PathStatus::requiresConnection;
    }
}
} // namespace

Reachability::Reachability(bool monitoring, bool isOnline, QObject *parent)
    : QObject(parent), m_isOnline(isOnline), m_monitoring(monitoring)
{
    if (!monitoring)
        return;
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return; // no backend plugin: stays online
    QPointer<Reachability> self(this);
    connect(info, &QNetworkInformation::reachabilityChanged, this, [self](QNetworkInformation::Reachability r) {
        if (self)
            self->applyPathUpdate(statusOf(r));
    });
    applyPathUpdate(statusOf(info->reachability()));
}

Reachability &Reachability::shared()
{
    static Reachability *instance = [] {
        auto *r = new Reachability(true, true);
        if (QCoreApplication::instance())
            r->moveToThread(QCoreApplication::instance()->thread());
        return r;
    }();
    return *instance;
}

void Reachability::setOnline(bool online)
{
    if (m_isOnline == online)
        return;
    m_isOnline = online;
    emit isOnlineChanged();
}

void Reachability::applyPathUpdate(PathStatus status)
{
    const bool online = status == PathStatus::satisfied;
    QPointer<Reachability> self(this);
    // The value changes on the GUI thread, where its readers live.
    QObject *target = QCoreApplication::instance();
    if (!target || QThread::currentThread() == target->thread()) {
        setOnline(online);
        return;
    }
    QMetaObject::invokeMethod(target, [self, online] {
        if (self)
            self->setOnline(online);
    });
}

} // namespace pacted
