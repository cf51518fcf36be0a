#include "PactedKit/Tasks/EnrichmentSettlement.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/Records/TaskSuggestions.h"

namespace pacted::TaskEnrichmentSettlement {

std::optional<EnrichmentSettlement> settlementWrite(const TaskEnrichmentSuggestion &suggestion,
                                                    const TaskItem &task, bool applying, Clock &clock)
{
    if (!task.enrichmentSuggestion || !(*task.enrichmentSuggestion == suggestion))
        return std::nullopt;
    TaskItem updated = task;
    nlohmann::json payload{{"enrichment_suggestion", nullptr}};
    nlohmann::json expected{{"enrichment_suggestion->>id", wire::toUtf8(wire::uuidText(suggestion.id).toLower())}};
    if (applying) {
        const TaskEnrichmentSuggestion rest = TaskEnrichment::remaining(suggestion, task);
        if (rest.description) {
            updated.taskDescription = rest.description;
            payload["description"] = wire::toUtf8(*rest.description);
            expected["description"] = nullptr;
            expected["description_content"] = nullptr;
        }
        if (rest.estMinutes) {
            updated.estMinutes = rest.estMinutes;
            payload["est_minutes"] = *rest.estMinutes;
            expected["est_minutes"] = nullptr;
        }
        if (rest.labels && !rest.labels->isEmpty()) {
            updated.labels = rest.labels;
            nlohmann::json labels = nlohmann::json::array();
            for (const QString &label : *rest.labels)
                labels.push_back(wire::toUtf8(label));
            payload["labels"] = labels;
            expected["labels"] = task.labels ? nlohmann::json("{}") : nlohmann::json(nullptr);
        }
    }
    updated.enrichmentSuggestion.reset();
    const WriteMatch match{{QStringLiteral("id"), wire::uuidText(task.id)},
                           {QStringLiteral("user_id"), wire::uuidText(task.userId)}};
    return EnrichmentSettlement{updated,
                                PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"),
                                                   WriteOp::update, match, expected, std::nullopt,
                                                   payload, clock.now())};
}

QCoro::Task<bool> settle(TaskEnrichmentSuggestion suggestion, bool applying, CurrentTask currentTask,
                         Enqueue enqueue, Commit commit, Clock &clock)
{
    const auto first = currentTask();
    if (!first)
        co_return false;
    const auto prepared = settlementWrite(suggestion, *first, applying, clock);
    if (!prepared)
        co_return false;
    if (!co_await enqueue(prepared->write))
        co_return false;
    const auto reread = currentTask();
    if (!reread || reread->id != first->id || reread->userId != first->userId)
        co_return false;
    const auto again = settlementWrite(suggestion, *reread, applying, clock);
    if (!again || again->write.payload != prepared->write.payload
        || again->write.expectedMatch != prepared->write.expectedMatch)
        co_return false;
    co_return commit(*reread, *again, prepared->write);
}

} // namespace pacted::TaskEnrichmentSettlement
