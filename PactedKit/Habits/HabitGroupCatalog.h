#pragma once

// Which habit-group rows are believed, and the indexed view of one owner's groups that
// the habit groups store publishes: rows of another owner, with a name that is not
// canonical, or repeating an id are left out without a report. Also the checks on a row
// the service sends back after a write, and the owner-and-generation key of the store.

#include "PactedKit/Habits/HabitGroup.h"

#include <QtCore/QHash>
#include <QtCore/QList>

namespace pacted {

namespace HabitGroupRules {
// The name is its own normalised form: trimmed, 1 to 64 Unicode scalars.
bool isCanonicalName(const QString &name);
bool isActive(const HabitGroup &row, const QUuid &owner);
std::optional<HabitGroup> trusted(const HabitGroup &row, const QUuid &owner);
// One pass: the owner's rows with a canonical name, the first row of each id.
HabitGroupRows trustedRows(const HabitGroupRows &rows, const QUuid &owner);
// The returned row when it echoes the expected one: id, owner, archived flag and position
// equal, a canonical name that folds to the expected one's. Time texts are not compared.
std::optional<HabitGroup> confirmedEcho(const HabitGroup &returned, const HabitGroup &expected);
// The row when it is the active, owned group of that id whose name folds to `name`'s.
std::optional<HabitGroup> confirmedCreation(const HabitGroup &row, const QUuid &owner, const QUuid &id,
                                            const QString &name);
// The row when it is an active, owned group whose name folds to `name`'s.
std::optional<HabitGroup> activeMatch(const HabitGroup &row, const QUuid &owner, const QString &name);
// Position ascending, then the id's upper-case text; stable.
void sortForDisplay(HabitGroupRows &rows);
} // namespace HabitGroupRules

// The owner the store serves and the generation of that service; results of an older
// lifecycle are dropped.
struct HabitGroupLifecycle
{
    QUuid userID;
    quint64 generation = 0;
    bool operator==(const HabitGroupLifecycle &) const = default;
};

struct HabitGroupCatalogProjection
{
    QUuid owner;
    HabitGroupRows groups;
    QHash<QUuid, HabitGroup> groupsByID;
    QList<QUuid> activeIDs;
    HabitGroupRows activeGroups;
    QHash<QUuid, QString> namesByID;
    QHash<QString, QUuid> foldedActiveNameIDs;
    qint64 maxPosition = -1;

    HabitGroupCatalogProjection() = default;
    HabitGroupCatalogProjection(const HabitGroupRows &rows, const QUuid &owner);
    static HabitGroupCatalogProjection empty(const QUuid &owner);
    // Each changed row replaces the first base row of its id, or is appended.
    static HabitGroupCatalogProjection applying(const HabitGroupRows &changes, HabitGroupRows base, const QUuid &owner);
    // maxPosition + 1; none once the largest 32-bit position is taken.
    std::optional<qint64> nextPosition() const;
    bool operator==(const HabitGroupCatalogProjection &) const = default;
};

} // namespace pacted
