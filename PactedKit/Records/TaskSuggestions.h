#pragma once

// Help the service proposes for a task: step suggestions, accepted only when
// every step cites the task at the revision they were made for, and the
// parts of an enrichment suggestion that the task still lacks.

#include "PactedKit/Records/Task.h"
#include "PactedKit/Records/TaskEnrichmentSuggestion.h"

#include <optional>
#include <vector>

namespace pacted {

// One step proposed by the service (the note organisation service's step
// record, as far as tasks read it).
struct CuratedSuggestedStep
{
    QString title;
    QStringList evidenceIds;
    std::optional<qint64> estimatedMinutes;
    std::optional<QUuid> goalId;
    bool operator==(const CuratedSuggestedStep &) const = default;
};

// True when the task is assigned to the person (or to no one) and was not
// created in the agent role.
bool isOwnedByPerson(const TaskItem &task);

// "task:" + the task id in lower case + ":" + the trimmed revision.
QString stepEvidenceKey(const QUuid &taskId, const QString &revision);

struct TaskStepSuggestion
{
    TaskItem task;
    QString taskRevision;
    std::vector<CuratedSuggestedStep> steps;

    // Nothing for a done task, a task not the person's own, a blank
    // revision, no steps, or any step without a title or without the
    // task's evidence key.
    static std::optional<TaskStepSuggestion> make(const TaskItem &task, const QString &taskRevision,
                                                  const std::vector<CuratedSuggestedStep> &steps);
    bool operator==(const TaskStepSuggestion &) const = default;
};

namespace TaskEnrichment {
// No description, no estimate and no (or an empty) label list.
bool isEmpty(const TaskEnrichmentSuggestion &suggestion);
// "~25 min · Pacted's guess".
std::optional<QString> estimateText(const TaskEnrichmentSuggestion &suggestion);
// Only what the task still lacks; the same id.
TaskEnrichmentSuggestion remaining(const TaskEnrichmentSuggestion &suggestion, const TaskItem &task);
} // namespace TaskEnrichment

} // namespace pacted
