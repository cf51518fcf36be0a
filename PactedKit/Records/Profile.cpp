#include "PactedKit/Records/Profile.h"

namespace pacted {

namespace {

const auto &profileFields()
{
    using T = Profile;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("display_name", &T::displayName, Rule::Optional),
        field("avatar_url", &T::avatarUrl, Rule::Optional),
        field("avatar_storage_path", &T::avatarStoragePath, Rule::Optional),
        field("identity_vow", &T::identityVow, Rule::Optional),
        field("identity_statement", &T::identityStatement, Rule::Optional),
        field("day_boundary", &T::dayBoundary, Rule::Optional),
        field("timezone", &T::timezone, Rule::Optional),
        field("areas", &T::areas, Rule::Required),
        field("onboarded", &T::onboarded, Rule::Required),
        field("dob", &T::dob, Rule::Optional),
        field("biological_sex", &T::biologicalSex, Rule::Optional),
        field("gender_identity", &T::genderIdentity, Rule::Optional),
        field("height_cm", &T::heightCm, Rule::Optional),
        field("body_fat_pct", &T::bodyFatPct, Rule::Optional),
        field("activity_baseline", &T::activityBaseline, Rule::Optional),
        field("unit_system", &T::unitSystem, Rule::Optional),
        field("nutrition_prefs", &T::nutritionPrefs, Rule::Optional),
        field("onboarding_answers", &T::onboardingAnswers, Rule::Optional),
        field("feared_self", &T::fearedSelf, Rule::Optional),
        field("felt_sense", &T::feltSense, Rule::Optional),
        field("onboarding_progress", &T::onboardingProgress, Rule::Optional),
        field("cadence_prefs", &T::cadencePrefs, Rule::Optional),
        field("on_device_only", &T::onDeviceOnly, Rule::Optional),
        field("cloud_ai_consent_version", &T::cloudAIConsentVersion, Rule::Optional),
        field("cloud_ai_consented_at", &T::cloudAIConsentedAt, Rule::Optional),
        field("cloud_ai_consent_revoked_at", &T::cloudAIConsentRevokedAt, Rule::Optional),
        field("cloud_ai_consent_revision", &T::cloudAIConsentRevision, Rule::Optional),
        field("cloud_ai_consent_last_mutation_id", &T::cloudAIConsentLastMutationID, Rule::Optional),
        field("app_config", &T::appConfig, Rule::Optional),
        field("plan_guidance", &T::planGuidance, Rule::Optional),
        field("goal_profile", &T::goalProfile, Rule::Optional),
        field("feature_flags", &T::featureFlags, Rule::Optional),
        field("smart_layout_card_dismissed_at", &T::smartLayoutCardDismissedAt, Rule::Optional),
        field("experiments", &T::experiments, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(Profile, profileFields)

bool Profile::hasActiveCloudAIConsent() const
{
    return cloudAIConsentVersion == 1 && cloudAIConsentedAt.has_value() && !cloudAIConsentRevokedAt
           && onDeviceOnly == false;
}

std::optional<QString> Profile::avatarRenderReference() const
{
    return avatarStoragePath ? avatarStoragePath : avatarUrl;
}

QString Profile::identityLine() const
{
    if (identityStatement && !identityStatement->isEmpty())
        return *identityStatement;
    if (identityVow && !identityVow->isEmpty())
        return *identityVow;
    return QStringLiteral("I keep the promises I make to myself.");
}

QStringList Profile::studios() const
{
    if (!onboardingAnswers)
        return {};
    auto it = onboardingAnswers->find(QStringLiteral("studios"));
    if (it == onboardingAnswers->end())
        return {};
    if (auto list = it->second.stringArray())
        return *list;
    if (it->second.isString() && !it->second.string().isEmpty())
        return {it->second.string()};
    return {};
}

} // namespace pacted
