#include "PactedKit/Sync/WritePipelineRules.h"

namespace pacted::WritePipelineRules {

nlohmann::json strippingNulls(const nlohmann::json &payload)
{
    nlohmann::json out = nlohmann::json::object();
    if (!payload.is_object())
        return out;
    for (auto it = payload.begin(); it != payload.end(); ++it)
        if (!it->is_null())
            out[it.key()] = it.value();
    return out;
}

std::map<QUuid, ForeignKeyRaceRetry::Hold> selectHolds(const std::map<QUuid, ForeignKeyRaceRetry::Hold> &holds,
                                                       const QSet<QUuid> &ids)
{
    std::map<QUuid, ForeignKeyRaceRetry::Hold> out;
    for (const auto &[id, hold] : holds)
        if (ids.contains(id))
            out.emplace(id, hold);
    return out;
}

QHash<QUuid, int> retainStreaks(const QHash<QUuid, int> &streaks, const QSet<QUuid> &first, const QSet<QUuid> &second)
{
    QHash<QUuid, int> out;
    for (auto it = streaks.cbegin(); it != streaks.cend(); ++it)
        if (first.contains(it.key()) || second.contains(it.key()))
            out.insert(it.key(), it.value());
    return out;
}

QSet<QUuid> stuckIDs(const QHash<QUuid, int> &streaks)
{
    QSet<QUuid> out;
    for (auto it = streaks.cbegin(); it != streaks.cend(); ++it)
        if (it.value() >= stuckThreshold)
            out.insert(it.key());
    return out;
}

std::map<QString, QDateTime> selectDeadlines(const std::map<QString, QDateTime> &deadlines, const QSet<QString> &tables)
{
    std::map<QString, QDateTime> out;
    for (const auto &[table, until] : deadlines)
        if (tables.contains(table))
            out.emplace(table, until);
    return out;
}

namespace {
template <class Keep> WritePlan filterGroups(const WritePlan &groups, Keep keep)
{
    WritePlan out;
    for (const auto &[table, ops] : groups)
        if (keep(table, ops))
            out.emplace(table, ops);
    return out;
}
} // namespace

WritePlan childTableGroups(const WritePlan &groups)
{
    return filterGroups(groups, [](const QString &t, const auto &) { return taskDependentTables().contains(t); });
}

WritePlan parentTableGroups(const WritePlan &groups)
{
    return filterGroups(groups, [](const QString &t, const auto &) { return !taskDependentTables().contains(t); });
}

WritePlan nonEmptyGroups(const WritePlan &groups)
{
    return filterGroups(groups, [](const QString &, const auto &ops) { return !ops.empty(); });
}

void mergeDropped(std::map<QUuid, QString> &into, const std::map<QUuid, QString> &from)
{
    for (const auto &[id, reason] : from)
        into.emplace(id, reason);
}

} // namespace pacted::WritePipelineRules
