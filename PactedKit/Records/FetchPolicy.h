#pragma once

#include <nlohmann/json.hpp>

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <map>
#include <optional>

namespace pacted {

// The read windows of the account's history, the two date forms its read filters use, and
// the rule that tells whether a queued write changes given records. Days are 86,400-second
// steps back or ahead of now, not calendar days.
namespace FetchPolicy {

inline constexpr int mealsWindowDays = 90;
inline constexpr int mealsLimit = 500;
inline constexpr int eventsPastDays = 60;
inline constexpr int tasksDoneWindowDays = 30;
inline constexpr int secondaryPastDays = 60; // declared with the others; no read uses it
inline constexpr int eventsFutureDays = 400;
inline constexpr int habitLogsWindowDays = 180;
inline constexpr int focusSessionsWindowDays = 120;
inline constexpr int goalEntriesWindowDays = 365;
inline constexpr int weightLogsWindowDays = 365;
inline constexpr int liftsWindowDays = 365;
inline constexpr double deltaOverlapSeconds = 120.0;

// "yyyy-MM-dd" of the UTC calendar date of the instant.
QString dayKey(const QDateTime &instant);
// ISO 8601 internet date-time in UTC with whole seconds: "2024-05-01T10:34:56Z".
QString timestamp(const QDateTime &instant);

QString dayKeyAgo(int days, const QDateTime &now = QDateTime::currentDateTimeUtc());
QString dayKeyAhead(int days, const QDateTime &now = QDateTime::currentDateTimeUtc());
QString timestampAgo(int days, const QDateTime &now = QDateTime::currentDateTimeUtc());

// Record ids of the four kinds, and goal milestone ids as lower-case text.
struct WriteTargets {
    QSet<QUuid> goals;
    QSet<QUuid> notes;
    QSet<QUuid> habits;
    QSet<QUuid> tasks;
    QSet<QString> milestoneIDs;
};

// The parts of a queued write the rule reads.
struct WriteFields {
    QString table;
    std::optional<std::map<QString, QString>> match;
    std::optional<nlohmann::json> payload; // an object; only its text values count
};

// Whether a write on `fields.table` changes one of `targets`: "goals", "notes", "tasks" and
// "habits" by "id"; "habit_logs" by "habit_id"; "goal_entries" by "goal_id";
// "goal_milestones" by the lower-case "id" text among the milestones, else by "goal_id".
// A key is looked up in `match` first, then among the text values of `payload`.
bool writeTargetsAny(const WriteFields &fields, const WriteTargets &targets);

// The same for any queued-write type with `table`, `match` and `payload` members.
template<class Write>
bool writeTargetsAny(const Write &write, const WriteTargets &targets)
    requires requires { write.table; write.match; write.payload; }
{
    return writeTargetsAny(WriteFields{write.table, write.match, write.payload}, targets);
}

} // namespace FetchPolicy

} // namespace pacted
