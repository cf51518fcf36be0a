#pragma once

// Which connected Google account an event belongs to: by the event's account
// id, else by the one account that lists its calendar.

#include "PactedKit/Records/Event.h"

namespace pacted::CalendarAccountAttribution {

struct Account
{
    QString id; // UUID text
    std::optional<QString> email;
    QStringList providerCalendarIDs;
    bool operator==(const Account &) const = default;
};

// The trimmed address of the event's account; nothing for an event that is
// not from Google, an account that cannot be named, or a blank address.
std::optional<QString> accountEmail(const Event &event, const std::vector<Account> &accounts);

} // namespace pacted::CalendarAccountAttribution
