// Habit check-ins: a toggle of today's log (an upsert on the habit and day, or
// the delete of that key) and the day's due and done counts.

#include "Pacted/Store/MacStore.h"

#include "PactedKit/Habits/HabitCadenceSchedule.h"

namespace pacted {

namespace {

const QString habitLogsTable = QStringLiteral("habit_logs");
const QString clientVia = QStringLiteral("client");

QList<Habit> asList(const std::vector<Habit> &habits)
{
    return QList<Habit>(habits.begin(), habits.end());
}

QList<HabitLog> asList(const std::vector<HabitLog> &logs)
{
    return QList<HabitLog>(logs.begin(), logs.end());
}

HabitCalendar habitCalendar(const QTimeZone &zone)
{
    HabitCalendar calendar;
    calendar.zone = zone;
    calendar.locale = QLocale();
    return calendar;
}

} // namespace

bool MacStore::isHabitLoggedToday(const Habit &habit) const
{
    return HabitCadenceSchedule::hasCheckIn(habit, asList(m_habitLogs), localDateKey(m_clock.now()));
}

std::vector<Habit> MacStore::habitsDueToday() const
{
    const QString today = localDateKey(m_clock.now());
    const QList<HabitLog> logs = asList(m_habitLogs);
    const HabitCalendar calendar = habitCalendar(profileTimeZone());
    const HabitCadenceSchedule::OwnedCheckInIndex index(asList(m_habits), logs);
    std::vector<Habit> due;
    for (const Habit &habit : m_habits)
        if (habit.active && HabitCadenceSchedule::isDue(habit, today, logs, calendar, &index))
            due.push_back(habit);
    return due;
}

int MacStore::habitsDueTodayCount() const
{
    return int(habitsDueToday().size());
}

int MacStore::habitsLoggedTodayCount() const
{
    const QSet<QUuid> done =
        HabitCadenceSchedule::doneHabitIDs(asList(m_habits), asList(m_habitLogs), localDateKey(m_clock.now()));
    int count = 0;
    for (const Habit &habit : habitsDueToday())
        count += done.contains(habit.id) ? 1 : 0;
    return count;
}

void MacStore::setHabitLogged(const Habit &habit)
{
    if (!m_uid)
        return;
    const QUuid user = *m_uid;
    const QDateTime now = m_clock.now();
    const QString today = localDateKey(now);
    const bool loggedAlready = HabitCadenceSchedule::hasCheckIn(habit, asList(m_habitLogs), today);
    const QString stamp = rowTimestampText(now);
    const QString ledgerKey = wire::uuidText(habit.id) + QLatin1Char('|') + today;

    if (loggedAlready) {
        std::erase_if(m_habitLogs, [&](const HabitLog &log) { return log.habitId == habit.id && log.date == today; });
        habitLogsDidChange();
        queueWrite(makeWrite(habitLogsTable, WriteOp::remove,
                             WriteMatch{{QStringLiteral("habit_id"), wire::uuidText(habit.id)},
                                        {QStringLiteral("date"), today}},
                             std::nullopt));
        applyRecordDelta(RecordDelta::make(RecordUnitKind::habit, ledgerKey, today, false, std::nullopt, clientVia));
    } else {
        const auto existing = std::find_if(m_habitLogs.begin(), m_habitLogs.end(), [&](const HabitLog &log) {
            return log.habitId == habit.id && log.date == today;
        });
        if (existing != m_habitLogs.end()) {
            const size_t i = size_t(existing - m_habitLogs.begin());
            const auto cycle = [&](auto change) {
                change(m_habitLogs[i]);
                habitLogsDidChange();
            };
            cycle([](HabitLog &l) { l.done = true; });
            cycle([&](HabitLog &l) { l.markedAt = stamp; });
            cycle([&](HabitLog &l) { l.markedVia = clientVia; });
            cycle([](HabitLog &l) { l.markedByLabel.reset(); });
            cycle([](HabitLog &l) { l.markedAcceptedAt.reset(); });
            cycle([](HabitLog &l) { l.healthReceiptId.reset(); });
        } else {
            HabitLog log;
            log.id = QUuid::createUuid();
            log.userId = user;
            log.habitId = habit.id;
            log.date = today;
            log.done = true;
            log.markedAt = stamp;
            log.markedVia = clientVia;
            m_habitLogs.push_back(log);
            habitLogsDidChange();
        }
        nlohmann::json payload = nlohmann::json::object();
        payload["user_id"] = rowID(user);
        payload["habit_id"] = rowID(habit.id);
        payload["date"] = wire::toUtf8(today);
        payload["done"] = true;
        payload["marked_at"] = wire::toUtf8(stamp);
        payload["marked_via"] = wire::toUtf8(clientVia);
        payload["marked_by_label"] = nullptr;
        payload["marked_accepted_at"] = nullptr;
        queueWrite(makeWrite(habitLogsTable, WriteOp::upsert, std::nullopt, std::move(payload),
                             QStringLiteral("habit_id,date")));
        applyRecordDelta(RecordDelta::make(RecordUnitKind::habit, ledgerKey, today, true, stamp, clientVia,
                                           std::nullopt, std::nullopt, habit.label));
    }
    schedulePersist();
    if (!loggedAlready) {
        const int due = habitsDueTodayCount();
        if (due > 0 && habitsLoggedTodayCount() >= due)
            showToast(QStringLiteral("All ") + QString::number(due) + QStringLiteral(" habits logged today"));
    }
}

} // namespace pacted
