#pragma once

// Every word and accessibility identifier of the health check-in surfaces: the editor's
// doorway, the rule settings sheet and the check-in explanation sheet, with the texts
// composed from a rule or a receipt. Numbers and dates follow the locale passed in.

#include "PactedKit/Habits/HabitHealthRecords.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

namespace pacted {

namespace HabitHealthNativeCopy {
inline const QString title = QStringLiteral("Apple Health check-ins");
inline const QString enableToggle = QStringLiteral("Check in from Apple Health");
inline const QString metricAsleep = QStringLiteral("Time asleep");
inline const QString metricEnergy = QStringLiteral("Active energy");
inline const QString metricWorkout = QStringLiteral("Walking workout");
inline const QString unitHours = QStringLiteral("hours");
inline const QString unitKcal = QStringLiteral("kcal");
inline const QString unitMinutes = QStringLiteral("minutes");
inline const QString thresholdPrefix = QStringLiteral("At least");
inline const QString saveLabel = QStringLiteral("Save");
inline const QString savingLabel = QStringLiteral("Saving\u2026");
inline const QString disableLabel = QStringLiteral("Stop automatic check-ins");
inline const QString retryLabel = QStringLiteral("Try again");
inline const QString closeLabel = QStringLiteral("Close");
inline const QString loadingSettings = QStringLiteral("Loading Apple Health settings\u2026");
inline const QString loadingCheckin = QStringLiteral("Loading this Apple Health check-in\u2026");
inline const QString undoLabel = QStringLiteral("Undo automatic check-in");
inline const QString undoingLabel = QStringLiteral("Undoing\u2026");
inline const QString settingsLink = QStringLiteral("Apple Health settings");
inline const QString measuredOnLabel = QStringLiteral("Measured on");
inline const QString habitDayLabel = QStringLiteral("Habit day");
inline const QString timeZoneLabel = QStringLiteral("Time zone");
inline const QString accountChanged = QStringLiteral("Your account changed. Close this and open it again.");
inline const QString doorwayTitle = QStringLiteral("Check in from Apple Health");
inline const QString setupAfterSaving = QStringLiteral("Set up Apple Health after saving");
inline const QString setUpLabel = QStringLiteral("Set up");
inline const QString manageLabel = QStringLiteral("Manage");
inline const QString restraintNote = QStringLiteral("Apple Health check-ins are for habits you do, not things you avoid.");
inline const QString inactiveNote = QStringLiteral("Apple Health check-ins are for an active habit.");
inline const QString pendingParentNote = QStringLiteral(
    "This habit is saved on this device. The Apple Health rule is not saved yet. Try again when Pacted can confirm the habit.");
inline const QString disableConfirmation = QStringLiteral("Stop new automatic check-ins. Past check-ins stay.");
inline const QString undoConfirmation = QStringLiteral("Stops the automatic check-in for this day. A check-in you made stays.");
inline const QString undoDone = QStringLiteral("Automatic check-in stopped for this day. A check-in you made stays.");
inline const QString undoFailed = QStringLiteral("Couldn't undo that check-in. Try again.");
inline const QString sourceOnIPhone = QStringLiteral("Measurements sync from Apple Health on iPhone.");
inline const QString sourceOnYourIPhone = QStringLiteral("Measurements sync from Apple Health on your iPhone.");
inline const QString workoutSourceFromHealthKit = QStringLiteral(
    "Using walking workout minutes from HealthKit on iPhone, for each day this rule is on. Walks earlier that day count. "
    "Not all workouts, exercise minutes, or steps. An empty Health read does not undo a check-in. Use Undo.");
inline const QString workoutSourceOnYourIPhone = QStringLiteral(
    "Walking workout minutes sync from Apple Health on your iPhone, for each day this rule is on. Walks earlier that day "
    "count. Not all workouts, exercise minutes, or steps. An empty Health day does not undo a check-in. Use Undo.");
inline const QString workoutSourceOnThisIPhone = QStringLiteral(
    "Walking workout minutes come from HealthKit walking workouts on this iPhone, for each day this rule is on. Walks "
    "earlier that day count. Not all workouts, exercise minutes, or steps. An empty or denied Health read does not undo a "
    "check-in. Use Undo.");
inline const QString calorieDeficitRefusal = QStringLiteral(
    "A calorie deficit is not a HealthKit measurement. Pacted will not check this in from active energy or meals.");
inline const QString mealIntakeRefusal =
    QStringLiteral("Meal intake is incomplete evidence. Pacted will not check this in from meals or active energy.");
inline const QString perHabitNote =
    QStringLiteral("Apple Health check-ins are set on each habit. They do not send a notification.");

QString metricLabel(HabitHealthMetric metric);
QString unitWord(HabitHealthMetric metric);
// The sentence under the settings switch; none when the rule is off.
std::optional<QString> ruleSummary(bool enabled, HabitHealthMetric metric, const QString &thresholdText);
QString sourceNote(HabitHealthMetric metric, bool onYourIPhone);
// "just now", "2 minutes old" ... "more than a week old"; none for an unreadable or
// future time or an unknown zone name.
std::optional<QString> readingAge(const QString &observedAt, const QDateTime &now, const std::optional<QString> &timeZone);
QString readingNote(const std::optional<QString> &observedAt, const QDateTime &now,
                    const std::optional<QString> &timeZone, const std::optional<HabitHealthMetric> &metric);
std::optional<QString> measuredOnText(const QString &observedAt, const QLocale &locale,
                                      const std::optional<QString> &timeZone);
// The key's own calendar day, wherever the person is.
std::optional<QString> habitDayText(const QString &dayKey, const QLocale &locale);
std::optional<QString> timeZoneText(const QString &identifier);
QString outcomeTitle(HabitHealthReceiptOutcome outcome);
// Sleep minutes shown as hours; up to two decimals, no grouping.
QString quantityText(HabitHealthMetric metric, double value, const QLocale &locale);
QString valueText(const HabitHealthReceipt &receipt, const QLocale &locale);
QString targetText(const HabitHealthReceipt &receipt, const QLocale &locale);
} // namespace HabitHealthNativeCopy

namespace HabitHealthNativeID {
inline const QString editorDoorway = QStringLiteral("habitHealth.editor.doorway");
inline const QString editorSetupAfterSave = QStringLiteral("habitHealth.editor.setupAfterSave");
inline const QString editorOpen = QStringLiteral("habitHealth.editor.open");
inline const QString settingsCanvas = QStringLiteral("habitHealth.settings.canvas");
inline const QString settingsEnable = QStringLiteral("habitHealth.settings.enable");
inline const QString settingsMetricAsleep = QStringLiteral("habitHealth.settings.metric.asleep");
inline const QString settingsMetricEnergy = QStringLiteral("habitHealth.settings.metric.energy");
inline const QString settingsMetricWorkout = QStringLiteral("habitHealth.settings.metric.workout");
inline const QString settingsThreshold = QStringLiteral("habitHealth.settings.threshold");
inline const QString settingsSave = QStringLiteral("habitHealth.settings.save");
inline const QString settingsDisable = QStringLiteral("habitHealth.settings.disable");
inline const QString settingsRetry = QStringLiteral("habitHealth.settings.retry");
inline const QString settingsStatus = QStringLiteral("habitHealth.settings.status");
inline const QString settingsClose = QStringLiteral("habitHealth.settings.close");
inline const QString settingsPending = QStringLiteral("habitHealth.settings.pending");
inline const QString settingsAdmission = QStringLiteral("habitHealth.settings.admission");
inline const QString explanationCanvas = QStringLiteral("habitHealth.explanation.canvas");
inline const QString explanationUndo = QStringLiteral("habitHealth.explanation.undo");
inline const QString explanationDisable = QStringLiteral("habitHealth.explanation.disable");
inline const QString explanationRetry = QStringLiteral("habitHealth.explanation.retry");
inline const QString explanationStatus = QStringLiteral("habitHealth.explanation.status");
inline const QString explanationClose = QStringLiteral("habitHealth.explanation.close");
inline const QString explanationValue = QStringLiteral("habitHealth.explanation.value");
inline const QString explanationTarget = QStringLiteral("habitHealth.explanation.target");
inline const QString explanationTime = QStringLiteral("habitHealth.explanation.time");
inline const QString explanationDay = QStringLiteral("habitHealth.explanation.day");
inline const QString explanationZone = QStringLiteral("habitHealth.explanation.zone");
} // namespace HabitHealthNativeID

} // namespace pacted
