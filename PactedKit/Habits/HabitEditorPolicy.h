#pragma once

// The habit editor's rules that do not depend on a view: the cadence choices and
// the draft built from what a habit has stored (an unrecognised stored cadence is
// never overwritten unless the user picks one), the validation of a save, the
// set of fields a save writes, and the texts of archiving and restoring.

#include "PactedKit/Habits/HabitVocabulary.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <tl/expected.hpp>

#include <optional>

namespace pacted {

enum class HabitCadenceChoice { everyDay, weekdays, weeklyGoal };

namespace HabitCadenceChoices {
const QList<HabitCadenceChoice> &allCases();
QString rawValue(HabitCadenceChoice choice);
std::optional<HabitCadenceChoice> fromRaw(const QString &raw);
QString title(HabitCadenceChoice choice);
QString storedCadence(HabitCadenceChoice choice);
std::optional<HabitCadenceChoice> recognized(const std::optional<QString> &storedCadence,
                                             const std::optional<qint64> &storedTarget);
} // namespace HabitCadenceChoices

namespace HabitCadenceAuthoring {
inline constexpr qint64 defaultWeeklyTarget = 3;
inline constexpr qint64 minWeeklyTarget = 1;
inline constexpr qint64 maxWeeklyTarget = 7;
qint64 clampedWeeklyTarget(qint64 target);
// 3 when absent, else clamped to 1 to 7.
qint64 normalizedWeeklyTarget(const std::optional<qint64> &target);
} // namespace HabitCadenceAuthoring

struct HabitCadenceFields
{
    QString cadence;
    std::optional<qint64> weeklyTarget;
    bool operator==(const HabitCadenceFields &) const = default;
};

// The editor's cadence state, from the habit's stored cadence and target.
struct HabitCadenceDraft
{
    std::optional<HabitCadenceChoice> choice;
    qint64 weeklyTarget = HabitCadenceAuthoring::defaultWeeklyTarget;
    std::optional<QString> storedCadence;
    std::optional<qint64> storedWeeklyTarget;
    bool explicitlyChosen = false;

    HabitCadenceDraft() : HabitCadenceDraft(std::nullopt, std::nullopt) {}
    HabitCadenceDraft(const std::optional<QString> &storedCadence, const std::optional<qint64> &storedTarget);

    bool hasUnrecognizedStoredCadence() const;
    void select(HabitCadenceChoice picked);
    void setWeeklyTarget(qint64 target);
    std::optional<QString> validationMessage() const;
    HabitCadenceFields cadenceFields() const;
    std::optional<HabitCadenceFields> chosenCadenceFields() const;
    bool operator==(const HabitCadenceDraft &) const = default;
};

// The habit fields a save writes. When `writesCadence` is false the stored
// cadence and weekly target stay untouched.
struct HabitEditorCommit
{
    QString label;
    QString category;
    QString kind;
    std::optional<QString> scheduledTime;
    bool showOnCalendar = false;
    std::optional<QString> cadence;
    std::optional<qint64> weeklyTarget;
    bool writesCadence = false;
    bool operator==(const HabitEditorCommit &) const = default;
};

struct HabitEditorValidationError
{
    QString message;
    bool operator==(const HabitEditorValidationError &) const = default;
};

namespace HabitEditorSavePolicy {
inline const QString nameFirst = QStringLiteral("Name the habit first.");
inline const QString pickWeeklyTarget = QStringLiteral("Pick a weekly target from 1 to 7.");
inline const QString pickGroup = QStringLiteral("Pick a group.");

std::optional<QString> validationMessage(const QString &name, const std::optional<HabitCadenceChoice> &choice,
                                         qint64 weeklyTarget, bool explicitlyChosen);
// `timeOfDay` is read in the calendar's zone.
tl::expected<HabitEditorCommit, HabitEditorValidationError>
commit(const QString &name, const QString &category, HabitPolarity polarity, bool showOnCalendar,
       const QDateTime &timeOfDay, const HabitCadenceDraft &cadence, bool isCreating, const QTimeZone &zone);
// "07:05": hours and minutes of the time in `zone`.
QString scheduledTimeText(const QDateTime &time, const QTimeZone &zone);
} // namespace HabitEditorSavePolicy

namespace HabitArchiveCopy {
inline const QString archiveAction = QStringLiteral("Archive habit");
inline const QString archivedTitle = QStringLiteral("Archived");
inline const QString restoreAction = QStringLiteral("Restore");
QString archivedToast(const QString &habitName);
QString restoredToast(const QString &habitName);
QString archivedSectionTitle(qint64 count);
} // namespace HabitArchiveCopy

} // namespace pacted
