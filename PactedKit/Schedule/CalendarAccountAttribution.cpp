#include "PactedKit/Schedule/CalendarAccountAttribution.h"

namespace pacted::CalendarAccountAttribution {

namespace {
std::optional<QString> usableEmail(const Account &account)
{
    if (!account.email)
        return std::nullopt;
    const QString trimmed = account.email->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}
} // namespace

std::optional<QString> accountEmail(const Event &event, const std::vector<Account> &accounts)
{
    if (event.provider != QStringLiteral("google") || accounts.empty())
        return std::nullopt;
    if (event.accountId) {
        for (const auto &account : accounts) {
            const auto id = wire::parseUuid(account.id);
            if (id && *id == *event.accountId)
                return usableEmail(account);
        }
    }
    if (!event.externalCalendarId || event.externalCalendarId->isEmpty())
        return std::nullopt;
    const Account *candidate = nullptr;
    for (const auto &account : accounts) {
        if (!account.providerCalendarIDs.contains(*event.externalCalendarId))
            continue;
        if (candidate)
            return std::nullopt;
        candidate = &account;
    }
    return candidate ? usableEmail(*candidate) : std::nullopt;
}

} // namespace pacted::CalendarAccountAttribution
