#include "PactedKit/Records/GoalBuilderContract.h"

namespace pacted {

namespace {

const auto &checkinFields()
{
    using T = GoalCheckinRule;
    static const auto table = std::tuple{
        field("enabled", &T::enabled, Rule::Required),
        field("weekday", &T::weekday, Rule::Required),
        field("local_time", &T::localTime, Rule::Required),
    };
    return table;
}

const auto &relativeFields()
{
    using T = BreakRule::Relative;
    static const auto table = std::tuple{
        field("basis", &T::basis, Rule::Required),
        field("observeDays", &T::observeDays, Rule::Required),
        field("offset", &T::offset, Rule::Optional),
    };
    return table;
}

const auto &breakRuleFields()
{
    using T = BreakRule;
    static const auto table = std::tuple{
        field("comparator", &T::comparator, Rule::Required),
        field("count", &T::count, Rule::Optional),
        field("unit", &T::unit, Rule::Optional),
        field("window", &T::window, Rule::Required),
        field("relative", &T::relative, Rule::Optional),
    };
    return table;
}

const auto &receiptFields()
{
    using T = CommitReceipt;
    static const auto table = std::tuple{
        field("planId", &T::planId, Rule::Required),
        field("goalId", &T::goalId, Rule::Required),
        field("noteId", &T::noteId, Rule::Required),
        field("practiceId", &T::practiceId, Rule::Optional),
        field("firstStepTaskId", &T::firstStepTaskId, Rule::Optional),
        field("milestoneIds", &T::milestoneIds, Rule::Required),
        field("checkInEnrollmentId", &T::checkInEnrollmentId, Rule::Optional),
        field("replayed", &T::replayed, Rule::Required),
        field("areaAddedKey", &T::areaAddedKey, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(GoalCheckinRule, checkinFields)
PACTED_DEFINE_RECORD_CODING(BreakRule::Relative, relativeFields)
PACTED_DEFINE_RECORD_CODING(BreakRule, breakRuleFields)
PACTED_DEFINE_RECORD_CODING(CommitReceipt, receiptFields)

} // namespace pacted
