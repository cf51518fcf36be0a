#pragma once

#include "PactedKit/Support/Json.h"

namespace pacted {

// An enrichment offered for a task: a better description, an estimate and
// labels. Nested in a task row under "enrichment_suggestion".
struct TaskEnrichmentSuggestion
{
    QUuid id;
    std::optional<QString> description;
    std::optional<qint64> estMinutes;
    std::optional<QStringList> labels;

    PACTED_RECORD_CODING(TaskEnrichmentSuggestion)
};
PACTED_RECORD_HASH(TaskEnrichmentSuggestion)

} // namespace pacted
