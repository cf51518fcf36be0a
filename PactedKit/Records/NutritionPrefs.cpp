#include "PactedKit/Records/NutritionPrefs.h"

namespace pacted {

namespace {
const auto &prefsFields()
{
    using T = NutritionPrefs;
    static const auto table = std::tuple{
        field("diet", &T::diet, Rule::Tolerant),
        field("principles", &T::principles, Rule::Tolerant),
        field("custom", &T::custom, Rule::Tolerant),
    };
    return table;
}
} // namespace

PACTED_DEFINE_RECORD_CODING(NutritionPrefs, prefsFields)

} // namespace pacted
