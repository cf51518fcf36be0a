#pragma once

// New typed tables made from a template, complete with header row, views and
// plain projection, ready to be placed in a note. Ids come from the caller's
// generator in a fixed order: the table, the header row, the properties with
// their options, then each view and its filter group.

#include "PactedKit/Document/TypedTableResults.h"

#include <functional>

namespace pacted::PactedTableTemplates {

PactedDocBlock makeBlock(PactedTableTemplate tableTemplate, const std::function<QString()> &nextID);

} // namespace pacted::PactedTableTemplates
