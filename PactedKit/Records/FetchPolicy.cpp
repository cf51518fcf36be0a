#include "PactedKit/Records/FetchPolicy.h"

#include "PactedKit/Support/Json.h"

namespace pacted {

QString FetchPolicy::dayKey(const QDateTime &instant)
{
    return instant.toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString FetchPolicy::timestamp(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString FetchPolicy::dayKeyAgo(int days, const QDateTime &now)
{
    return dayKey(now.addSecs(-qint64(days) * 86400));
}

QString FetchPolicy::dayKeyAhead(int days, const QDateTime &now)
{
    return dayKey(now.addSecs(qint64(days) * 86400));
}

QString FetchPolicy::timestampAgo(int days, const QDateTime &now)
{
    return timestamp(now.addSecs(-qint64(days) * 86400));
}

bool FetchPolicy::writeTargetsAny(const WriteFields &fields, const WriteTargets &targets)
{
    const auto lookup = [&](const QString &key) -> std::optional<QString> {
        if (fields.match) {
            const auto it = fields.match->find(key);
            if (it != fields.match->end())
                return it->second.toLower();
        }
        if (fields.payload && fields.payload->is_object()) {
            const auto it = fields.payload->find(wire::toUtf8(key));
            if (it != fields.payload->end() && it->is_string())
                return wire::fromUtf8(it->get<std::string>()).toLower();
        }
        return std::nullopt;
    };
    const auto uuidIn = [&](const QString &key, const QSet<QUuid> &ids) {
        const auto text = lookup(key);
        if (!text)
            return false;
        const auto id = wire::parseUuid(*text);
        return id && ids.contains(*id);
    };

    const QString &table = fields.table;
    if (table == QLatin1String("goals"))
        return uuidIn(QStringLiteral("id"), targets.goals);
    if (table == QLatin1String("notes"))
        return uuidIn(QStringLiteral("id"), targets.notes);
    if (table == QLatin1String("tasks"))
        return uuidIn(QStringLiteral("id"), targets.tasks);
    if (table == QLatin1String("habits"))
        return uuidIn(QStringLiteral("id"), targets.habits);
    if (table == QLatin1String("habit_logs"))
        return uuidIn(QStringLiteral("habit_id"), targets.habits);
    if (table == QLatin1String("goal_entries"))
        return uuidIn(QStringLiteral("goal_id"), targets.goals);
    if (table == QLatin1String("goal_milestones")) {
        if (const auto id = lookup(QStringLiteral("id")); id && targets.milestoneIDs.contains(*id))
            return true;
        return uuidIn(QStringLiteral("goal_id"), targets.goals);
    }
    return false;
}

} // namespace pacted
