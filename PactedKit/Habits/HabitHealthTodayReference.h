#pragma once

// What ties a Today habit row to the receipt of its automatic check-in, and the state
// and texts of the Today habits block.

#include "PactedKit/Records/Habit.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QUuid>

namespace pacted {

struct HabitHealthCheckinReference
{
    QUuid receiptID;
    QUuid habitID;
    QUuid ownerID;
    QString dayKey;

    const QUuid &id() const { return receiptID; }
    // One reference per habit for the day: only for a done log marked via "health" with a
    // receipt id and no person's label, of a habit with one owner and one log that day.
    static QHash<QUuid, HabitHealthCheckinReference> indexByHabit(const QList<Habit> &habits,
                                                                  const QList<HabitLog> &logs, const QString &dayKey);
    bool operator==(const HabitHealthCheckinReference &) const = default;
};

enum class TodayHabitsBlockState { hidden, arriving, unavailable, invitation, noneDueToday, rows };

namespace TodayHabitsBlock {
// Loaded data wins over a failed load; a failure shows only while nothing is known.
TodayHabitsBlockState resolve(bool switchedOn, bool hidden, bool loaded, bool loadFailed, qint64 habitCount,
                              qint64 rowCount);
} // namespace TodayHabitsBlock

namespace HabitsZeroStateCopy {
inline const QString title = QStringLiteral("Track your habits");
inline const QString message = QStringLiteral("Add a habit you want to keep.");
inline const QString addHabitAction = QStringLiteral("Add habit");
inline const QString hideAction = QStringLiteral("Hide habits on Today");
inline const QString hideFootnote = QStringLiteral("Turn it back on in Today note settings");
inline const QString unavailableMessage = QStringLiteral("Habits aren't available right now.");
inline const QString noneDueMessage = QStringLiteral("No habits due today.");
} // namespace HabitsZeroStateCopy

} // namespace pacted
