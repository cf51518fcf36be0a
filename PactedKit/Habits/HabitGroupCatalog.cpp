#include "PactedKit/Habits/HabitGroupCatalog.h"

#include <QtCore/QSet>

#include <algorithm>

namespace pacted {

namespace HabitGroupRules {

bool isCanonicalName(const QString &name)
{
    const auto normalized = HabitGroup::normalizedName(name);
    return normalized && *normalized == name;
}

bool isActive(const HabitGroup &row, const QUuid &owner) { return row.userId == owner && !row.archived; }

std::optional<HabitGroup> trusted(const HabitGroup &row, const QUuid &owner)
{
    if (row.userId != owner || !isCanonicalName(row.name))
        return std::nullopt;
    return row;
}

HabitGroupRows trustedRows(const HabitGroupRows &rows, const QUuid &owner)
{
    HabitGroupRows passed;
    QSet<QUuid> seen;
    for (const auto &row : rows) {
        if (row.userId != owner || !isCanonicalName(row.name) || seen.contains(row.id))
            continue;
        seen.insert(row.id);
        passed.push_back(row);
    }
    return passed;
}

std::optional<HabitGroup> confirmedEcho(const HabitGroup &returned, const HabitGroup &expected)
{
    if (returned.id != expected.id || returned.userId != expected.userId || !isCanonicalName(returned.name)
        || returned.archived != expected.archived || returned.position != expected.position
        || HabitGroup::foldedName(returned.name) != HabitGroup::foldedName(expected.name))
        return std::nullopt;
    return returned;
}

namespace {
bool foldsLike(const HabitGroup &row, const QString &name)
{
    const auto normalized = HabitGroup::normalizedName(name);
    return normalized && HabitGroup::foldedName(*normalized) == HabitGroup::foldedName(row.name);
}
} // namespace

std::optional<HabitGroup> confirmedCreation(const HabitGroup &row, const QUuid &owner, const QUuid &id,
                                            const QString &name)
{
    if (row.id != id || row.archived || row.userId != owner || !isCanonicalName(row.name) || !foldsLike(row, name))
        return std::nullopt;
    return row;
}

std::optional<HabitGroup> activeMatch(const HabitGroup &row, const QUuid &owner, const QString &name)
{
    if (row.archived || row.userId != owner || !isCanonicalName(row.name) || !foldsLike(row, name))
        return std::nullopt;
    return row;
}

void sortForDisplay(HabitGroupRows &rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const HabitGroup &a, const HabitGroup &b) {
        if (a.position != b.position)
            return a.position < b.position;
        return wire::uuidText(a.id) < wire::uuidText(b.id);
    });
}

} // namespace HabitGroupRules

HabitGroupCatalogProjection::HabitGroupCatalogProjection(const HabitGroupRows &rows, const QUuid &projectedOwner)
    : owner(projectedOwner)
    , groups(HabitGroupRules::trustedRows(rows, projectedOwner))
{
    for (const auto &row : groups) {
        groupsByID.insert(row.id, row);
        namesByID.insert(row.id, row.name);
        maxPosition = std::max(maxPosition, row.position);
        if (!row.archived) {
            foldedActiveNameIDs.insert(HabitGroup::foldedName(row.name), row.id);
            activeGroups.push_back(row);
        }
    }
    HabitGroupRules::sortForDisplay(activeGroups);
    for (const auto &row : activeGroups)
        activeIDs.append(row.id);
}

HabitGroupCatalogProjection HabitGroupCatalogProjection::empty(const QUuid &owner)
{
    HabitGroupCatalogProjection projection;
    projection.owner = owner;
    return projection;
}

HabitGroupCatalogProjection HabitGroupCatalogProjection::applying(const HabitGroupRows &changes, HabitGroupRows base,
                                                                  const QUuid &owner)
{
    for (const auto &change : changes) {
        const auto found = std::find_if(base.begin(), base.end(), [&](const HabitGroup &row) { return row.id == change.id; });
        if (found != base.end())
            *found = change;
        else
            base.push_back(change);
    }
    return HabitGroupCatalogProjection(base, owner);
}

std::optional<qint64> HabitGroupCatalogProjection::nextPosition() const
{
    if (maxPosition >= HabitGroup::positionCeiling)
        return std::nullopt;
    return maxPosition + 1;
}

} // namespace pacted
