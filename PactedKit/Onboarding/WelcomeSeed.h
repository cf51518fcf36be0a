#pragma once

#include "PactedKit/Records/Task.h"

namespace pacted::WelcomeSeed {

// Whether the task is one of the starter tasks that the welcome seed created
// for the person. The welcome seed flow owns this rule and fills it in; until
// then no task counts as a seeded copy (the name-based starter id still does).
inline bool isSeededStarterCopy(const TaskItem &)
{
    return false;
}

} // namespace pacted::WelcomeSeed
