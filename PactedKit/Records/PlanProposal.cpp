#include "PactedKit/Records/PlanProposal.h"

#include "PactedKit/Calendar/Temporal.h"

namespace pacted {

namespace {

const auto &proposalFields()
{
    using T = DailyPlanProposal;
    static const auto table = std::tuple{
        field("userId", &T::userId, Rule::Required),
        field("planDate", &T::planDate, Rule::Required),
        field("identityLine", &T::identityLine, Rule::Optional),
        field("doFirst", &T::doFirst, Rule::Optional),
        field("deepWork", &T::deepWork, Rule::Optional),
        field("rankedAll", &T::rankedAll, Rule::Optional),
        field("note", &T::note, Rule::Optional),
        field("repaired", &T::repaired, Rule::Optional),
        field("availableMinutes", &T::availableMinutes, Rule::Optional),
        field("baselineGeneratedAt", &T::baselineGeneratedAt, Rule::Optional),
        field("proposalContextToken", &T::proposalContextToken, Rule::Optional),
        field("proposalContextAsOf", &T::proposalContextAsOf, Rule::Optional),
        field("proposalContextRevision", &T::proposalContextRevision, Rule::Optional),
        field("excludedTaskIds", &T::excludedTaskIds, Rule::Optional),
    };
    return table;
}

const auto &snapshotFields()
{
    using T = AcceptedPlanSnapshot;
    static const auto table = std::tuple{
        field("doFirst", &T::doFirst, Rule::Required),
        field("deepWork", &T::deepWork, Rule::Required),
        field("rankedAll", &T::rankedAll, Rule::Required),
    };
    return table;
}

const auto &acceptanceFields()
{
    using T = PlanProposalAcceptance;
    static const auto table = std::tuple{
        field("accepted", &T::accepted, Rule::Required),
        field("guidanceSaved", &T::guidanceSaved, Rule::Optional),
        field("generatedAt", &T::generatedAt, Rule::Required),
        field("plan", &T::plan, Rule::Required),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(DailyPlanProposal, proposalFields)
PACTED_DEFINE_RECORD_CODING(AcceptedPlanSnapshot, snapshotFields)
PACTED_DEFINE_RECORD_CODING(PlanProposalAcceptance, acceptanceFields)

bool PlanProposalAcceptance::exactlyMatches(const DailyPlan &readBack, const DailyPlanProposal &reviewed,
                                            const QTimeZone &zone) const
{
    if (!accepted || !readBack.generatedAt)
        return false;
    if (*readBack.generatedAt != generatedAt) {
        const auto ours = Temporal::date(generatedAt, zone);
        const auto theirs = Temporal::date(*readBack.generatedAt, zone);
        if (!ours || !theirs || *ours != *theirs)
            return false;
    }
    if (plan.doFirst != readBack.doFirst || plan.deepWork != readBack.deepWork
        || plan.rankedAll != readBack.rankedAll)
        return false;
    return reviewedChoices(plan.doFirst) == reviewedChoices(reviewed.doFirst);
}

} // namespace pacted
