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
    return s;
}

} // namespace pacted
