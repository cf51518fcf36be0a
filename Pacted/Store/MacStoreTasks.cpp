// Task mutations: completion with its seven columns, "Not today" and the
// re-read of a task once its writes settled.

#include "Pacted/Store/MacStore.h"

#include "PactedKit/Calendar/TemporalClockText.h"
#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/Tasks/TaskReminderScheduler.h"
#include "PactedKit/Tasks/TaskSnooze.h"
#include "PactedKit/Telemetry/DayBoundary.h"

namespace pacted {

namespace {

const QString tasksTable = QStringLiteral("tasks");
const QString clientVia = QStringLiteral("client");

WriteMatch idMatch(const QUuid &id)
{
    return WriteMatch{{QStringLiteral("id"), wire::uuidText(id)}};
}

} // namespace

void MacStore::setTaskDone(const QUuid &taskID, bool done, bool announce, bool askForGoalReading)
{
    const int index = taskIndex(taskID);
    if (index < 0)
        return;
    if (done && askForGoalReading && goalAwaitingReading) {
        if (auto goal = goalAwaitingReading(m_tasks[size_t(index)], m_goals)) {
            setPendingGoalReading(goal);
            return;
        }
    }
    const bool wasDone = m_tasks[size_t(index)].done;
    const bool recurring = m_tasks[size_t(index)].recurrence.has_value();

    mutateTask(index, [&](TaskItem &t) { t.done = done; });
    if (done && m_taskReminderCenter)
        TaskReminderScheduler::cancel(taskID, *m_taskReminderCenter);

    const QDateTime now = m_clock.now();
    const QString stamp = rowTimestampText(now);
    const QString day = localDateKey(now);
    const auto whenDone = [done](const QString &value) { return done ? std::optional<QString>(value) : std::nullopt; };
    mutateTask(index, [&](TaskItem &t) { t.completedAt = whenDone(stamp); });
    mutateTask(index, [&](TaskItem &t) { t.completedDay = whenDone(day); });
    mutateTask(index, [&](TaskItem &t) { t.completedVia = whenDone(clientVia); });
    mutateTask(index, [&](TaskItem &t) { t.completedByKind.reset(); });
    mutateTask(index, [&](TaskItem &t) { t.completedByLabel.reset(); });
    mutateTask(index, [&](TaskItem &t) { t.completionAcceptedAt.reset(); });

    nlohmann::json payload = {
        {"done", done},
        {"completed_at", rowText(whenDone(stamp))},
        {"completed_day", rowText(whenDone(day))},
        {"completed_via", rowText(whenDone(clientVia))},
        {"completed_by_kind", nullptr},
        {"completed_by_label", nullptr},
        {"completion_accepted_at", nullptr},
    };
    queueWrite(makeWrite(tasksTable, WriteOp::update, idMatch(taskID), std::move(payload)));
    if (recurring) {
        auto settling = refreshTasksWhenSettled(taskID);
        Q_UNUSED(settling);
    }
    schedulePersist();

    const TaskItem t = m_tasks[size_t(index)];
    applyRecordDelta(RecordDelta::make(RecordUnitKind::task, wire::uuidText(t.id), day, done, whenDone(stamp),
                                       clientVia, std::nullopt, std::nullopt, t.title));
    scheduleTaskReminderSync(t.userId);
    if (done) {
        if (!wasDone) {
            const bool starter = isStarterTask && isStarterTask(t);
            Analytics::track(AnalyticsEvent::taskCompleted,
                             {{QStringLiteral("source"), QStringLiteral("app")},
                              {QStringLiteral("starter"), starter ? QStringLiteral("true") : QStringLiteral("false")}});
        }
        if (onTaskCompleted)
            onTaskCompleted(t.id, t.userId);
        if (announce)
            showToast(QStringLiteral("Task completed"));
    }
}

std::optional<QString> MacStore::snoozeTaskNotToday(const QUuid &taskID, bool announce)
{
    const int index = taskIndex(taskID);
    if (index < 0)
        return std::nullopt;
    const QString today = formatLocalDayKey(m_clock.now());
    const std::optional<QString> previous = m_tasks[size_t(index)].planSnoozeUntil;
    const std::optional<QString> next = TaskSnooze::nextHoldDay(previous, today);
    if (!next)
        return std::nullopt;
    setTaskPlanSnoozeUntil(taskID, next);
    if (announce) {
        QPointer<MacStore> self(this);
        const QString label = Temporal::shortDateLabel(next).value_or(*next);
        showToast(QStringLiteral("Not today · back ") + label, ToastKind::confirm, std::nullopt, {},
                  ToastUndo{QStringLiteral("Undo"), [self, taskID, previous] {
                                if (self)
                                    self->setTaskPlanSnoozeUntil(taskID, previous);
                            }});
    }
    return next;
}

void MacStore::setTaskPlanSnoozeUntil(const QUuid &taskID, const std::optional<QString> &dayKey)
{
    const int index = taskIndex(taskID);
    if (index < 0)
        return;
    mutateTask(index, [&](TaskItem &t) { t.planSnoozeUntil = dayKey; });
    queueWrite(makeWrite(tasksTable, WriteOp::update, idMatch(taskID),
                         nlohmann::json{{"plan_snooze_until", rowText(dayKey)}}));
    schedulePersist();
}

namespace {

std::optional<QString> trimmedOptional(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

void MacStore::renameTask(const QUuid &taskID, const QString &title)
{
    const QString trimmed = title.trimmed();
    const int index = taskIndex(taskID);
    if (trimmed.isEmpty() || index < 0 || m_tasks[size_t(index)].title == trimmed)
        return;
    mutateTask(index, [&](TaskItem &t) { t.title = trimmed; });
    queueWrite(makeWrite(tasksTable, WriteOp::update, idMatch(taskID), nlohmann::json{{"title", wire::toUtf8(trimmed)}}));
    schedulePersist();
}

void MacStore::setTaskPriority(const QUuid &taskID, const QString &priority)
{
    const int index = taskIndex(taskID);
    if (index < 0 || m_tasks[size_t(index)].priority == priority)
        return;
    mutateTask(index, [&](TaskItem &t) { t.priority = priority; });
    queueWrite(makeWrite(tasksTable, WriteOp::update, idMatch(taskID),
                         nlohmann::json{{"priority", wire::toUtf8(priority)}}));
    schedulePersist();
}

void MacStore::applyTaskEstimate(const QUuid &taskID, std::optional<qint64> minutes)
{
    const int index = taskIndex(taskID);
    if (index < 0 || m_tasks[size_t(index)].estMinutes == minutes)
        return;
    mutateTask(index, [&](TaskItem &t) { t.estMinutes = minutes; });
    queueWrite(makeWrite(tasksTable, WriteOp::update, idMatch(taskID),
                         nlohmann::json{{"est_minutes", minutes ? nlohmann::json(*minutes) : nlohmann::json(nullptr)}}));
    schedulePersist();
}

void MacStore::rescheduleTask(const QUuid &taskID, const std::optional<QString> &dueDay,
                              const std::optional<QString> &dueTime)
{
    const std::optional<QString> day = trimmedOptional(dueDay);
    const std::optional<QString> time = day ? trimmedOptional(dueTime) : std::nullopt;
    const int index = taskIndex(taskID);
    if (index < 0)
        return;
    const TaskItem &current = m_tasks[size_t(index)];
    if (current.due == day && current.dueAt == time)
        return;
    mutateTask(index, [&](TaskItem &t) { t.due = day; });
    mutateTask(index, [&](TaskItem &t) { t.dueAt = time; });
    mutateTask(index, [&](TaskItem &t) { t.planSnoozeUntil.reset(); });
    queueWrite(makeWrite(tasksTable, WriteOp::update, idMatch(taskID),
                         nlohmann::json{{"due", rowText(day)}, {"due_at", rowText(time)}, {"plan_snooze_until", nullptr}}));
    schedulePersist();
}

void MacStore::setTaskArea(const QUuid &taskID, const std::optional<QString> &area)
{
    const std::optional<QString> value = trimmedOptional(area);
    const int index = taskIndex(taskID);
    if (index < 0 || m_tasks[size_t(index)].area == value)
        return;
    mutateTask(index, [&](TaskItem &t) { t.area = value; });
    queueWrite(makeWrite(tasksTable, WriteOp::update, idMatch(taskID), nlohmann::json{{"area", rowText(value)}}));
    schedulePersist();
}

QCoro::Task<void> MacStore::refreshTasksWhenSettled(QUuid taskID)
{
    QPointer<MacStore> self(this);
    const auto scope = accountScope();
    if (!scope)
        co_return;
    QSet<QUuid> writes;
    for (const PendingWrite &w : m_queue->pending())
        if (w.table == tasksTable && w.recordID() == taskID)
            writes.insert(w.id);
    auto settling = m_queue->awaitSettled(writes, 10.0);
    const SettleOutcome outcome = co_await std::move(settling);
    if (!self || !isScopeCurrent(*scope) || outcome.kind == SettleOutcome::Kind::accountChanged)
        co_return;
    auto refreshing = refreshTables(QStringList{tasksTable});
    co_await std::move(refreshing);
}

} // namespace pacted
