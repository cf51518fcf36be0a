#pragma once

#include "PactedKit/Config/AppConfiguration.h"

namespace pacted {

// The reason attached to one tab slot or one module of a recommended layout.
enum class RationaleKey {
    slotTodayFixed,
    slotCaptureFixed,
    slotSettingsReduced,
    includedExplicitCard,
    includedAreaSelected,
    includedGoalInferred,
    includedBodySignal,
    includedDefaultFill,
    includedCalendarPromoted,
    includedForcedFill,
    slotLegacyDefault,
    excludedNegated,
    excludedSlotCompetition,
    excludedNoSignalBody,
    excludedLowConfidence,
    slotMinimalDefault,
    excludedSkippedSetup,
    hiddenButOnCalendar,
};
QList<RationaleKey> allRationaleKeys();
QString rawValue(RationaleKey key);
std::optional<RationaleKey> rationaleKeyFromRaw(const QString &raw);

// Maps what onboarding learned to the account's first layout. Pure: no input or
// output, no clock, no state; the same profile always gives the same result.
class RecommendationEngine {
public:
    static AppConfiguration recommend(const GoalProfile &profile);
};

} // namespace pacted
