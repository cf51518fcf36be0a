#include "PactedKit/Records/TaskEnrichmentSuggestion.h"

namespace pacted {

namespace {
const auto &fields()
{
    using T = TaskEnrichmentSuggestion;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("description", &T::description, Rule::Optional),
        field("est_minutes", &T::estMinutes, Rule::Optional),
        field("labels", &T::labels, Rule::Optional),
    };
    return table;
}
} // namespace

PACTED_DEFINE_RECORD_CODING(TaskEnrichmentSuggestion, fields)

} // namespace pacted
