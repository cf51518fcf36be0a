#pragma once

// The reads of the flag sync pass and the chain that runs passes one at a time.
//
// Each read asks the service while the pass's user is the signed-in one (checked
// before and after), gives up after `readTimeoutSeconds` (4 s), and yields nothing
// on any failure: the pass then applies what it has.

#include "Pacted/Store/MacAccountScope.h"
#include "PactedKit/Config/AccountFeatureFlags.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace pacted {

namespace MacFlagConfigSync {

// A row of "habit_builder_v2_access" or "goal_builder_v3_access".
struct AccessRow {
    bool enabled = false;
    static std::optional<AccessRow> fromJson(const nlohmann::json &json);
};
using HabitBuilderAccessRow = AccessRow;
using GoalBuilderV3AccessRow = AccessRow;

// The bound of every read of a pass (tests shorten it).
extern double readTimeoutSeconds;

QCoro::Task<std::optional<std::vector<FeatureFlagFleetRow>>> fetchFlagConfigRows(MacAccountScope scope);
QCoro::Task<std::optional<std::vector<AccessRow>>> fetchHabitBuilderAccessRows(MacAccountScope scope);
QCoro::Task<std::optional<std::vector<AccessRow>>> fetchGoalBuilderV3AccessRows(MacAccountScope scope);

// Runs `operation` after every pass enqueued before it has finished; its answer.
QCoro::Task<bool> enqueue(std::function<QCoro::Task<bool>()> operation);

} // namespace MacFlagConfigSync

} // namespace pacted
