#pragma once

#include "PactedKit/Records/AreaDef.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"
#include "PactedKit/Records/TaskSuggestions.h"

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>
#include <vector>

namespace pacted {

// POST "/api/tasks/enrich": the service's enrichment of one saved task. A base
// of CaptureAPI, so callers write CaptureAPI::enrichTask.
class CaptureAPITaskEnrichment {
public:
    struct TaskEnrichmentBody {
        QString taskId; // upper-case standard text
        QString today;
        QString timezone;
        std::optional<QString> sourceText;
        std::vector<AreaRoutingHint> areaContext;
        std::optional<bool> force; // only ever true
        bool acceptsStepProposals = true;
        nlohmann::json toJson() const;
    };

    struct TaskEnrichmentResult {
        std::optional<TaskItem> task;
        std::optional<QString> taskRevision; // the task's "updated_at"
        std::optional<std::vector<CuratedSuggestedStep>> suggestedSteps;

        static Decoded<TaskEnrichmentResult> fromJson(const nlohmann::json &json);
        std::optional<TaskStepSuggestion> stepSuggestion() const;
    };

    static QCoro::Task<tl::expected<TaskEnrichmentResult, ServiceFailure>>
    enrichTask(QUuid taskId, QString today, QString timezone, std::optional<QString> sourceText,
               std::vector<AreaRoutingHint> areaContext, bool force, std::optional<CaptureAPIRequestLease> lease);
};

// The service's step record: "title", "evidenceIds", "estimatedMinutes", "goalId".
Decoded<CuratedSuggestedStep> curatedSuggestedStepFromJson(const nlohmann::json &json);

} // namespace pacted
