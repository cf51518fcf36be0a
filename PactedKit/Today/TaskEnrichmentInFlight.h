#pragma once

// At most one enrichment request per task, process-wide, and when each task's
// last request finished. Safe from any thread; begin's test-and-insert is one
// atomic step.

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <vector>

namespace pacted {

class TaskEnrichmentInFlight
{
public:
    static TaskEnrichmentInFlight &shared();

    // True when the caller may start the request: the task is not in flight
    // and, with a positive cooldown, its last one finished at least that long ago.
    bool begin(const QUuid &taskId, const QDateTime &now, double cooldownSeconds);
    // Ends the tasks' requests at `at`; past 512 remembered finishes, those
    // older than an hour are forgotten.
    void finish(const std::vector<QUuid> &taskIds, const QDateTime &at);
    bool contains(const QUuid &taskId) const;
    void reset();

private:
    mutable QMutex m_lock;
    QSet<QUuid> m_inFlight;
    QHash<QUuid, QDateTime> m_finishedAt;
};

namespace TodayModifyPlanEmpty {

inline const QString title = QStringLiteral("No Top 3 yet today");
inline const QString message = QStringLiteral(
    "Modify plan reshapes your three once you have them. Tell Pacted what matters today and review the three before saving.");
inline const QString prompt = QStringLiteral("What matters today?");
inline const QString placeholder = QStringLiteral("Deep work first, errands after");
inline const QString nothingToPlanMessage = QStringLiteral("Nothing to plan yet \u00B7 add a task first");

enum class ReplanOutcome { nothingToPlan, namedTaskUnavailable };
QString outcomeMessage(ReplanOutcome outcome);

} // namespace TodayModifyPlanEmpty

} // namespace pacted
