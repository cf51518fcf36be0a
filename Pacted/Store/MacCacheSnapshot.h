#pragma once

// The account's cached records as one value, read from the disk cache files
// "<name>_<USER ID>" ("profile", "tasks", "subtasks", "goals", "events",
// "habits", "habitLogs", "notes", and the rows of the streamed tables the store
// keeps as rows: "goalEntries", "goalMilestones", "focus", "meals", "workouts",
// "lifts", "sleepDays", "moodLogs", "userFacts", "taskComments", "taskNoteLinks",
// "taskAsks", "taskAgentLinks"). Reading blocks on the disk cache's queue: it
// never runs on the GUI thread.

#include "PactedKit/Records/Event.h"
#include "PactedKit/Records/Goal.h"
#include "PactedKit/Records/Habit.h"
#include "PactedKit/Records/Note.h"
#include "PactedKit/Records/Profile.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Records/TaskCompanions.h"

#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <vector>


namespace pacted {

// Rows of a table as the service sent them, written as one JSON array; hashed row by
// row so the persist pass can skip an unchanged file.
struct CachedRows {
    std::vector<nlohmann::json> rows;
    template <class Info> nlohmann::json toJson(const Info &) const { return nlohmann::json(rows); }
    bool operator==(const CachedRows &) const = default;
};
inline size_t qHash(const CachedRows &value, size_t seed = 0) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, value.rows.size());
    for (const nlohmann::json &row : value.rows)
        seed = combine(seed, std::hash<nlohmann::json>{}(row));
    return seed;
}

struct MacCacheSnapshot {
    std::optional<Profile> profile;
    std::vector<TaskItem> tasks;
    std::vector<Subtask> subtasks;
    std::vector<Goal> goals;
    std::vector<Event> events;
    std::vector<Habit> habits;
    std::vector<HabitLog> habitLogs;
    std::vector<Note> notes;
    std::map<QString, std::vector<nlohmann::json>> tableRows; // by table name

    // What the person discarded on this device and the service has not confirmed yet.
    struct Discarded {
        QUuid ownerID;
        QSet<QUuid> taskIDs;
        QSet<QUuid> noteIDs;
        QSet<QString> dailyKeys;
    };

    // Missing, unreadable or undecodable files leave their field empty.
    static MacCacheSnapshot load(const QUuid &userID);
    // load(), then without what must not come back: tasks and notes of another owner,
    // and, with this account's record of discards, the discarded tasks and notes.
    static MacCacheSnapshot loadFiltered(const QUuid &userID, const std::optional<Discarded> &discarded = std::nullopt);
    static QString key(const QString &name, const QUuid &userID);
    // Streamed tables kept as rows, with the cache file name of each.
    static const std::vector<std::pair<QString, QString>> &rowFiles();

private:
    static MacCacheSnapshot loadOnQueue(const QUuid &userID);
};

} // namespace pacted
