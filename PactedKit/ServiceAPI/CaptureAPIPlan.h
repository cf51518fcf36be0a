#pragma once

#include "PactedKit/Records/PlanProposal.h"
#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"

#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>
#include <vector>

namespace pacted {

// The service's receipt of a plan generation request.
struct PlanGenerateReceipt {
    std::optional<QString> status;
    std::optional<bool> pending;
    bool operator==(const PlanGenerateReceipt &) const = default;
};

// POST "/api/plan/generate": generate the day's plan (90 s) or propose one
// (125 s). A base of CaptureAPI.
class CaptureAPIPlan {
public:
    // The receipt, or nothing when the answer does not read as one.
    static QCoro::Task<tl::expected<std::optional<PlanGenerateReceipt>, ServiceFailure>>
    generatePlan(QString date, QString timezone, std::optional<QString> steer, std::vector<QUuid> excludeTaskIds,
                 bool rememberSteer, bool clearSavedSteer, std::optional<CaptureAPIRequestLease> lease);

    // The proposal, checked: a usable context revision, the lease's person, and
    // the named task first in "do first".
    static QCoro::Task<tl::expected<DailyPlanProposal, ServiceFailure>>
    proposePlan(QString date, QString timezone, QString steer, std::vector<QUuid> excludeTaskIds,
                std::optional<QUuid> selectedTaskId, std::optional<CaptureAPIRequestLease> lease);
};

} // namespace pacted
