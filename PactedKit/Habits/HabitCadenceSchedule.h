#pragma once

// How often a habit is due and what a day, a week and a window of days hold for
// it: the rhythm read from its stored cadence, day keys ("yyyy-MM-dd" texts made
// in a given calendar and compared as plain text), the check-in index, the due
// rule, the Today listing, the widget's day, tallies, progress texts and
// calendar placement. Every function is pure and keeps no state.
//
// A check-in counts only when its log is done, its date is a valid day key and
// its owner is the owner of the habit it names; every rule here ignores other logs.

#include "PactedKit/Habits/HabitCalendar.h"
#include "PactedKit/Habits/HabitVocabulary.h"
#include "PactedKit/Records/Habit.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>
#include <variant>

namespace pacted::HabitCadenceSchedule {

// Due on any days until the week's target is met.
struct WeeklyFlexible
{
    qint64 target = 1;
    bool operator==(const WeeklyFlexible &) const = default;
};
// No cadence text: due every day, with no stated count.
struct Unspecified
{
    bool operator==(const Unspecified &) const = default;
};
struct Daily
{
    bool operator==(const Daily &) const = default;
};
// Monday to Friday.
struct Weekdays
{
    bool operator==(const Weekdays &) const = default;
};
using Rhythm = std::variant<WeeklyFlexible, Unspecified, Daily, Weekdays>;

// None for an unknown cadence text, and for "custom" without a target of 1 to 7.
std::optional<Rhythm> rhythm(const std::optional<QString> &cadence, const std::optional<qint64> &weeklyTarget);
std::optional<Rhythm> rhythm(const Habit &habit);
std::optional<qint64> daysPerWeek(const Rhythm &rhythm);
// Unspecified, daily or weekdays: the rhythms whose due days do not depend on check-ins.
bool isFixedDayOrUnspecified(const std::optional<Rhythm> &rhythm);
bool hasFixedDays(const Habit &habit);
// `weekday` counts Sunday as 1.
bool isOffDay(const Habit &habit, int weekday);

QString dayKey(const QDate &date);
QString dayKey(const QDateTime &instant, const HabitCalendar &calendar);
bool isDayKey(QStringView text);
// The calendar day a valid key names; none for an invalid key or a day that
// does not exist ("2025-02-30").
std::optional<QDate> day(QStringView key);
// Noon of that day in the calendar.
std::optional<QDateTime> date(QStringView key, const HabitCalendar &calendar);
std::optional<QString> dayKeyFromTimestamp(const std::optional<QString> &timestamp, const HabitCalendar &calendar);
bool isWeekend(QStringView key);
// The seven keys of the key's week, the calendar's first weekday first.
QList<QString> weekDayKeys(QStringView key, const HabitCalendar &calendar);
// This week's keys up to today, not before the creation key when one is given.
QList<QString> weekDayKeysSoFar(QStringView today, const std::optional<QString> &createdKey,
                                const HabitCalendar &calendar);
// `count` keys ending with `last`, oldest first.
QList<QString> trailingDayKeys(QStringView last, qsizetype count);
bool existed(const Habit &habit, QStringView key, const HabitCalendar &calendar);

// From which day of a window a habit's current cadence applies.
struct ApplyFrom
{
    QString dayKey;
    bool operator==(const ApplyFrom &) const = default;
};
struct UnknownRevision
{
    bool operator==(const UnknownRevision &) const = default;
};
struct Withhold
{
    bool operator==(const Withhold &) const = default;
};
using WindowCadence = std::variant<ApplyFrom, UnknownRevision, Withhold>;

WindowCadence windowCadence(const std::optional<QString> &createdAt, const std::optional<QString> &updatedAt,
                            QStringView windowStart, const HabitCalendar &calendar);
bool appliesAcrossWindow(const std::optional<QString> &createdAt, const std::optional<QString> &updatedAt,
                         QStringView windowStart, const HabitCalendar &calendar);

// The day keys on which each habit has a counting check-in.
struct OwnedCheckInIndex
{
    QHash<QUuid, QSet<QString>> datesByHabit;

    OwnedCheckInIndex() = default;
    OwnedCheckInIndex(const QList<Habit> &habits, const QList<HabitLog> &logs);

    const QSet<QString> &dates(const QUuid &habitID) const;
    bool contains(const QUuid &habitID, const QString &key) const;
    QSet<QUuid> doneHabitIDs(const QString &key, const QList<Habit> &habits) const;
};

QSet<QUuid> doneHabitIDs(const QList<Habit> &habits, const QList<HabitLog> &logs, const QString &key);
bool hasCheckIn(const Habit &habit, const QList<HabitLog> &logs, const QString &key);
// Days of this week so far (not before creation) with a counting check-in.
qsizetype weekPactedCount(const Habit &habit, const QString &today, const QList<HabitLog> &logs,
                          const HabitCalendar &calendar, const OwnedCheckInIndex *index = nullptr);
// The given days on which a done log of that habit and owner is dated; with
// `weekdaysOnly`, Saturdays and Sundays are left out.
QSet<QString> pactedDays(const QUuid &habitID, const QUuid &ownerID, const QList<HabitLog> &logs,
                         const QSet<QString> &days, bool weekdaysOnly);
bool isDue(const Habit &habit, const QString &key, const QList<HabitLog> &logs, const HabitCalendar &calendar,
           const OwnedCheckInIndex *index = nullptr);
QList<Habit> keepableHabits(const QList<Habit> &habits, const QList<HabitLog> &logs, const QString &key,
                            const HabitCalendar &calendar, const OwnedCheckInIndex *index = nullptr);
// Active habits whose id is not in `excluded`, in input order.
QList<Habit> libraryHabits(const QList<Habit> &habits, const QSet<QUuid> &excluded);
// The short status text of a habit: its metric, "Weekdays", or its week's count.
std::optional<QString> label(const Habit &habit, const QString &today, const QList<HabitLog> &logs,
                             const HabitCalendar &calendar, const OwnedCheckInIndex *index = nullptr);

// A day's habits for the Today screen, in the caller's order.
struct TodayListing
{
    QList<Habit> protocolHabits;
    QList<Habit> libraryHabits;
    QSet<QUuid> doneIDs;
    QHash<QUuid, QString> labels;
    QSet<QUuid> clockLateIDs;

    TodayListing() = default;
    TodayListing(const QList<Habit> &habits, const QList<HabitLog> &logs, const QString &today,
                 const HabitCalendar &calendar);
    bool operator==(const TodayListing &) const = default;
};

// The widget's day: the due habits in display order and how many are done.
struct WidgetDay
{
    QList<Habit> keepable;
    QSet<QUuid> doneIDs;
    qsizetype pacted = 0;
    qsizetype total = 0;
    std::optional<Habit> next;

    WidgetDay() = default;
    WidgetDay(const QList<Habit> &habits, const QList<HabitLog> &logs, const QString &today,
              const HabitCalendar &calendar);
    bool operator==(const WidgetDay &) const = default;
};

// Check-ins made that count against those expected.
struct WeekTally
{
    qint64 pacted = 0;
    qint64 scheduled = 0;
    bool operator==(const WeekTally &) const = default;
};

// Over the seven days ending with `last`.
WeekTally sevenDayTally(const QList<Habit> &habits, const QList<HabitLog> &logs, const QString &last,
                        const HabitCalendar &calendar);
// Daily and weekdays habits, active or not: how many there are and how many are done.
WeekTally fixedDayTally(const QList<Habit> &habits, const QSet<QUuid> &doneIDs);
// "2 of 3 check-in days this week." and its kin.
QString weekProgressText(const Habit &habit, const QString &today, const QList<HabitLog> &logs,
                         const HabitCalendar &calendar);
bool showsOnCalendar(const Habit &habit, const QString &key, const HabitCalendar &calendar);
QList<Habit> calendarHabits(const QList<Habit> &habits, const QString &key, const HabitCalendar &calendar);
QSet<QString> calendarDayKeys(const QList<Habit> &habits, const QSet<QString> &keys, const HabitCalendar &calendar);
// Not a break habit, due on the day, with a fixed-day or unspecified rhythm.
bool isClockable(const Habit &habit, const QString &key, const QList<HabitLog> &logs,
                 const HabitCalendar &calendar, const OwnedCheckInIndex *index = nullptr);

} // namespace pacted::HabitCadenceSchedule
