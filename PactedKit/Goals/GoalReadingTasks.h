#pragma once

// Which open tasks ask for a goal's reading: a task of the goal (same goal id
// and owner, goal not archived) whose title names logging, weighing, recording
// or measuring. Logging a reading completes them; ticking one can ask for the
// reading first.

#include "PactedKit/Records/Goal.h"
#include "PactedKit/Records/Task.h"

#include <optional>
#include <vector>

namespace pacted::GoalReadingTasks {

bool asksForReading(const TaskItem &task, const Goal &goal);
// The goal's open reading tasks, in task order.
std::vector<TaskItem> readingTasks(const Goal &goal, const std::vector<TaskItem> &tasks);
// The first goal the task is a reading task of.
std::optional<Goal> readingGoal(const TaskItem &task, const std::vector<Goal> &goals);

} // namespace pacted::GoalReadingTasks
