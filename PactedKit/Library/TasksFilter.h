#pragma once

#include "PactedKit/Records/AreaDef.h"
#include "PactedKit/Records/Task.h"

#include <functional>
#include <set>

namespace pacted {

// The task list's filter. Areas are matched by identity through the area
// catalog; the other criteria belong to the task list's own matcher, passed
// in by its owner.
struct TasksFilter
{
    std::set<QString> areas;
    std::set<QString> priorities;
    std::set<QString> labels;
    bool quickWinsOnly = false;

    // Whether a task row shows its area mark under this filter.
    bool rowShowsAreaMark(const std::optional<QString> &value, const std::vector<AreaDef> &profileAreas) const;

    // The area criterion by identity, then `baseMatches` on a copy of the
    // filter whose areas are emptied.
    bool matches(const TaskItem &task, const std::vector<AreaDef> &profileAreas,
                 const std::function<bool(const TaskItem &, const TasksFilter &)> &baseMatches) const;

    bool operator==(const TasksFilter &) const = default;
};

} // namespace pacted
