#pragma once

#include "PactedKit/Records/AreaDef.h"

#include <vector>

namespace pacted::AreaPalette {

// The process-wide list of the person's areas; empty until first set.
// Replaced whole by AreaCatalog::syncPalette, its only writer.
std::vector<AreaDef> userAreas();
void setUserAreas(std::vector<AreaDef> areas);

// The user areas, or the built-in areas while none are set.
std::vector<AreaDef> all();

} // namespace pacted::AreaPalette
