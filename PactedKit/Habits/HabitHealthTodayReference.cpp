#include "PactedKit/Habits/HabitHealthTodayReference.h"

#include "PactedKit/Habits/HabitHealthChecks.h"

#include <QtCore/QSet>

namespace pacted {

QHash<QUuid, HabitHealthCheckinReference> HabitHealthCheckinReference::indexByHabit(const QList<Habit> &habits,
                                                                                    const QList<HabitLog> &logs,
                                                                                    const QString &dayKey)
{
    QHash<QUuid, HabitHealthCheckinReference> references;
    if (!HabitHealthChecks::isCalendarDayKey(dayKey))
        return references;
    QHash<QUuid, QUuid> owners;
    QSet<QUuid> disputed;
    for (const auto &habit : habits) {
        const auto found = owners.constFind(habit.id);
        if (found != owners.constEnd() && *found != habit.userId)
            disputed.insert(habit.id);
        owners.insert(habit.id, habit.userId);
    }
    QHash<QUuid, HabitLog> held;
    QSet<QUuid> ambiguous;
    for (const auto &log : logs) {
        const auto owner = owners.constFind(log.habitId);
        if (log.date != dayKey || owner == owners.constEnd() || *owner != log.userId || disputed.contains(log.habitId))
            continue;
        const auto previous = held.constFind(log.habitId);
        if (previous != held.constEnd() && !(*previous == log))
            ambiguous.insert(log.habitId);
        held.insert(log.habitId, log);
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const auto &log = it.value();
        if (ambiguous.contains(it.key()) || !log.done || log.markedVia != QStringLiteral("health") || log.markedByLabel
            || !log.healthReceiptId)
            continue;
        references.insert(it.key(), {*log.healthReceiptId, it.key(), log.userId, dayKey});
    }
    return references;
}

namespace TodayHabitsBlock {
TodayHabitsBlockState resolve(bool switchedOn, bool hidden, bool loaded, bool loadFailed, qint64 habitCount,
                              qint64 rowCount)
{
    if (!switchedOn || hidden)
        return TodayHabitsBlockState::hidden;
    if (rowCount > 0)
        return TodayHabitsBlockState::rows;
    if (habitCount > 0)
        return TodayHabitsBlockState::noneDueToday;
    if (loaded)
        return TodayHabitsBlockState::invitation;
    if (loadFailed)
        return TodayHabitsBlockState::unavailable;
    return TodayHabitsBlockState::arriving;
}
} // namespace TodayHabitsBlock

} // namespace pacted
