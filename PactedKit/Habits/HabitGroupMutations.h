#pragma once

// The service side of habit groups as the habit groups store uses it: read every group of
// an owner, create a group, update a group over the row the client last read. Each call
// goes to the service at once (not through the write queue) and fails only with a
// habit-group case; a row the service sends back that is not the one sent is refused as
// `untrustedRemote`, never returned.

#include "PactedKit/Habits/HabitGroup.h"

namespace pacted {

class HabitGroupMutating
{
public:
    virtual ~HabitGroupMutating() = default;
    // Every row of the owner, ordered by position then id.
    virtual QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> fetchGroups(QUuid owner) = 0;
    // The row as the service stored it.
    virtual QCoro::Task<tl::expected<HabitGroup, HabitGroupError>> createGroup(HabitGroup group) = 0;
    // Name, position and archived flag written over the stored row only while it still
    // carries the group's update time; the row as stored.
    virtual QCoro::Task<tl::expected<HabitGroup, HabitGroupError>> updateGroup(HabitGroup group) = 0;
};

// The name, position and archived flag an update writes, always all three.
struct HabitGroupPatch
{
    QString name;
    qint64 position = 0;
    bool archived = false;

    static HabitGroupPatch from(const HabitGroup &group) { return {group.name, group.position, group.archived}; }
    nlohmann::json toJson() const;
    bool operator==(const HabitGroupPatch &) const = default;
};

namespace HabitGroupsRepository {
// The one row a write answered, when it echoes `expected` exactly (id, owner, name text,
// position, archived flag) and carries a non-empty update time: no row is `unavailable`,
// more rows or a different row `untrustedRemote`.
tl::expected<HabitGroup, HabitGroupError> echoedRow(const HabitGroupRows &rows, const HabitGroup &expected);
// PATCH over the row of that id, owner and update time. A failure is recorded as a "PATCH".
QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> update(HabitGroup group, QString updatedAt,
                                                                   backend::BackendClient &client);
} // namespace HabitGroupsRepository

// Through the shared client; holds nothing.
class LiveHabitGroupMutations final : public HabitGroupMutating
{
public:
    QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> fetchGroups(QUuid owner) override;
    QCoro::Task<tl::expected<HabitGroup, HabitGroupError>> createGroup(HabitGroup group) override;
    QCoro::Task<tl::expected<HabitGroup, HabitGroupError>> updateGroup(HabitGroup group) override;
};

} // namespace pacted
