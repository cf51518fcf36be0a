#pragma once

#include "PactedKit/Records/DailyPlan.h"

#include <QtCore/QTimeZone>

namespace pacted {

// The service's proposed plan for one day (camel-case keys).
struct DailyPlanProposal
{
    QUuid userId;
    QString planDate;
    std::optional<QString> identityLine;
    std::vector<PlanItem> doFirst;
    std::vector<PlanItem> deepWork;
    std::vector<PlanItem> rankedAll;
    std::optional<QString> note;
    bool repaired = false;
    std::optional<qint64> availableMinutes;
    std::optional<QString> baselineGeneratedAt;
    std::optional<QString> proposalContextToken;
    std::optional<QString> proposalContextAsOf;
    std::optional<qint64> proposalContextRevision;
    std::vector<QUuid> excludedTaskIds;

    PACTED_RECORD_CODING(DailyPlanProposal)
};
PACTED_RECORD_HASH(DailyPlanProposal)

// The three lists of plan items as accepted.
struct AcceptedPlanSnapshot
{
    std::vector<PlanItem> doFirst;
    std::vector<PlanItem> deepWork;
    std::vector<PlanItem> rankedAll;

    PACTED_RECORD_CODING(AcceptedPlanSnapshot)
};
PACTED_RECORD_HASH(AcceptedPlanSnapshot)

// The service's answer to an acceptance.
struct PlanProposalAcceptance
{
    bool accepted = false;
    std::optional<bool> guidanceSaved;
    QString generatedAt;
    AcceptedPlanSnapshot plan;

    // Whether the plan read back after the acceptance reflects exactly what
    // the person reviewed: accepted, same generation instant, same lists, and
    // the same reviewed Top 3 choices.
    bool exactlyMatches(const DailyPlan &readBack, const DailyPlanProposal &reviewed,
                        const QTimeZone &zone = QTimeZone::systemTimeZone()) const;

    PACTED_RECORD_CODING(PlanProposalAcceptance)
};
PACTED_RECORD_HASH(PlanProposalAcceptance)

} // namespace pacted
