#pragma once

// The vocabulary of a habit: its part of day, whether it is a habit to build or
// one to break (from its kind text, else from the words of its label), the texts
// of its check-in button, the "Not today" cue and whether it counts on the day it
// was created. Pure functions of the habit record; callable from any thread.

#include "PactedKit/Habits/HabitCalendar.h"
#include "PactedKit/Records/Habit.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace pacted {

// A habit's part of day. Raw values compare exactly (case and spaces matter).
enum class HabitCategory { morning, nonNegotiables, training, evening };

namespace HabitCategories {
QString rawValue(HabitCategory category);
std::optional<HabitCategory> fromRaw(const QString &raw);
const QList<HabitCategory> &allCases();
// Morning, Non-negotiables, Evening: what a new habit may pick.
const QList<HabitCategory> &editorCategories();
// The editor's list; "Training" is added last only for a habit that already
// carries exactly that category.
QList<HabitCategory> editorChoices(const std::optional<QString> &category);
// 0 morning, 1 non-negotiables and training, 2 evening, 3 anything else.
int displayRank(const std::optional<QString> &category);
// By rank, then position, then input order.
QList<Habit> sortedForDisplay(const QList<Habit> &habits);
} // namespace HabitCategories

enum class HabitPolarity { build, restraint };

namespace HabitPolarities {
QString rawValue(HabitPolarity polarity);
// "build" or "restraint" exactly.
std::optional<HabitPolarity> fromRaw(const QString &raw);
// The kind text written for a polarity: "build" or "break".
QString kindValue(HabitPolarity polarity);
// Restraint for one of the five restraint kind words (trimmed, any case).
HabitPolarity fromKind(const std::optional<QString> &kind);
// Read from the words of a label.
HabitPolarity inferred(const QString &label);
} // namespace HabitPolarities

namespace HabitText {
const QSet<QString> &negationWords();
const QSet<QString> &lapseWords();
const QStringList &fillerWords();
// Lower-cased words split at anything that is neither alphanumeric nor "'".
QStringList words(const QString &text);
// "Sugar-free" for "No sugar": the name a habit to break takes once kept.
std::optional<QString> freeName(const QString &label);
// "running" -> "run", "drinking" -> "drink"; short words and other endings unchanged.
QString stem(const QString &word);
// "Won the day" for a habit to break, "Pacted" for one to build.
QString checkInWord(HabitPolarity polarity);
} // namespace HabitText

// The kind wins when present and non-empty; else the label decides.
HabitPolarity habitPolarity(const Habit &habit);
bool isBreakHabit(const Habit &habit);
bool isBuildHabit(const Habit &habit);
QString checkInWord(const Habit &habit);
// Not a break habit, marked for the calendar and given a time of day.
bool showsOnCalendarFlag(const Habit &habit);
bool lacksGoalAndAnchor(const Habit &habit);
// A backend timestamp text as an instant; none when absent or unreadable.
std::optional<QDateTime> habitTimestamp(const std::optional<QString> &text);
// The creation time read as a backend timestamp; none when absent or unreadable.
std::optional<QDateTime> habitCreatedDate(const Habit &habit);

namespace HabitDueCue {
inline const QString notTodayText = QStringLiteral("Not today");
// The trimmed cue, with " · not today" added (or "Not today" alone) when flagged.
std::optional<QString> text(const std::optional<QString> &cue, bool notToday);
} // namespace HabitDueCue

// The spoken texts of a habit's check button.
struct HabitCheckInAccessibility
{
    bool isCheckedIn = false;
    QString habitLabel;

    QString actionName() const;
    QString label() const;
    QString value() const;
    bool operator==(const HabitCheckInAccessibility &) const = default;
};

namespace HabitOccurrence {
// A habit counts on its creation day only when the cut-off hour is at or after
// the hour (with minutes as a fraction) it was created, in the calendar.
bool countsOn(const QDateTime &day, const std::optional<QDateTime> &created, const HabitCalendar &calendar,
              double cutoffHour);
} // namespace HabitOccurrence

bool habitCountsOn(const Habit &habit, const QDateTime &day, const HabitCalendar &calendar, double cutoffHour);

} // namespace pacted
