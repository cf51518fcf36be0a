#pragma once

// What the main window shows for a signed-in person: a holding screen while the
// account is not ready, one of three onboarding situations, or the workspace
// shell. A pure decision over its inputs, re-evaluated whenever one changes.

#include "Pacted/Store/MacAccountScope.h"
#include "PactedKit/Records/Profile.h"

#include <QtCore/QUuid>

#include <optional>

namespace pacted {

enum class MacSignedInSurface { hold, onboardingV3, finishOnIPhone, legacy, shell };

struct SignedInSurfaceInputs {
    bool configurationSettled = false;           // the initial configuration of the store's scope settled
    std::optional<Profile> profile;
    std::optional<QUuid> sessionUserID;          // the session's user
    std::optional<QUuid> storeUserID;            // the store's user
    bool resumeActPending = false;               // an act-based onboarding is to be resumed
    bool onboardingV3 = false;                   // the three remote flags
    bool onboardingStarterPlanOff = false;
    bool firstSessionSetupPending = false;       // the first session's setup is still pending
    std::optional<MacAccountScope> storeScope;
    std::optional<MacAccountScope> locallyCommittedScope; // onboarding finished on this device for it
};

// The integer "version" of an onboarding progress map: a finite, whole number in the 64-bit range.
std::optional<qint64> onboardingProgressVersion(const std::optional<JSONObject> &progress);
MacSignedInSurface signedInSurface(const SignedInSurfaceInputs &in);

// The sidebar's remembered state: open unless a false is stored; the width held to 220...320.
struct SidebarPreference {
    bool open = true;
    double width = 220;
    friend bool operator==(const SidebarPreference &, const SidebarPreference &) = default;
};
SidebarPreference sidebarPreference(std::optional<bool> storedOpen, std::optional<double> storedWidth);

} // namespace pacted
