#pragma once

// The account's cached records as one value, read from the disk cache files
// "<name>_<USER ID>" ("profile", "tasks", "subtasks", "goals", "events",
// "habits", "habitLogs", "notes"). Reading blocks on the disk cache's queue: it
// never runs on the GUI thread.

#include "PactedKit/Records/Event.h"
#include "PactedKit/Records/Goal.h"
#include "PactedKit/Records/Habit.h"
#include "PactedKit/Records/Note.h"
#include "PactedKit/Records/Profile.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Records/TaskCompanions.h"

#include <QtCore/QUuid>

#include <optional>
#include <vector>

namespace pacted {

struct MacCacheSnapshot {
    std::optional<Profile> profile;
    std::vector<TaskItem> tasks;
    std::vector<Subtask> subtasks;
    std::vector<Goal> goals;
    std::vector<Event> events;
    std::vector<Habit> habits;
    std::vector<HabitLog> habitLogs;
    std::vector<Note> notes;

    // Missing, unreadable or undecodable files leave their field empty.
    static MacCacheSnapshot load(const QUuid &userID);
    static QString key(const QString &name, const QUuid &userID);
};

} // namespace pacted
