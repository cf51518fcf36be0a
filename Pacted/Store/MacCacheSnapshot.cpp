#include "Pacted/Store/MacCacheSnapshot.h"

#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

QString MacCacheSnapshot::key(const QString &name, const QUuid &userID)
{
    return name + QLatin1Char('_') + wire::uuidText(userID);
}

MacCacheSnapshot MacCacheSnapshot::load(const QUuid &userID)
{
    // One hop onto the disk cache's queue for every file, in order.
    return DiskCache::sync([userID] { return loadOnQueue(userID); });
}

MacCacheSnapshot MacCacheSnapshot::loadOnQueue(const QUuid &userID)
{
    MacCacheSnapshot s;
    s.profile = DiskCache::load<Profile>(key(QStringLiteral("profile"), userID));
    auto take = [&](auto &field, const char *name) {
        using T = std::decay_t<decltype(field)>;
        if (auto value = DiskCache::load<T>(key(QString::fromLatin1(name), userID)))
            field = std::move(*value);
    };
    take(s.tasks, "tasks");
    take(s.subtasks, "subtasks");
    take(s.goals, "goals");
    take(s.events, "events");
    take(s.habits, "habits");
    take(s.habitLogs, "habitLogs");
    take(s.notes, "notes");
    for (const auto &[table, name] : rowFiles())
        if (auto rows = DiskCache::load<nlohmann::json>(key(name, userID)); rows && rows->is_array())
            s.tableRows[table] = rows->get<std::vector<nlohmann::json>>();
    return s;
}

const std::vector<std::pair<QString, QString>> &MacCacheSnapshot::rowFiles()
{
    static const std::vector<std::pair<QString, QString>> files{
        {"goal_entries", "goalEntries"}, {"goal_milestones", "goalMilestones"}, {"focus_sessions", "focus"},
        {"meals", "meals"},              {"workouts", "workouts"},              {"lifts", "lifts"},
        {"sleep_days", "sleepDays"},     {"mood_logs", "moodLogs"},             {"user_facts", "userFacts"},
        {"task_comments", "taskComments"}, {"task_note_links", "taskNoteLinks"}, {"task_asks", "taskAsks"},
        {"task_agent_links", "taskAgentLinks"}};
    return files;
}

MacCacheSnapshot MacCacheSnapshot::loadFiltered(const QUuid &userID, const std::optional<Discarded> &discarded)
{
    MacCacheSnapshot s = load(userID);
    const bool known = discarded && discarded->ownerID == userID;
    std::erase_if(s.tasks, [&](const TaskItem &t) {
        return t.userId != userID || (known && discarded->taskIDs.contains(t.id));
    });
    std::erase_if(s.notes, [&](const Note &n) {
        return n.userId != userID
               || (known && (discarded->noteIDs.contains(n.id) || discarded->dailyKeys.contains(n.dailyKey.value_or(QString()))));
    });
    return s;
}

} // namespace pacted
