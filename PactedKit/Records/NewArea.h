#pragma once

#include "PactedKit/Records/AreaDef.h"

#include <tl/expected.hpp>

#include <vector>

namespace pacted::AreaCatalog {

// Why a typed name did not become a new area.
struct NewAreaRefusal
{
    enum class Kind { empty, duplicate };
    Kind kind = Kind::empty;
    std::optional<AreaDef> existing; // the area it duplicates
};

// A new area from a typed name: trimmed, inner white space collapsed; refused
// when it holds no letter or digit, or when an existing area has the same key
// or the same trimmed name (ignoring case). Its colour is the first palette
// colour no existing area uses. No side effects.
tl::expected<AreaDef, NewAreaRefusal> makeArea(const QString &label, const std::vector<AreaDef> &existing);

// The key of a name: lower case, letters and digits kept, spaces, "-" and
// "_" as single "_", nothing else, no "_" at the ends.
QString areaKey(const QString &collapsedLabel);

} // namespace pacted::AreaCatalog
