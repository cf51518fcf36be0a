#include "PactedKit/Session/SessionSignal.h"

#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/Support/UuidText.h"
#include "PactedKit/Support/Settings.h"

#include <QtCore/QSet>

#include <mutex>

namespace pacted {

std::function<bool(const QString &)> AnalyticsPurges::eventSpoolPurge;
std::function<bool(const QString &)> AnalyticsPurges::habitBuilderStagePurge;

namespace {
std::mutex &signalLock()
{
    static std::mutex m;
    return m;
}
QSet<QString> &suppressed()
{
    static QSet<QString> s;
    return s;
}
QString normalized(const QString &id)
{
    const auto uuid = parseUuidText(id);
    return uuid ? uuidUpper(*uuid) : id;
}
} // namespace

void SessionSignal::suppress(const QString &userID)
{
    std::lock_guard lock(signalLock());
    suppressed().insert(normalized(userID));
}

void SessionSignal::recordAuthenticated(const QString &userID, const QDateTime &at, SettingsStore &defaults)
{
    if (userID.isEmpty())
        return;
    {
        std::lock_guard lock(signalLock());
        const QString id = normalized(userID);
        if (suppressed().contains(id))
            return;
        defaults.set(QStringLiteral("analytics.lastSessionEventAt.") + id, double(at.toMSecsSinceEpoch()) / 1000.0);
    }
    Analytics::track(AnalyticsEvent::sessionStart, {{QStringLiteral("trigger"), QStringLiteral("authenticated")}}, at);
}

} // namespace pacted
