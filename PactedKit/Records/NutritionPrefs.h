#pragma once

#include "PactedKit/Support/Json.h"

namespace pacted {

// The person's nutrition preferences: a diet preset, principles and custom
// words. Read tolerantly: a malformed key gives its empty value.
struct NutritionPrefs
{
    std::optional<QString> diet;
    QStringList principles;
    QString custom;

    PACTED_RECORD_CODING(NutritionPrefs)
};
PACTED_RECORD_HASH(NutritionPrefs)

} // namespace pacted
