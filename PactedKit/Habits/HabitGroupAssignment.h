#pragma once

// Putting a habit into a group: what the person picked in the editor, what the group step
// came to, whether the habit save goes on and with which group id, the rules of which
// group ids a habit may carry, and the chooser's state in the editor.

#include "PactedKit/Habits/HabitGroup.h"

#include <QtCore/QHash>
#include <QtCore/QList>

#include <variant>

namespace pacted {

// What the person picked: an existing group, a new group by name (as typed), or none.
struct HabitGroupSelection
{
    enum class Kind { existing, create, none };
    Kind kind = Kind::none;
    QUuid groupID;
    QString name;

    static HabitGroupSelection existing(const QUuid &id) { return {Kind::existing, id, {}}; }
    static HabitGroupSelection create(const QString &name) { return {Kind::create, {}, name}; }
    static HabitGroupSelection none() { return {}; }
    bool operator==(const HabitGroupSelection &) const = default;
};

// What the group step came to.
struct HabitGroupResolveResult
{
    enum class Kind { assigned, failed, none };
    Kind kind = Kind::none;
    QUuid groupID;
    HabitGroupError error = HabitGroupError::unavailable;
    // The name to show again in the chooser after a failed creation.
    std::optional<QString> retainedName;

    static HabitGroupResolveResult assigned(const QUuid &id) { return {Kind::assigned, id, {}, {}}; }
    static HabitGroupResolveResult failed(HabitGroupError error, std::optional<QString> retained = std::nullopt)
    {
        return {Kind::failed, {}, error, std::move(retained)};
    }
    static HabitGroupResolveResult none() { return {}; }
    bool operator==(const HabitGroupResolveResult &other) const
    {
        if (kind != other.kind)
            return false;
        if (kind == Kind::assigned)
            return groupID == other.groupID;
        if (kind == Kind::failed)
            return error == other.error && retainedName == other.retainedName;
        return true;
    }
};

// Whether the habit save goes on, and with which group id (none clears it).
struct HabitGroupWriteDecision
{
    bool proceed = false;
    std::optional<QUuid> groupID;

    static HabitGroupWriteDecision proceedWith(std::optional<QUuid> id) { return {true, id}; }
    static HabitGroupWriteDecision abort() { return {}; }
    bool operator==(const HabitGroupWriteDecision &other) const
    {
        return proceed == other.proceed && (!proceed || groupID == other.groupID);
    }
};

using HabitGroupsByID = QHash<QUuid, HabitGroup>;

namespace HabitGroupAssignment {
// A later row of an id replaces an earlier one.
HabitGroupsByID groupsByID(const HabitGroupRows &rows);
// Not archived (no owner or trust check), position then id text.
HabitGroupRows activeGroups(const HabitGroupRows &rows);
QList<QUuid> activeIDs(const HabitGroupRows &rows);
// Largest position + 1 (0 for no rows); none once the largest 32-bit position is taken.
std::optional<qint64> nextPosition(const HabitGroupRows &rows);
// The first active row whose name folds like `name`'s normalised form.
std::optional<HabitGroup> activeGroup(const QString &name, const HabitGroupRows &rows);
std::optional<HabitGroup> activeOwnedGroup(const QUuid &id, const QUuid &owner, const HabitGroupRows &rows);
// An owned group that is active, or archived and already the habit's own.
bool canAssign(const QUuid &id, const QUuid &owner, const std::optional<QUuid> &currentID, const HabitGroupsByID &rows);
bool canAssign(const QUuid &id, const QUuid &owner, const std::optional<QUuid> &currentID, const HabitGroupRows &rows);
tl::expected<std::optional<QUuid>, HabitGroupError> resolve(const HabitGroupSelection &selection, const QUuid &owner,
                                                            const HabitGroupsByID &rows,
                                                            const std::optional<QUuid> &createdID,
                                                            const std::optional<QUuid> &currentID);
tl::expected<std::optional<QUuid>, HabitGroupError> resolve(const HabitGroupSelection &selection, const QUuid &owner,
                                                            const HabitGroupRows &rows,
                                                            const std::optional<QUuid> &createdID,
                                                            const std::optional<QUuid> &currentID);
// Same length, no repeats in `a`, and the same set of ids.
bool sameIDs(const QList<QUuid> &a, const QList<QUuid> &b);
} // namespace HabitGroupAssignment

// The group chooser in the habit editor.
struct HabitGroupChooserDraft
{
    enum class Mode { none, existing, creating };
    Mode mode = Mode::none;
    QUuid groupID; // for `existing`
    QString draftName;
    std::optional<QString> message;
    bool isSaving = false;

    HabitGroupSelection selection() const;
    void reset(const std::optional<QUuid> &id);
    QString title(const HabitGroupsByID &rows) const;
    QString title(const HabitGroupRows &rows) const;
    void fail(const std::optional<QString> &retainedName, const std::optional<QString> &failureMessage);
    HabitGroupWriteDecision apply(const HabitGroupResolveResult &result);
    bool operator==(const HabitGroupChooserDraft &other) const
    {
        return mode == other.mode && (mode != Mode::existing || groupID == other.groupID)
               && draftName == other.draftName && message == other.message && isSaving == other.isSaving;
    }
};

} // namespace pacted
