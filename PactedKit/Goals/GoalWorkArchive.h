#pragma once

// The open work of archived goals, held apart from the live lists: an open task
// or an active habit of one of the person's archived goals leaves the visible
// lists; held work whose goal is no longer archived (or is gone) comes back.
// Rows of other people pass through untouched.

#include "PactedKit/Records/Goal.h"
#include "PactedKit/Records/Habit.h"
#include "PactedKit/Records/Task.h"

#include <vector>

namespace pacted {

struct GoalWorkArchive
{
    std::vector<TaskItem> tasks;
    std::vector<Habit> habits;

    struct Projection;
    // Pure; safe on any thread.
    static Projection project(const std::vector<Goal> &goals, const std::vector<TaskItem> &tasks,
                              const std::vector<Habit> &habits, const QUuid &userID, const GoalWorkArchive &archive);
    // `tasks` followed by the archive's tasks whose ids it lacks.
    std::vector<TaskItem> appendingMissingTasks(const std::vector<TaskItem> &tasks) const;

    bool isEmpty() const { return tasks.empty() && habits.empty(); }
    bool operator==(const GoalWorkArchive &) const = default;
};

struct GoalWorkArchive::Projection
{
    std::vector<TaskItem> tasks;
    std::vector<Habit> habits;
    GoalWorkArchive hidden;
};

} // namespace pacted
