#include "PactedKit/Habits/HabitGroupAssignment.h"

#include "PactedKit/Habits/HabitGroupCatalog.h"

#include <QtCore/QSet>

namespace pacted {

namespace HabitGroupAssignment {

HabitGroupsByID groupsByID(const HabitGroupRows &rows)
{
    HabitGroupsByID byID;
    for (const auto &row : rows)
        byID.insert(row.id, row);
    return byID;
}

HabitGroupRows activeGroups(const HabitGroupRows &rows)
{
    HabitGroupRows active;
    for (const auto &row : rows)
        if (!row.archived)
            active.push_back(row);
    HabitGroupRules::sortForDisplay(active);
    return active;
}

QList<QUuid> activeIDs(const HabitGroupRows &rows)
{
    QList<QUuid> ids;
    for (const auto &row : activeGroups(rows))
        ids.append(row.id);
    return ids;
}

std::optional<qint64> nextPosition(const HabitGroupRows &rows)
{
    qint64 largest = -1;
    for (const auto &row : rows)
        largest = std::max(largest, row.position);
    if (largest >= HabitGroup::positionCeiling)
        return std::nullopt;
    return largest + 1;
}

std::optional<HabitGroup> activeGroup(const QString &name, const HabitGroupRows &rows)
{
    const auto normalized = HabitGroup::normalizedName(name);
    if (!normalized)
        return std::nullopt;
    const auto folded = HabitGroup::foldedName(*normalized);
    for (const auto &row : rows)
        if (!row.archived && HabitGroup::foldedName(row.name) == folded)
            return row;
    return std::nullopt;
}

std::optional<HabitGroup> activeOwnedGroup(const QUuid &id, const QUuid &owner, const HabitGroupRows &rows)
{
    const auto byID = groupsByID(rows);
    const auto found = byID.constFind(id);
    if (found == byID.constEnd() || found->userId != owner || found->archived)
        return std::nullopt;
    return *found;
}

bool canAssign(const QUuid &id, const QUuid &owner, const std::optional<QUuid> &currentID, const HabitGroupsByID &rows)
{
    const auto found = rows.constFind(id);
    if (found == rows.constEnd() || found->userId != owner)
        return false;
    return !found->archived || currentID == id;
}

bool canAssign(const QUuid &id, const QUuid &owner, const std::optional<QUuid> &currentID, const HabitGroupRows &rows)
{
    return canAssign(id, owner, currentID, groupsByID(rows));
}

tl::expected<std::optional<QUuid>, HabitGroupError> resolve(const HabitGroupSelection &selection, const QUuid &owner,
                                                            const HabitGroupsByID &rows,
                                                            const std::optional<QUuid> &createdID,
                                                            const std::optional<QUuid> &currentID)
{
    switch (selection.kind) {
    case HabitGroupSelection::Kind::none:
        return std::optional<QUuid>();
    case HabitGroupSelection::Kind::existing:
        if (canAssign(selection.groupID, owner, currentID, rows))
            return std::optional<QUuid>(selection.groupID);
        return tl::unexpected(HabitGroupError::archivedOrForeign);
    case HabitGroupSelection::Kind::create:
        if (createdID) {
            const auto found = rows.constFind(*createdID);
            if (found != rows.constEnd() && found->userId == owner && !found->archived)
                return std::optional<QUuid>(*createdID);
        }
        return tl::unexpected(HabitGroupError::unavailable);
    }
    return tl::unexpected(HabitGroupError::unavailable);
}

tl::expected<std::optional<QUuid>, HabitGroupError> resolve(const HabitGroupSelection &selection, const QUuid &owner,
                                                            const HabitGroupRows &rows,
                                                            const std::optional<QUuid> &createdID,
                                                            const std::optional<QUuid> &currentID)
{
    return resolve(selection, owner, groupsByID(rows), createdID, currentID);
}

bool sameIDs(const QList<QUuid> &a, const QList<QUuid> &b)
{
    if (a.size() != b.size())
        return false;
    const QSet<QUuid> setA(a.begin(), a.end());
    if (setA.size() != a.size())
        return false;
    return setA == QSet<QUuid>(b.begin(), b.end());
}

} // namespace HabitGroupAssignment

HabitGroupSelection HabitGroupChooserDraft::selection() const
{
    switch (mode) {
    case Mode::existing: return HabitGroupSelection::existing(groupID);
    case Mode::creating: return HabitGroupSelection::create(draftName);
    case Mode::none: break;
    }
    return HabitGroupSelection::none();
}

void HabitGroupChooserDraft::reset(const std::optional<QUuid> &id)
{
    mode = id ? Mode::existing : Mode::none;
    groupID = id.value_or(QUuid());
    draftName.clear();
    message.reset();
}

QString HabitGroupChooserDraft::title(const HabitGroupsByID &rows) const
{
    if (mode == Mode::creating)
        return HabitGroupCopy::newGroupTitle;
    if (mode == Mode::existing) {
        const auto found = rows.constFind(groupID);
        if (found != rows.constEnd())
            return found->name;
    }
    return HabitGroupCopy::noGroupTitle;
}

QString HabitGroupChooserDraft::title(const HabitGroupRows &rows) const
{
    return title(HabitGroupAssignment::groupsByID(rows));
}

void HabitGroupChooserDraft::fail(const std::optional<QString> &retainedName, const std::optional<QString> &failureMessage)
{
    isSaving = false;
    message = failureMessage;
    if (retainedName && !retainedName->trimmed().isEmpty()) {
        draftName = retainedName->trimmed();
        mode = Mode::creating;
    }
}

HabitGroupWriteDecision HabitGroupChooserDraft::apply(const HabitGroupResolveResult &result)
{
    isSaving = false;
    switch (result.kind) {
    case HabitGroupResolveResult::Kind::assigned:
        message.reset();
        mode = Mode::existing;
        groupID = result.groupID;
        return HabitGroupWriteDecision::proceedWith(result.groupID);
    case HabitGroupResolveResult::Kind::none:
        message.reset();
        mode = Mode::none;
        return HabitGroupWriteDecision::proceedWith(std::nullopt);
    case HabitGroupResolveResult::Kind::failed:
        message = pacted::message(result.error);
        if (result.retainedName) {
            draftName = *result.retainedName;
            mode = Mode::creating;
        }
        return HabitGroupWriteDecision::abort();
    }
    return HabitGroupWriteDecision::abort();
}

} // namespace pacted
