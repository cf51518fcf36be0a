#include "PactedKit/Tasks/PlanDayOutcome.h"

namespace pacted {

namespace {

auto outcomeTable()
{
    using R = REM2PlanDayOutcome;
    return std::make_tuple(field("user_id", &R::userID, Rule::Required),
                           field("plan_date", &R::planDate, Rule::Required),
                           field("slot", &R::slot, Rule::Required),
                           field("task_id", &R::taskID, Rule::Required),
                           field("rank", &R::rank, Rule::Required),
                           field("snapshot_id", &R::snapshotID, Rule::Required),
                           field("outcome", &R::outcome, Rule::Required),
                           field("completed_at", &R::completedAt, Rule::Optional),
                           field("completed_by", &R::completedBy, Rule::Optional),
                           field("closure_outcome", &R::closureOutcome, Rule::Optional),
                           field("promoted_days", &R::promotedDays, Rule::Required),
                           field("evaluated_at", &R::evaluatedAt, Rule::Required));
}

auto activityTable()
{
    using R = REM2PersonActivityDay;
    return std::make_tuple(field("user_id", &R::userID, Rule::Required),
                           field("day", &R::day, Rule::Required),
                           field("tz", &R::tz, Rule::Required),
                           field("first_active_min", &R::firstActiveMin, Rule::Optional),
                           field("last_active_min", &R::lastActiveMin, Rule::Optional),
                           field("active_hours", &R::activeHours, Rule::Required),
                           field("fg_sessions", &R::fgSessions, Rule::Required),
                           field("ui_events", &R::uiEvents, Rule::Required),
                           field("captures", &R::captures, Rule::Required),
                           field("tasks_created_person", &R::tasksCreatedPerson, Rule::Required),
                           field("tasks_created_agent", &R::tasksCreatedAgent, Rule::Required),
                           field("tasks_completed_person", &R::tasksCompletedPerson, Rule::Required),
                           field("tasks_completed_agent", &R::tasksCompletedAgent, Rule::Required),
                           field("comments", &R::comments, Rule::Required),
                           field("closure", &R::closure, Rule::Required),
                           field("do_turns", &R::doTurns, Rule::Required),
                           field("habit_marks", &R::habitMarks, Rule::Required),
                           field("notes_touched", &R::notesTouched, Rule::Required),
                           field("mcp_writes", &R::mcpWrites, Rule::Required),
                           field("active", &R::active, Rule::Required),
                           field("computed_at", &R::computedAt, Rule::Required));
}

} // namespace

PACTED_DEFINE_RECORD_CODING(REM2PlanDayOutcome, outcomeTable)
PACTED_DEFINE_RECORD_CODING(REM2PersonActivityDay, activityTable)

} // namespace pacted
