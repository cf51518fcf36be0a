#include "PactedKit/Tasks/EnrichmentSettlement.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/Tasks/TaskSuggestions.h"

namespace pacted::TaskEnrichmentSettlement {

std::optional<EnrichmentSettlement> settlementWrite(const TaskEnrichmentSuggestion &suggestion,
                                                    const TaskItem &task, bool applying, Clock &clock)
{
    if (!task.enrichmentSuggestion || !(*task.enrichmentSuggestion == suggestion))
        return std::nullopt;
    EnrichmentSettlement out{task, {}};
    TaskRowUpdate &write = out.write;
    write.payload.insert_or_assign(QStringLiteral("enrichment_suggestion"), JSONValue(nullptr));
    write.expectedMatch.insert_or_assign(QStringLiteral("enrichment_suggestion->>id"),
                                         JSONValue(wire::uuidText(suggestion.id).toLower()));
    if (applying) {
        const TaskEnrichmentSuggestion rest = TaskEnrichment::remaining(suggestion, task);
        if (rest.description) {
            out.task.taskDescription = rest.description;
            write.payload.insert_or_assign(QStringLiteral("description"), JSONValue(*rest.description));
            write.expectedMatch.insert_or_assign(QStringLiteral("description"), JSONValue(nullptr));
            write.expectedMatch.insert_or_assign(QStringLiteral("description_content"), JSONValue(nullptr));
        }
        if (rest.estMinutes) {
            out.task.estMinutes = rest.estMinutes;
            write.payload.insert_or_assign(QStringLiteral("est_minutes"), JSONValue(*rest.estMinutes));
            write.expectedMatch.insert_or_assign(QStringLiteral("est_minutes"), JSONValue(nullptr));
        }
        if (rest.labels && !rest.labels->isEmpty()) {
            out.task.labels = rest.labels;
            JSONArray labels;
            for (const QString &label : *rest.labels)
                labels.push_back(JSONValue(label));
            write.payload.insert_or_assign(QStringLiteral("labels"), JSONValue(std::move(labels)));
            write.expectedMatch.insert_or_assign(
                QStringLiteral("labels"),
                task.labels ? JSONValue(QStringLiteral("{}")) : JSONValue(nullptr));
        }
    }
    out.task.enrichmentSuggestion.reset();
    write.id = QUuid::createUuid();
    write.match = {{QStringLiteral("id"), wire::uuidText(task.id)},
                   {QStringLiteral("user_id"), wire::uuidText(task.userId)}};
    write.queuedAt = clock.now();
    return out;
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
