#include "Pacted/AppState/SignedInSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pacted {

namespace {

enum class Need { none, onboardingV3, finishOnIPhone, legacy };

bool recordsCompletion(const JSONObject &progress)
{
    return progress.count(QStringLiteral("completed_at")) || progress.count(QStringLiteral("skipped_at"));
}

Need onboardingNeed(const SignedInSurfaceInputs &in)
{
    if (!in.profile || !in.sessionUserID || in.profile->id != *in.sessionUserID)
        return Need::none;
    if (in.resumeActPending)
        return Need::legacy;
    const auto &progress = in.profile->onboardingProgress;
    const bool empty = !progress || progress->empty();
    const bool hasVersion = !empty && progress->count(QStringLiteral("version"));
    const auto version = onboardingProgressVersion(progress);
    if (!in.onboardingStarterPlanOff) {
        const bool v3Applies = version == 3 || (empty && in.onboardingV3) || (!empty && !hasVersion && in.onboardingV3);
        if (v3Applies && in.firstSessionSetupPending)
            return Need::onboardingV3;
    }
    if (in.profile->onboarded || (!empty && recordsCompletion(*progress)))
        return Need::none;
    if (hasVersion) {
        if (!version)
            return Need::finishOnIPhone;
        if (*version == 3)
            return Need::onboardingV3;
        if (*version == 7 || *version < 2)
            return Need::legacy;
        return Need::finishOnIPhone;
    }
    return in.onboardingV3 ? Need::onboardingV3 : Need::legacy;
}

} // namespace

std::optional<qint64> onboardingProgressVersion(const std::optional<JSONObject> &progress)
{
    if (!progress)
        return std::nullopt;
    const auto it = progress->find(QStringLiteral("version"));
    if (it == progress->end())
        return std::nullopt;
    const auto number = it->second.asNumber();
    if (!number || !std::isfinite(*number) || std::floor(*number) != *number
        || *number < double(std::numeric_limits<qint64>::min()) || *number >= double(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(*number);
}

MacSignedInSurface signedInSurface(const SignedInSurfaceInputs &in)
{
    const Need need = onboardingNeed(in);
    const bool sameUser = in.sessionUserID && in.sessionUserID == in.storeUserID;
    if (!in.configurationSettled || !in.profile || !sameUser)
        return MacSignedInSurface::hold;
    switch (need) {
    case Need::onboardingV3:
        return MacSignedInSurface::onboardingV3;
    case Need::finishOnIPhone:
        return MacSignedInSurface::finishOnIPhone;
    case Need::legacy:
        return MacSignedInSurface::legacy;
    case Need::none:
        break;
    }
    const bool committedHere = in.storeScope && in.locallyCommittedScope == in.storeScope;
    return committedHere ? MacSignedInSurface::onboardingV3 : MacSignedInSurface::shell;
}

SidebarPreference sidebarPreference(std::optional<bool> storedOpen, std::optional<double> storedWidth)
{
    SidebarPreference p;
    p.open = storedOpen.value_or(true);
    p.width = storedWidth ? std::clamp(*storedWidth, 220.0, 320.0) : 220.0;
    return p;
}

} // namespace pacted
