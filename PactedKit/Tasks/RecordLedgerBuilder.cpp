#include "PactedKit/Tasks/RecordLedgerBuilder.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/Calendar/DayKeys.h"

#include <QtCore/QHash>

#include <set>

namespace pacted::RecordLedgerBuilder {

namespace {

// Keeps the unit whose `at` is the latest; the later placed wins a tie.
void place(QHash<QString, RecordUnit> &map, const RecordUnit &unit)
{
    const QString key = unit.ledgerKey();
    auto it = map.find(key);
    if (it == map.end()) {
        map.insert(key, unit);
        return;
    }
    if (!daykeys::before(unit.at.value_or(QString()), it->at.value_or(QString())))
        *it = unit;
}

std::optional<QString> localDay(const std::optional<QString> &timestamp, const QTimeZone &zone)
{
    if (!timestamp)
        return std::nullopt;
    const auto moment = daykeys::readMoment(*timestamp, zone);
    if (!moment)
        return std::nullopt;
    return daykeys::format(daykeys::dayIn(*moment, zone));
}

} // namespace

RecordLedger build(const std::vector<HabitLog> &habitLogs, const std::vector<TaskItem> &tasks,
                   const std::vector<RecordFocusInput> &focusSessions,
                   const std::vector<RecordNoteInput> &notes, const std::vector<Meal> &meals,
                   const std::optional<RecordServerSnapshot> &serverSnapshot,
                   const QString &todayKey, const RecordReference &reference,
                   const std::vector<Habit> &habits, const QTimeZone &localZone)
{
    const QString boundary =
        RecordLedger::dayKey(-reference.localWindowDays, todayKey).value_or(todayKey);
    const QString insightStart = RecordLedger::dayKey(-90, todayKey).value_or(boundary);

    QHash<QUuid, QString> habitTitles;
    habitTitles.reserve(qsizetype(habits.size()));
    for (const auto &habit : habits)
        habitTitles.insert(habit.id, habit.label);

    QHash<QString, RecordUnit> insights;
    std::map<QString, QHash<QString, RecordUnit>> dayUnits;
    auto placeUnit = [&](const RecordUnit &unit) {
        if (daykeys::before(unit.dayKey, insightStart) || daykeys::before(todayKey, unit.dayKey))
            return;
        place(insights, unit);
        if (!daykeys::before(unit.dayKey, boundary))
            place(dayUnits[unit.dayKey], unit);
    };

    for (const auto &log : habitLogs) {
        if (!log.done)
            continue;
        RecordUnit unit;
        unit.kind = log.markedByLabel ? RecordUnitKind::agentHabit : RecordUnitKind::habit;
        unit.key = wire::uuidText(log.habitId) + QLatin1Char('|') + log.date;
        unit.dayKey = log.date;
        unit.at = log.markedAt;
        unit.via = log.markedVia;
        unit.label = log.markedByLabel;
        unit.acceptedAt = log.markedAcceptedAt;
        unit.title = habitTitles.value(log.habitId, QStringLiteral("Habit"));
        placeUnit(unit);
    }
    for (const auto &task : tasks) {
        if (!task.done || !task.completedDay)
            continue;
        RecordUnit unit;
        unit.kind = task.completedByLabel ? RecordUnitKind::agentTask : RecordUnitKind::task;
        unit.key = wire::uuidText(task.id);
        unit.dayKey = *task.completedDay;
        unit.at = task.completedAt;
        unit.via = task.completedVia;
        unit.label = task.completedByLabel;
        unit.acceptedAt = task.completionAcceptedAt;
        unit.title = task.title;
        unit.goalID = task.goalId;
        placeUnit(unit);
    }
    for (const auto &session : focusSessions) {
        if (!session.completed || !session.minutes || *session.minutes < 1 || !session.day)
            continue;
        RecordUnit unit;
        unit.kind = RecordUnitKind::focus;
        unit.key = wire::uuidText(session.id);
        unit.dayKey = *session.day;
        unit.at = session.endedAt ? session.endedAt : session.startedAt;
        unit.via = QStringLiteral("client");
        unit.title = QStringLiteral("Focus \u00B7 %1 min").arg(*session.minutes);
        if (session.label)
            unit.title += QStringLiteral(" \u00B7 ") + *session.label;
        unit.goalID = session.goalId;
        unit.minutes = session.minutes;
        placeUnit(unit);
    }

    std::map<QString, RecordActivity> activity;
    auto countActivity = [&](const std::optional<QString> &day, bool note) {
        if (!day || daykeys::before(*day, boundary) || daykeys::before(todayKey, *day))
            return;
        RecordActivity &a = activity[*day];
        (note ? a.notes : a.meals) += 1;
    };
    for (const auto &note : notes) {
        if (note.dailyKey)
            countActivity(note.dailyKey, true);
        else
            countActivity(localDay(note.createdAt ? note.createdAt : note.updatedAt, localZone), true);
    }
    for (const auto &meal : meals)
        countActivity(localDay(meal.loggedAt, localZone), false);

    std::map<QString, RecordDay> days;
    std::optional<QString> firstDayKey;
    if (serverSnapshot) {
        for (const auto &row : serverSnapshot->days) {
            if (!firstDayKey || daykeys::before(row.day, *firstDayKey))
                firstDayKey = row.day;
            if (daykeys::before(row.day, boundary) && !daykeys::before(todayKey, row.day))
                days.insert_or_assign(row.day, RecordDay(row, reference));
        }
    }
    std::set<QString> localKeys;
    for (const auto &[key, units] : dayUnits)
        localKeys.insert(key);
    for (const auto &[key, counts] : activity)
        localKeys.insert(key);
    for (const QString &key : localKeys) {
        std::vector<RecordUnit> units;
        if (auto it = dayUnits.find(key); it != dayUnits.end())
            units.assign(it->second.cbegin(), it->second.cend());
        std::optional<RecordActivity> dayActivity;
        if (auto it = activity.find(key); it != activity.end() && !it->second.isEmpty())
            dayActivity = it->second;
        days.insert_or_assign(key, RecordDay(key, units, dayActivity, reference));
    }

    std::optional<qint64> daysPacted;
    if (serverSnapshot) {
        qint64 counted = 0;
        for (const auto &[key, day] : days) {
            if (day.pacted() >= 1)
                ++counted;
        }
        daysPacted = counted;
    }

    RecordLedger ledger;
    ledger.days = std::move(days);
    ledger.firstDayKey = firstDayKey;
    ledger.daysPacted = daysPacted;
    ledger.localBoundaryKey = boundary;
    ledger.reference = reference;
    ledger.insightUnitsByKey = std::move(insights);
    return ledger;
}

RecordLedger build(const std::vector<HabitLog> &habitLogs, const std::vector<TaskItem> &tasks,
                   const std::vector<FocusSession> &focusSessions, const std::vector<Note> &notes,
                   const std::vector<Meal> &meals,
                   const std::optional<RecordServerSnapshot> &serverSnapshot,
                   const QString &todayKey, const RecordReference &reference,
                   const std::vector<Habit> &habits, const QTimeZone &localZone)
{
    std::vector<RecordFocusInput> focus;
    focus.reserve(focusSessions.size());
    for (const auto &s : focusSessions)
        focus.push_back({s.id, s.startedAt, s.endedAt, s.minutes, s.completed, s.goalId, s.label, s.day});
    std::vector<RecordNoteInput> noteInputs;
    noteInputs.reserve(notes.size());
    for (const auto &n : notes)
        noteInputs.push_back({n.dailyKey, n.createdAt, n.updatedAt});
    return build(habitLogs, tasks, focus, noteInputs, meals, serverSnapshot, todayKey, reference,
                 habits, localZone);
}

} // namespace pacted::RecordLedgerBuilder
