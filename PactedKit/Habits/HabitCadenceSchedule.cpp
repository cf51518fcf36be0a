#include "PactedKit/Habits/HabitCadenceSchedule.h"

#include "PactedKit/Calendar/Temporal.h"

namespace pacted::HabitCadenceSchedule {

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isWeekendDay(const QDate &date)
{
    const auto weekday = HabitCalendar::weekday(date);
    return weekday == 1 || weekday == 7;
}

// A counting check-in of this habit, without an index.
bool countsFor(const HabitLog &log, const Habit &habit)
{
    return log.done && log.habitId == habit.id && log.userId == habit.userId && isDayKey(log.date);
}

std::optional<QString> createdKey(const Habit &habit, const HabitCalendar &calendar)
{
    return dayKeyFromTimestamp(habit.createdAt, calendar);
}

} // namespace

std::optional<Rhythm> rhythm(const std::optional<QString> &cadence, const std::optional<qint64> &weeklyTarget)
{
    const auto text = cadence ? cadence->trimmed().toLower() : QString();
    if (text.isEmpty())
        return Unspecified{};
    if (text == QLatin1String("daily"))
        return Daily{};
    if (text == QLatin1String("weekdays"))
        return Weekdays{};
    if (text == QLatin1String("weekly"))
        return WeeklyFlexible{1};
    if (text == QLatin1String("custom") && weeklyTarget && *weeklyTarget >= 1 && *weeklyTarget <= 7)
        return WeeklyFlexible{*weeklyTarget};
    return std::nullopt;
}

std::optional<Rhythm> rhythm(const Habit &habit) { return rhythm(habit.cadence, habit.weeklyTarget); }

std::optional<qint64> daysPerWeek(const Rhythm &rhythm)
{
    if (const auto *weekly = std::get_if<WeeklyFlexible>(&rhythm))
        return weekly->target;
    if (std::holds_alternative<Daily>(rhythm))
        return 7;
    if (std::holds_alternative<Weekdays>(rhythm))
        return 5;
    return std::nullopt;
}

bool isFixedDayOrUnspecified(const std::optional<Rhythm> &rhythm)
{
    return rhythm && !std::holds_alternative<WeeklyFlexible>(*rhythm);
}

bool hasFixedDays(const Habit &habit)
{
    const auto r = rhythm(habit);
    return r && (std::holds_alternative<Daily>(*r) || std::holds_alternative<Weekdays>(*r));
}

bool isOffDay(const Habit &habit, int weekday)
{
    const auto r = rhythm(habit);
    if (!r || std::holds_alternative<WeeklyFlexible>(*r))
        return false;
    if (std::holds_alternative<Weekdays>(*r))
        return weekday == 1 || weekday == 7;
    if (!habit.scheduleDays || habit.scheduleDays->empty())
        return false;
    const auto &days = *habit.scheduleDays;
    return std::find(days.begin(), days.end(), qint64(weekday - 1)) == days.end();
}

QString dayKey(const QDate &date)
{
    if (!date.isValid())
        return QStringLiteral("1970-01-01");
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString dayKey(const QDateTime &instant, const HabitCalendar &calendar) { return dayKey(calendar.dayOf(instant)); }

bool isDayKey(QStringView text)
{
    if (text.size() != 10)
        return false;
    for (qsizetype i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != QLatin1Char('-') : !isAsciiDigit(text[i]))
            return false;
    }
    return true;
}

std::optional<QDate> day(QStringView key)
{
    if (!isDayKey(key))
        return std::nullopt;
    const QDate date(key.left(4).toInt(), key.mid(5, 2).toInt(), key.mid(8, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDateTime> date(QStringView key, const HabitCalendar &calendar)
{
    const auto parsed = day(key);
    if (!parsed)
        return std::nullopt;
    return calendar.noon(*parsed);
}

std::optional<QString> dayKeyFromTimestamp(const std::optional<QString> &timestamp, const HabitCalendar &calendar)
{
    const auto instant = habitTimestamp(timestamp);
    if (!instant)
        return std::nullopt;
    return dayKey(*instant, calendar);
}

bool isWeekend(QStringView key)
{
    const auto parsed = day(key);
    return parsed && isWeekendDay(*parsed);
}

QList<QString> weekDayKeys(QStringView key, const HabitCalendar &calendar)
{
    const auto parsed = day(key);
    if (!parsed)
        return {};
    const auto start = calendar.weekStart(*parsed);
    QList<QString> keys;
    keys.reserve(7);
    for (int i = 0; i < 7; ++i)
        keys.append(dayKey(start.addDays(i)));
    return keys;
}

QList<QString> weekDayKeysSoFar(QStringView today, const std::optional<QString> &createdKey,
                                const HabitCalendar &calendar)
{
    if (!isDayKey(today))
        return {};
    const bool bounded = createdKey && isDayKey(*createdKey);
    QList<QString> keys;
    for (const auto &key : weekDayKeys(today, calendar)) {
        if (!isDayKey(key) || key > today)
            continue;
        if (bounded && key < *createdKey)
            continue;
        keys.append(key);
    }
    return keys;
}

QList<QString> trailingDayKeys(QStringView last, qsizetype count)
{
    const auto parsed = day(last);
    if (count < 1 || !parsed)
        return {};
    QList<QString> keys;
    keys.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const auto shifted = parsed->addDays(i - (count - 1));
        if (shifted.isValid())
            keys.append(dayKey(shifted));
    }
    return keys;
}

bool existed(const Habit &habit, QStringView key, const HabitCalendar &calendar)
{
    if (!isDayKey(key))
        return false;
    const auto created = createdKey(habit, calendar);
    return !created || *created <= key;
}

WindowCadence windowCadence(const std::optional<QString> &createdAt, const std::optional<QString> &updatedAt,
                            QStringView windowStart, const HabitCalendar &calendar)
{
    if (!isDayKey(windowStart))
        return UnknownRevision{};
    const auto revised = dayKeyFromTimestamp(updatedAt, calendar);
    if (!revised)
        return UnknownRevision{};
    const auto created = dayKeyFromTimestamp(createdAt, calendar);
    const auto start = windowStart.toString();
    if (created && *created == *revised)
        return ApplyFrom{std::max(*created, start)};
    if (*revised >= start)
        return Withhold{};
    return ApplyFrom{created ? std::max(*created, start) : start};
}

bool appliesAcrossWindow(const std::optional<QString> &createdAt, const std::optional<QString> &updatedAt,
                         QStringView windowStart, const HabitCalendar &calendar)
{
    return std::holds_alternative<ApplyFrom>(windowCadence(createdAt, updatedAt, windowStart, calendar));
}

OwnedCheckInIndex::OwnedCheckInIndex(const QList<Habit> &habits, const QList<HabitLog> &logs)
{
    // One lookup per log: each habit id leads to its owner and its day set.
    struct Slot
    {
        QUuid owner;
        QSet<QString> dates;
    };
    std::vector<Slot> entries;
    entries.reserve(size_t(habits.size()));
    QHash<QUuid, size_t> slotByHabit;
    slotByHabit.reserve(habits.size());
    for (const auto &habit : habits) {
        const auto found = slotByHabit.constFind(habit.id);
        if (found != slotByHabit.constEnd()) {
            entries[*found].owner = habit.userId;
            continue;
        }
        slotByHabit.insert(habit.id, entries.size());
        entries.push_back({habit.userId, {}});
    }
    for (const auto &log : logs) {
        if (!log.done || !isDayKey(log.date))
            continue;
        const auto found = slotByHabit.constFind(log.habitId);
        if (found == slotByHabit.constEnd() || entries[*found].owner != log.userId)
            continue;
        entries[*found].dates.insert(log.date);
    }
    for (auto it = slotByHabit.cbegin(); it != slotByHabit.cend(); ++it)
        if (!entries[it.value()].dates.isEmpty())
            datesByHabit.insert(it.key(), std::move(entries[it.value()].dates));
}

const QSet<QString> &OwnedCheckInIndex::dates(const QUuid &habitID) const
{
    static const QSet<QString> none;
    const auto found = datesByHabit.constFind(habitID);
    return found == datesByHabit.constEnd() ? none : *found;
}

bool OwnedCheckInIndex::contains(const QUuid &habitID, const QString &key) const
{
    return dates(habitID).contains(key);
}

QSet<QUuid> OwnedCheckInIndex::doneHabitIDs(const QString &key, const QList<Habit> &habits) const
{
    QSet<QUuid> done;
    if (!isDayKey(key))
        return done;
    for (const auto &habit : habits)
        if (contains(habit.id, key))
            done.insert(habit.id);
    return done;
}

QSet<QUuid> doneHabitIDs(const QList<Habit> &habits, const QList<HabitLog> &logs, const QString &key)
{
    return OwnedCheckInIndex(habits, logs).doneHabitIDs(key, habits);
}

bool hasCheckIn(const Habit &habit, const QList<HabitLog> &logs, const QString &key)
{
    if (!isDayKey(key))
        return false;
    for (const auto &log : logs)
        if (log.date == key && countsFor(log, habit))
            return true;
    return false;
}

qsizetype weekPactedCount(const Habit &habit, const QString &today, const QList<HabitLog> &logs,
                          const HabitCalendar &calendar, const OwnedCheckInIndex *index)
{
    const auto days = weekDayKeysSoFar(today, createdKey(habit, calendar), calendar);
    if (days.isEmpty())
        return 0;
    if (index) {
        const auto &dates = index->dates(habit.id);
        return std::count_if(days.begin(), days.end(), [&](const QString &key) { return dates.contains(key); });
    }
    const QSet<QString> window(days.begin(), days.end());
    QSet<QString> counted;
    for (const auto &log : logs)
        if (window.contains(log.date) && countsFor(log, habit))
            counted.insert(log.date);
    return counted.size();
}

QSet<QString> pactedDays(const QUuid &habitID, const QUuid &ownerID, const QList<HabitLog> &logs,
                         const QSet<QString> &days, bool weekdaysOnly)
{
    QSet<QString> result;
    for (const auto &log : logs) {
        if (!log.done || log.habitId != habitID || log.userId != ownerID || !isDayKey(log.date)
            || !days.contains(log.date))
            continue;
        if (weekdaysOnly && isWeekend(log.date))
            continue;
        result.insert(log.date);
    }
    return result;
}

bool isDue(const Habit &habit, const QString &key, const QList<HabitLog> &logs, const HabitCalendar &calendar,
           const OwnedCheckInIndex *index)
{
    if (!habit.active || !isDayKey(key) || !existed(habit, key, calendar))
        return false;
    const auto r = rhythm(habit);
    if (!r)
        return false;
    if (std::holds_alternative<Weekdays>(*r))
        return !isWeekend(key);
    const auto *weekly = std::get_if<WeeklyFlexible>(&*r);
    if (!weekly)
        return true;
    const bool checkedIn = index ? index->contains(habit.id, key) : hasCheckIn(habit, logs, key);
    return checkedIn || weekPactedCount(habit, key, logs, calendar, index) < weekly->target;
}

QList<Habit> keepableHabits(const QList<Habit> &habits, const QList<HabitLog> &logs, const QString &key,
                            const HabitCalendar &calendar, const OwnedCheckInIndex *index)
{
    std::optional<OwnedCheckInIndex> built;
    if (!index)
        index = &built.emplace(habits, logs);
    QList<Habit> due;
    for (const auto &habit : habits)
        if (isDue(habit, key, logs, calendar, index))
            due.append(habit);
    return due;
}

QList<Habit> libraryHabits(const QList<Habit> &habits, const QSet<QUuid> &excluded)
{
    QList<Habit> others;
    for (const auto &habit : habits)
        if (habit.active && !excluded.contains(habit.id))
            others.append(habit);
    return others;
}

std::optional<QString> label(const Habit &habit, const QString &today, const QList<HabitLog> &logs,
                             const HabitCalendar &calendar, const OwnedCheckInIndex *index)
{
    if (habit.metric) {
        const auto metric = habit.metric->trimmed();
        if (!metric.isEmpty())
            return metric;
    }
    const auto r = rhythm(habit);
    if (!r)
        return std::nullopt;
    if (std::holds_alternative<Weekdays>(*r))
        return QStringLiteral("Weekdays");
    const auto *weekly = std::get_if<WeeklyFlexible>(&*r);
    if (!weekly)
        return std::nullopt;
    const auto count = weekPactedCount(habit, today, logs, calendar, index);
    if (weekly->target == 1)
        return count == 0 ? QStringLiteral("Once this week") : QStringLiteral("Pacted this week");
    return QStringLiteral("%1 of %2 this week").arg(count).arg(weekly->target);
}

TodayListing::TodayListing(const QList<Habit> &habits, const QList<HabitLog> &logs, const QString &today,
                           const HabitCalendar &calendar)
{
    const OwnedCheckInIndex index(habits, logs);
    protocolHabits = keepableHabits(habits, logs, today, calendar, &index);
    QSet<QUuid> dueIDs;
    for (const auto &habit : std::as_const(protocolHabits))
        dueIDs.insert(habit.id);
    libraryHabits = HabitCadenceSchedule::libraryHabits(habits, dueIDs);
    for (const auto *list : {&protocolHabits, &libraryHabits})
        for (const auto &habit : *list)
            if (const auto text = label(habit, today, logs, calendar, &index))
                labels.insert(habit.id, *text);
    for (const auto &habit : std::as_const(protocolHabits))
        if (!isBreakHabit(habit) && isFixedDayOrUnspecified(rhythm(habit)))
            clockLateIDs.insert(habit.id);
    doneIDs = index.doneHabitIDs(today, habits);
}

WidgetDay::WidgetDay(const QList<Habit> &habits, const QList<HabitLog> &logs, const QString &today,
                     const HabitCalendar &calendar)
{
    QList<Habit> active;
    for (const auto &habit : habits)
        if (habit.active)
            active.append(habit);
    const TodayListing listing(HabitCategories::sortedForDisplay(active), logs, today, calendar);
    keepable = listing.protocolHabits;
    doneIDs = listing.doneIDs;
    total = keepable.size();
    for (const auto &habit : std::as_const(keepable)) {
        if (doneIDs.contains(habit.id))
            ++pacted;
        else if (!next)
            next = habit;
    }
}

WeekTally sevenDayTally(const QList<Habit> &habits, const QList<HabitLog> &logs, const QString &last,
                        const HabitCalendar &calendar)
{
    const auto window = trailingDayKeys(last, 7);
    WeekTally tally;
    if (window.isEmpty())
        return tally;
    const auto &start = window.first();

    // One pass over the logs for every habit the tally can count; the window's
    // keys are consecutive days, so a valid key between its ends is one of them.
    QHash<QUuid, QUuid> owners;
    owners.reserve(habits.size());
    for (const auto &habit : habits)
        owners.insert(habit.id, habit.userId);
    QHash<QUuid, QSet<QString>> doneInWindow;
    for (const auto &log : logs) {
        if (!log.done || log.date < start || log.date > window.last() || !isDayKey(log.date))
            continue;
        const auto owner = owners.constFind(log.habitId);
        if (owner != owners.constEnd() && *owner == log.userId)
            doneInWindow[log.habitId].insert(log.date);
    }

    for (const auto &habit : habits) {
        if (!habit.active || isBreakHabit(habit))
            continue;
        const auto r = rhythm(habit);
        if (!r || std::holds_alternative<Unspecified>(*r))
            continue;
        const auto cadence = windowCadence(habit.createdAt, habit.updatedAt, start, calendar);
        const auto *from = std::get_if<ApplyFrom>(&cadence);
        if (!from)
            continue;
        const bool weekdaysOnly = std::holds_alternative<Weekdays>(*r);
        qint64 applicable = 0;
        for (const auto &key : window)
            if (key >= from->dayKey && !(weekdaysOnly && isWeekend(key)))
                ++applicable;
        qint64 expected = applicable;
        if (const auto *weekly = std::get_if<WeeklyFlexible>(&*r))
            expected = std::min(weekly->target, applicable);
        expected = std::min(expected, daysPerWeek(*r).value_or(expected));
        if (expected < 1)
            continue;
        qint64 done = 0;
        for (const auto &key : doneInWindow.value(habit.id))
            if (key >= from->dayKey && !(weekdaysOnly && isWeekend(key)))
                ++done;
        tally.scheduled += expected;
        tally.pacted += std::min(expected, done);
    }
    return tally;
}

WeekTally fixedDayTally(const QList<Habit> &habits, const QSet<QUuid> &doneIDs)
{
    WeekTally tally;
    for (const auto &habit : habits) {
        if (!hasFixedDays(habit))
            continue;
        ++tally.scheduled;
        if (doneIDs.contains(habit.id))
            ++tally.pacted;
    }
    return tally;
}

namespace {
QString checkInDays(qint64 of) { return of == 1 ? QStringLiteral("day") : QStringLiteral("days"); }
} // namespace

QString weekProgressText(const Habit &habit, const QString &today, const QList<HabitLog> &logs,
                         const HabitCalendar &calendar)
{
    const OwnedCheckInIndex index(QList<Habit>{habit}, logs);
    const auto &dates = index.dates(habit.id);
    const auto days = weekDayKeysSoFar(today, createdKey(habit, calendar), calendar);
    const auto r = rhythm(habit);
    const auto countIn = [&](const QList<QString> &keys) {
        return qint64(std::count_if(keys.begin(), keys.end(), [&](const QString &k) { return dates.contains(k); }));
    };
    if (r) {
        if (const auto *weekly = std::get_if<WeeklyFlexible>(&*r)) {
            return QStringLiteral("%1 of %2 check-in %3 this week.")
                .arg(countIn(days))
                .arg(weekly->target)
                .arg(checkInDays(weekly->target));
        }
        if (std::holds_alternative<Daily>(*r) || std::holds_alternative<Weekdays>(*r)) {
            QList<QString> scheduled;
            const bool weekdaysOnly = std::holds_alternative<Weekdays>(*r);
            for (const auto &key : days)
                if (!(weekdaysOnly && isWeekend(key)))
                    scheduled.append(key);
            if (scheduled.isEmpty())
                return QStringLiteral("0 check-in days this week.");
            return QStringLiteral("%1 of %2 check-in %3 this week.")
                .arg(countIn(scheduled))
                .arg(scheduled.size())
                .arg(checkInDays(scheduled.size()));
        }
    }
    const auto n = countIn(days);
    return QStringLiteral("%1 check-in %2 this week.").arg(n).arg(checkInDays(n));
}

bool showsOnCalendar(const Habit &habit, const QString &key, const HabitCalendar &calendar)
{
    if (!habit.active || isBreakHabit(habit) || !habit.showOnCalendar || !habit.scheduledTime)
        return false;
    if (!isDayKey(key) || !existed(habit, key, calendar))
        return false;
    const auto r = rhythm(habit);
    if (!isFixedDayOrUnspecified(r))
        return false;
    return !(std::holds_alternative<Weekdays>(*r) && isWeekend(key));
}

QList<Habit> calendarHabits(const QList<Habit> &habits, const QString &key, const HabitCalendar &calendar)
{
    QList<Habit> placed;
    for (const auto &habit : habits)
        if (showsOnCalendar(habit, key, calendar))
            placed.append(habit);
    return placed;
}

QSet<QString> calendarDayKeys(const QList<Habit> &habits, const QSet<QString> &keys, const HabitCalendar &calendar)
{
    QSet<QString> marked;
    for (const auto &key : keys)
        for (const auto &habit : habits)
            if (showsOnCalendar(habit, key, calendar)) {
                marked.insert(key);
                break;
            }
    return marked;
}

bool isClockable(const Habit &habit, const QString &key, const QList<HabitLog> &logs, const HabitCalendar &calendar,
                 const OwnedCheckInIndex *index)
{
    return !isBreakHabit(habit) && isDue(habit, key, logs, calendar, index) && isFixedDayOrUnspecified(rhythm(habit));
}

} // namespace pacted::HabitCadenceSchedule
