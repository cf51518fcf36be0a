#pragma once

#include "PactedKit/Records/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace pacted {

class SettingsStore;

// Every switchable feature. The current value lives in the settings store under
// "flag." followed by the raw key; a flag never written takes its built-in default.
enum class FeatureFlag {
    onboardingV2,
    dynamicTabs,
    onboardingConcierge,
    personalizedReveal,
    tabCustomizer,
    skipMinimal,
    onboardingRhythms,
    emptyStatesV2,
    googleOAuthVerified,
    onboardingV3,
    onboardingV3Concierge,
    onboardingV3Tutorial,
    todayMessageBar,
    smartCalendarAI,
    captureMultiItemAgent,
    habitBuilderV2,
    goalBuilderV3,
    skillsEngine,
    calendarHero,
    record,
    docsEditor,
    tasksAssignee,
    asksCreate,
    captureNoteTags,
    todayTopThreeV3,
    top3CalendarScheduling,
    top3GoalProgressV1,
    dayCurationV1,
    morningReportV1,
    notesDiscoveryV1,
    notesOrganizationV1,
    onboardingStarterPlanOff,
    todayCardsV4,
    tasks2,
    noteCollaboration,
    tablesV2,
    firstCaptureStepV1,
    firstCaptureReminderV1,
};

namespace FeatureFlags {

QList<FeatureFlag> all();
QString rawValue(FeatureFlag flag);
std::optional<FeatureFlag> fromRaw(const QString &raw);
QString storageKey(FeatureFlag flag); // "flag." + raw key
bool builtInDefault(FeatureFlag flag);
QList<FeatureFlag> prerequisites(FeatureFlag flag);

bool isEnabled(FeatureFlag flag, const SettingsStore &defaults);
bool isEnabled(FeatureFlag flag);
// The one way to read a flag: its value ANDed with its prerequisites' values.
bool isEffectivelyEnabled(FeatureFlag flag, const SettingsStore &defaults);
bool isEffectivelyEnabled(FeatureFlag flag);

bool isTasks2Enabled();
bool tablesV2Enabled();
bool isNoteCollaborationEnabled();
bool isTodayCardsV4Enabled();

// The value ANDed with a JSON boolean override for the flag's raw key.
bool applyingOverride(bool value, FeatureFlag flag, const std::optional<JSONObject> &overrides);

QString rolloutStage(qint64 dynamicTabsRolloutPct, const SettingsStore &defaults);

// Sends one "flag_exposure" event per flag and variant on this installation.
void logExposure(FeatureFlag flag, const QString &variant, const QString &stage,
                 const std::optional<QString> &configHash, SettingsStore &defaults);

// A stored value read the way user defaults read a Boolean: a Boolean as is, a
// number as non-zero, a text "true"/"yes" or a non-zero number as true.
bool readStoredBool(const SettingsStore &defaults, const QString &key);

} // namespace FeatureFlags

// The reader for the standard settings, also found by argument lookup on the flag.
inline bool isEffectivelyEnabled(FeatureFlag flag) { return FeatureFlags::isEffectivelyEnabled(flag); }

} // namespace pacted
