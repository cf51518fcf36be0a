#pragma once

// The fixed narrowing and merge rules of the write pipeline: pure filters over the maps
// the queue and the transport keep about pending writes.

#include "PactedKit/WriteQueue/WritePlanning.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <map>

namespace pacted::WritePipelineRules {

inline constexpr int stuckThreshold = 5;

// The payload without its top-level JSON nulls (nested values are left alone).
nlohmann::json strippingNulls(const nlohmann::json &payload);
std::map<QUuid, ForeignKeyRaceRetry::Hold> selectHolds(const std::map<QUuid, ForeignKeyRaceRetry::Hold> &holds,
                                                       const QSet<QUuid> &ids);
QHash<QUuid, int> retainStreaks(const QHash<QUuid, int> &streaks, const QSet<QUuid> &first, const QSet<QUuid> &second);
QSet<QUuid> stuckIDs(const QHash<QUuid, int> &streaks);
std::map<QString, QDateTime> selectDeadlines(const std::map<QString, QDateTime> &deadlines, const QSet<QString> &tables);
WritePlan childTableGroups(const WritePlan &groups);
WritePlan parentTableGroups(const WritePlan &groups);
WritePlan nonEmptyGroups(const WritePlan &groups);
// Folds one group's dropped writes in: a write id already present keeps its reason.
void mergeDropped(std::map<QUuid, QString> &into, const std::map<QUuid, QString> &from);

} // namespace pacted::WritePipelineRules
