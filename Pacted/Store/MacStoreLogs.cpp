// Logged activity: focus sessions (saved only once the queue holds the row
// durably), workouts, and today's meals.

#include "Pacted/Store/MacStore.h"

#include "PactedKit/Calendar/DayKeys.h"

#include <cmath>

namespace pacted {

namespace {

std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

bool MacStore::setFocusSessions(const std::vector<FocusSession> &sessions)
{
    if (!storeAssign(m_focusSessions, sessions))
        return false;
    emit focusSessionsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    return true;
}

bool MacStore::setWorkouts(const std::vector<Workout> &workouts)
{
    if (!storeAssign(m_workouts, workouts))
        return false;
    emit workoutsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    return true;
}

bool MacStore::setMeals(const std::vector<Meal> &meals)
{
    if (!storeAssign(m_meals, meals))
        return false;
    emit mealsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    return true;
}

QCoro::Task<bool> MacStore::saveFocusSession(QUuid sessionID, MacAccountScope scope, QDateTime endedAt, qint64 minutes,
                                             QString mode, std::optional<QUuid> taskID, std::optional<QUuid> goalID,
                                             std::optional<QString> label, bool completed)
{
    QPointer<MacStore> self(this);
    if (!isScopeCurrent(scope))
        co_return false;
    FocusSession session;
    session.id = sessionID;
    session.userId = scope.userID;
    session.startedAt = rowTimestampText(endedAt.addSecs(-minutes * 60));
    session.endedAt = rowTimestampText(endedAt);
    session.minutes = minutes;
    session.mode = mode;
    session.taskId = taskID;
    session.completed = completed;
    session.goalId = goalID;
    session.label = label;
    if (completed)
        session.day = localDateKey(m_clock.now());
    auto row = encodeRowObject(session);
    if (!row) {
        refuseUnencodable(QStringLiteral("a focus session"), row.error());
        co_return false;
    }
    // The write id is the session's own: saving the same session again
    // replaces its queued row instead of adding a second one.
    PendingWrite write = PendingWrite::make(sessionID, QStringLiteral("focus_sessions"), WriteOp::upsert, std::nullopt,
                                            std::nullopt, QStringLiteral("id"), std::move(*row), m_clock.now());
    auto admitting = m_queue->enqueueDurable(std::move(write));
    const bool admitted = co_await std::move(admitting);
    if (!admitted || !self || !isScopeCurrent(scope))
        co_return false;

    const auto existing = std::find_if(m_focusSessions.begin(), m_focusSessions.end(),
                                       [&](const FocusSession &s) { return s.id == sessionID; });
    if (existing != m_focusSessions.end())
        *existing = session;
    else
        m_focusSessions.insert(m_focusSessions.begin(), session);
    emit focusSessionsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    schedulePersist();
    if (completed && minutes >= 1 && session.day)
        applyRecordDelta(RecordDelta::make(RecordUnitKind::focus, wire::uuidText(sessionID), *session.day, true,
                                           session.endedAt, QStringLiteral("client"), std::nullopt, std::nullopt,
                                           label.value_or(QStringLiteral("Focus"))));
    co_return true;
}

qint64 MacStore::completedFocusMinutes() const
{
    qint64 total = 0;
    for (const FocusSession &s : m_focusSessions)
        if (s.completed && s.minutes)
            total += *s.minutes;
    return total;
}

qint64 MacStore::todayFocusMinutes() const
{
    const QString today = localDateKey(m_clock.now());
    qint64 total = 0;
    for (const FocusSession &s : m_focusSessions) {
        if (!s.completed || !s.minutes || !s.endedAt)
            continue;
        const auto ended = daykeys::parseTimestamp(*s.endedAt);
        if (ended && localDateKey(*ended) == today)
            total += *s.minutes;
    }
    return total;
}

std::optional<Workout> MacStore::logWorkout(const QString &name, const std::optional<QString> &subtitle,
                                            const std::optional<QString> &load, std::optional<double> durationMinutes,
                                            const std::optional<QString> &area,
                                            const std::optional<MacAccountScope> &scope)
{
    if (!m_uid || !scope || !isScopeCurrent(*scope))
        return std::nullopt;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (durationMinutes
        && (!std::isfinite(*durationMinutes) || *durationMinutes <= 0 || *durationMinutes >= 9223372036854775808.0))
        return std::nullopt;
    Workout workout;
    workout.id = QUuid::createUuid();
    workout.userId = *m_uid;
    workout.name = trimmed;
    workout.area = trimmedOrNone(area);
    workout.subtitle = trimmedOrNone(subtitle);
    workout.load = trimmedOrNone(load);
    workout.planned = false;
    workout.loggedAt = rowTimestampText(m_clock.now());
    workout.status = QStringLiteral("done");
    workout.durationMin = durationMinutes;
    auto row = encodeRowObject(workout);
    if (!row) {
        refuseUnencodable(QStringLiteral("a workout"), row.error());
        return std::nullopt;
    }
    m_workouts.insert(m_workouts.begin(), workout);
    emit workoutsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    queueWrite(makeWrite(QStringLiteral("workouts"), WriteOp::insert, std::nullopt, std::move(*row)));
    schedulePersist();
    showToast(QStringLiteral("Logged ") + trimmed + QLatin1Char('.'));
    return workout;
}

void MacStore::setWorkoutDone(const QUuid &workoutID, bool done)
{
    const auto it = std::find_if(m_workouts.begin(), m_workouts.end(), [&](const Workout &w) { return w.id == workoutID; });
    if (it == m_workouts.end())
        return;
    const QString name = it->name;
    Workout changed = *it;
    changed.status = done ? QStringLiteral("done") : QStringLiteral("planned");
    std::optional<QString> stamped;
    if (done && !changed.loggedAt) {
        stamped = rowTimestampText(m_clock.now());
        changed.loggedAt = stamped;
    }
    *it = changed;
    emit workoutsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    nlohmann::json payload{{"status", wire::toUtf8(*changed.status)}};
    if (stamped)
        payload["logged_at"] = wire::toUtf8(*stamped);
    queueWrite(makeWrite(QStringLiteral("workouts"), WriteOp::update,
                         WriteMatch{{QStringLiteral("id"), wire::uuidText(workoutID)}}, std::move(payload)));
    schedulePersist();
    showToast(done ? QStringLiteral("Marked ") + name + QStringLiteral(" done.")
                   : QStringLiteral("Reopened ") + name + QLatin1Char('.'));
}

std::vector<Meal> MacStore::todayMeals() const
{
    const QString today = localDateKey(m_clock.now());
    std::vector<Meal> meals;
    for (const Meal &meal : m_meals) {
        const auto logged = daykeys::parseTimestamp(meal.loggedAt);
        if (logged && localDateKey(*logged) == today)
            meals.push_back(meal);
    }
    return meals;
}

} // namespace pacted
