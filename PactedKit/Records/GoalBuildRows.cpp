#include "PactedKit/Records/GoalBuildRows.h"

namespace pacted {

namespace {

const auto &entryFields()
{
    using T = GoalEntryRow;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("goal_id", &T::goalId, Rule::Required),
        field("value", &T::value, Rule::Required),
        field("unit", &T::unit, Rule::Tolerant),
        field("observed_at", &T::observedAt, Rule::Required),
        field("observed_on", &T::observedOn, Rule::Required),
        field("kind", &T::kind, Rule::Required),
        field("source", &T::source, Rule::Required),
        field("note", &T::note, Rule::Tolerant),
        field("label", &T::label, Rule::Tolerant),
        field("client_id", &T::clientId, Rule::Tolerant),
        field("deleted_at", &T::deletedAt, Rule::Tolerant),
        field("created_at", &T::createdAt, Rule::Required),
        field("updated_at", &T::updatedAt, Rule::Required),
    };
    return table;
}

const auto &milestoneFields()
{
    using T = GoalMilestoneRow;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("goal_id", &T::goalId, Rule::Required),
        field("title", &T::title, Rule::Required),
        field("position", &T::position, Rule::Required),
        field("done_at", &T::doneAt, Rule::Tolerant),
        field("client_id", &T::clientId, Rule::Tolerant),
        field("deleted_at", &T::deletedAt, Rule::Tolerant),
        field("created_at", &T::createdAt, Rule::Required),
        field("updated_at", &T::updatedAt, Rule::Required),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(GoalEntryRow, entryFields)
PACTED_DEFINE_RECORD_CODING(GoalMilestoneRow, milestoneFields)

} // namespace pacted
