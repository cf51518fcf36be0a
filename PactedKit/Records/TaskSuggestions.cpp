#include "PactedKit/Records/TaskSuggestions.h"

#include "PactedKit/Support/Json.h"

namespace pacted {

bool isOwnedByPerson(const TaskItem &task)
{
    const bool self = !task.assigneeKind || *task.assigneeKind == QLatin1String("self");
    const bool agentMade = task.createdByRole && *task.createdByRole == QLatin1String("agent");
    return self && !agentMade;
}

QString stepEvidenceKey(const QUuid &taskId, const QString &revision)
{
    return QStringLiteral("task:") + wire::uuidText(taskId).toLower() + QLatin1Char(':')
           + revision.trimmed();
}

std::optional<TaskStepSuggestion> TaskStepSuggestion::make(const TaskItem &task,
                                                           const QString &taskRevision,
                                                           const std::vector<CuratedSuggestedStep> &steps)
{
    const QString revision = taskRevision.trimmed();
    if (task.done || !isOwnedByPerson(task) || revision.isEmpty() || steps.empty())
        return std::nullopt;
    const QString key = stepEvidenceKey(task.id, revision);
    for (const auto &step : steps) {
        if (step.title.trimmed().isEmpty() || step.evidenceIds.isEmpty()
            || !step.evidenceIds.contains(key))
            return std::nullopt;
    }
    return TaskStepSuggestion{task, revision, steps};
}

namespace TaskEnrichment {

bool isEmpty(const TaskEnrichmentSuggestion &s)
{
    return !s.description && !s.estMinutes && (!s.labels || s.labels->isEmpty());
}

std::optional<QString> estimateText(const TaskEnrichmentSuggestion &s)
{
    if (!s.estMinutes)
        return std::nullopt;
    return QStringLiteral("~") + QString::number(*s.estMinutes)
           + QStringLiteral(" min \u00B7 Pacted's guess");
}

TaskEnrichmentSuggestion remaining(const TaskEnrichmentSuggestion &s, const TaskItem &task)
{
    TaskEnrichmentSuggestion out;
    out.id = s.id;
    if (!task.taskDescription && !task.taskDescriptionContent)
        out.description = s.description;
    if (!task.estMinutes)
        out.estMinutes = s.estMinutes;
    if (!task.labels || task.labels->isEmpty())
        out.labels = s.labels;
    return out;
}

} // namespace TaskEnrichment
} // namespace pacted
