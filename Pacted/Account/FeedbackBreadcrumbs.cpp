#include "Pacted/Account/FeedbackBreadcrumbs.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/Supa.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimeZone>

namespace pacted {

MacFeedbackBreadcrumbs &MacFeedbackBreadcrumbs::shared()
{
    static MacFeedbackBreadcrumbs instance;
    return instance;
}

QString MacFeedbackBreadcrumbs::cleanedName(const QString &name)
{
    QString kept;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_')
            kept.append(c);
    }
    return kept;
}

QString MacFeedbackBreadcrumbs::timeText(const QDateTime &at)
{
    return at.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

void MacFeedbackBreadcrumbs::record(const QString &name, const QDateTime &at, const std::optional<QUuid> &owner)
{
    if (!owner)
        return;
    const QString cleaned = cleanedName(name);
    if (cleaned.isEmpty() || cleaned.size() > maxNameLength)
        return;
    m_events.push_back({*owner, {cleaned, timeText(at)}});
    if (m_events.size() > size_t(limit))
        m_events.erase(m_events.begin(), m_events.begin() + std::ptrdiff_t(m_events.size() - size_t(limit)));
}

void MacFeedbackBreadcrumbs::recordForCurrentUser(const QString &name, const QDateTime &at)
{
    record(name, at, AppConfig::isConfigured() ? Supa::currentUserID() : std::nullopt);
}

QList<BugReportBreadcrumb> MacFeedbackBreadcrumbs::breadcrumbsOfOwner(const QUuid &owner) const
{
    QList<BugReportBreadcrumb> out;
    for (const OwnedEvent &event : m_events) {
        if (event.owner == owner)
            out.append(event.breadcrumb);
    }
    return out;
}

void MacFeedbackBreadcrumbs::sink(const QString &name, const QDateTime &at)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [name, at] { shared().recordForCurrentUser(name, at); }, Qt::QueuedConnection);
}

} // namespace pacted
