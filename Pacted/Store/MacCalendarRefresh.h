#pragma once

// What the calendar part of the app offers the store's calendar refresh chain: the
// calendar sync service (its account scope, the service's sync and calendar accounts,
// the colour overrides derived from them) and the local calendar store (the events of
// a window, mapped to records, with the identifiers that may be edited). The store
// runs the chain; these run the calls.

#include "Pacted/Store/MacAccountScope.h"
#include "PactedKit/Records/Event.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pacted {

struct MacMappedAppleEvents {
    std::vector<Event> events;
    QSet<QString> writableEventIdentifiers;
};

struct MacCalendarRefreshServices {
    std::function<void(const MacAccountScope &)> setAccountScope;
    std::function<std::optional<MacAccountScope>()> currentAccountScope;
    // POST "/api/calendar/sync" and GET "/api/calendar/accounts"; neither reports a failure.
    std::function<QCoro::Task<void>(MacAccountScope)> syncNow;
    std::function<QCoro::Task<void>(MacAccountScope)> refreshAccounts;
    // Calendar to colour, from the accounts last refreshed.
    std::function<std::map<QString, QString>()> colorOverrides;
    std::function<bool()> appleEnabled;
    // The local calendar store's events from `start` to `end` for the user, in the zone;
    // called off the GUI thread.
    std::function<MacMappedAppleEvents(QDateTime start, QDateTime end, QUuid user, QTimeZone zone, bool enabled)>
        mappedEvents;
};

// The window of local calendar events the store shows: 90 calendar days before
// `now` to 365 after, counted from the moment, not from midnight.
std::pair<QDateTime, QDateTime> appleEventsWindow(const QDateTime &now);

} // namespace pacted
