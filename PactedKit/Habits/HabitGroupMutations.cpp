#include "PactedKit/Habits/HabitGroupMutations.h"

#include "PactedKit/Habits/HabitGroupsRepository.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Sync/TimedRequest.h"

namespace pacted {

nlohmann::json HabitGroupPatch::toJson() const
{
    return {{"name", name.toStdString()}, {"position", position}, {"archived", archived}};
}

namespace HabitGroupsRepository {

tl::expected<HabitGroup, HabitGroupError> echoedRow(const HabitGroupRows &rows, const HabitGroup &expected)
{
    if (rows.empty())
        return tl::unexpected(HabitGroupError::unavailable);
    if (rows.size() > 1)
        return tl::unexpected(HabitGroupError::untrustedRemote);
    const auto &row = rows.front();
    const bool echoes = row.id == expected.id && row.userId == expected.userId && row.name == expected.name
                        && row.position == expected.position && row.archived == expected.archived
                        && row.updatedAt && !row.updatedAt->trimmed().isEmpty();
    if (!echoes)
        return tl::unexpected(HabitGroupError::untrustedRemote);
    return row;
}

QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> update(HabitGroup group, QString updatedAt,
                                                                   backend::BackendClient &client)
{
    const TimedRequest timer(QStringLiteral("PATCH"), tableRoute(table));
    auto builder = client.from(table).update(HabitGroupPatch::from(group).toJson());
    builder.eq(QStringLiteral("id"), wire::uuidText(group.id))
        .eq(QStringLiteral("user_id"), wire::uuidText(group.userId))
        .eq(QStringLiteral("updated_at"), updatedAt)
        .select(QStringLiteral("*"));
    auto rows = co_await readRows(std::move(builder));
    if (rows) {
        auto groups = decodeRows<HabitGroup>(*rows);
        if (groups)
            co_return std::move(*groups);
        rows = readFailure(groups.error());
    }
    const auto *backendError = std::get_if<backend::BackendError>(&rows.error());
    if (!backendError)
        co_return tl::unexpected(HabitGroupError::unavailable);
    const auto failure = timer.failed(*backendError);
    co_return tl::unexpected(isDuplicateFailure(failure) ? HabitGroupError::duplicateName : classifyFailure(failure));
}

} // namespace HabitGroupsRepository

QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> LiveHabitGroupMutations::fetchGroups(QUuid owner)
{
    return HabitGroupsRepository::fetchAll(owner);
}

QCoro::Task<tl::expected<HabitGroup, HabitGroupError>> LiveHabitGroupMutations::createGroup(HabitGroup group)
{
    auto write = HabitGroupWrite::from(group);
    auto rows = co_await HabitGroupsRepository::insert(std::move(write));
    if (!rows)
        co_return tl::unexpected(rows.error());
    co_return HabitGroupsRepository::echoedRow(*rows, group);
}

QCoro::Task<tl::expected<HabitGroup, HabitGroupError>> LiveHabitGroupMutations::updateGroup(HabitGroup group)
{
    const auto guard = group.updatedAt.value_or(QString()).trimmed();
    if (guard.isEmpty())
        co_return tl::unexpected(HabitGroupError::unavailable);
    auto rows = co_await HabitGroupsRepository::update(group, guard, Supa::client());
    if (!rows)
        co_return tl::unexpected(rows.error());
    co_return HabitGroupsRepository::echoedRow(*rows, group);
}

} // namespace pacted
