// The store's calendar refresh chain: the service's sync and calendar accounts, the
// colour overrides, the account's events, then the local calendar's events.

#include "Pacted/Store/MacStore.h"

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QPointer>

#include <QCoro/QCoroFuture>

namespace pacted {

std::pair<QDateTime, QDateTime> appleEventsWindow(const QDateTime &now)
{
    QDateTime start = now.addDays(-90);
    QDateTime end = now.addDays(365);
    if (!start.isValid())
        start = now;
    if (!end.isValid())
        end = now;
    return {start, end};
}

QCoro::Task<void> MacStore::refreshCalendarSyncScope()
{
    QPointer<MacStore> self(this);
    const auto scope = accountScope();
    if (!scope)
        co_return;
    const MacAccountScope captured = *scope;
    const MacCalendarRefreshServices services = m_calendarServices;
    if (services.setAccountScope)
        services.setAccountScope(captured);

    if (services.currentAccountScope && services.syncNow) {
        if (const auto syncScope = services.currentAccountScope())
            co_await services.syncNow(*syncScope);
    }
    if (!self || !isScopeCurrent(captured))
        co_return;
    if (services.currentAccountScope && services.refreshAccounts) {
        if (const auto syncScope = services.currentAccountScope())
            co_await services.refreshAccounts(*syncScope);
    }
    if (!self || !isScopeCurrent(captured))
        co_return;

    if (services.colorOverrides) {
        auto overrides = services.colorOverrides();
        if (overrides != m_calendarColorOverrides) {
            m_calendarColorOverrides = std::move(overrides);
            emit calendarColorOverridesChanged();
        }
    }
    if (m_reads.events) {
        const auto read = m_reads.events;
        auto events = co_await read(captured.userID);
        if (!self || !isScopeCurrent(captured))
            co_return;
        if (events)
            setEvents(*events); // notifies only for a different list
    }
    refreshAppleEvents();
}

void MacStore::refreshAppleEvents()
{
    const auto scope = accountScope();
    if (!scope) {
        if (!m_appleEvents.empty()) {
            m_appleEvents.clear();
            emit appleEventsChanged();
        }
        m_appleWritableEventIdentifiers.clear();
        return;
    }
    const qint64 revision = m_appleEventLoadRevision;
    const auto [start, end] = appleEventsWindow(QDateTime::currentDateTime());
    const QTimeZone zone = profileTimeZone();
    const auto services = m_calendarServices;
    const bool enabled = services.appleEnabled && services.appleEnabled();
    if (!services.mappedEvents)
        return;
    const auto map = services.mappedEvents;
    const QUuid user = scope->userID;
    const QDateTime from = start;
    const QDateTime to = end;
    QFuture<MacMappedAppleEvents> reading = QtConcurrent::run([map, from, to, user, zone, enabled] {
        return map(from, to, user, zone, enabled);
    });
    QPointer<MacStore> self(this);
    const MacAccountScope captured = *scope;
    auto applying = [](QPointer<MacStore> store, QFuture<MacMappedAppleEvents> future, qint64 rev,
                       MacAccountScope sc) -> QCoro::Task<void> {
        const MacMappedAppleEvents mapped = co_await future;
        if (store)
            store->applyAppleEvents(mapped, rev, sc);
    }(self, reading, revision, captured);
    Q_UNUSED(applying); // not kept and not cancelled: the revision and scope guard it
}

bool MacStore::applyAppleEvents(const MacMappedAppleEvents &mapped, qint64 revision,
                                const std::optional<MacAccountScope> &scope)
{
    if (revision != m_appleEventLoadRevision || !scope || !isScopeCurrent(*scope))
        return false;
    if (mapped.events != m_appleEvents) {
        m_appleEvents = mapped.events;
        emit appleEventsChanged();
    }
    m_appleWritableEventIdentifiers = mapped.writableEventIdentifiers;
    return true;
}

} // namespace pacted
