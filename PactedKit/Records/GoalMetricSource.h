#pragma once

#include "PactedKit/Support/Json.h"

namespace pacted {

// Where a goal's measurement comes from; made from its raw value exactly.
enum class GoalMetricSource { manual, health, derived, declared, agent };

template <>
struct WireNames<GoalMetricSource>
{
    static constexpr std::pair<GoalMetricSource, const char *> names[] = {
        {GoalMetricSource::manual, "manual"},   {GoalMetricSource::health, "health"},
        {GoalMetricSource::derived, "derived"}, {GoalMetricSource::declared, "declared"},
        {GoalMetricSource::agent, "agent"},
    };
};

} // namespace pacted
