#include "PactedKit/Records/AreaPalette.h"

#include "PactedKit/Records/AreaCatalog.h"

#include <mutex>

namespace pacted::AreaPalette {

namespace {
std::mutex &guard()
{
    static std::mutex m;
    return m;
}
std::vector<AreaDef> &storage()
{
    static std::vector<AreaDef> areas;
    return areas;
}
} // namespace

std::vector<AreaDef> userAreas()
{
    std::lock_guard lock(guard());
    return storage();
}

void setUserAreas(std::vector<AreaDef> areas)
{
    std::lock_guard lock(guard());
    storage() = std::move(areas);
}

std::vector<AreaDef> all()
{
    auto areas = userAreas();
    return areas.empty() ? AreaCatalog::defaults() : areas;
}

} // namespace pacted::AreaPalette
