#pragma once

#include "PactedKit/Records/NutritionPrefs.h"
#include "PactedKit/Records/AreaDef.h"
#include "PactedKit/Records/JSONValue.h"

#include <vector>

namespace pacted {

// The signed-in person's row of the service's "profiles" table. Only "id",
// "areas" and "onboarded" are required; no key is tolerant and no key is ever
// written as null.
struct Profile
{
    QUuid id;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    std::optional<QString> avatarStoragePath;
    std::optional<QString> identityVow;
    std::optional<QString> identityStatement;
    std::optional<QString> dayBoundary;
    std::optional<QString> timezone;
    std::vector<AreaDef> areas;
    bool onboarded = false;
    std::optional<QString> dob;
    std::optional<QString> biologicalSex;
    std::optional<QString> genderIdentity;
    std::optional<double> heightCm;
    std::optional<double> bodyFatPct;
    std::optional<QString> activityBaseline;
    std::optional<QString> unitSystem;
    std::optional<NutritionPrefs> nutritionPrefs;
    std::optional<JSONObject> onboardingAnswers;
    std::optional<QString> fearedSelf;
    std::optional<QString> feltSense;
    std::optional<JSONObject> onboardingProgress;
    std::optional<JSONObject> cadencePrefs;
    std::optional<bool> onDeviceOnly;
    std::optional<qint64> cloudAIConsentVersion;
    std::optional<QString> cloudAIConsentedAt;
    std::optional<QString> cloudAIConsentRevokedAt;
    std::optional<qint64> cloudAIConsentRevision;
    std::optional<QUuid> cloudAIConsentLastMutationID;
    std::optional<JSONObject> appConfig;
    std::optional<QString> planGuidance;
    std::optional<JSONObject> goalProfile;
    std::optional<JSONObject> featureFlags;
    std::optional<QString> smartLayoutCardDismissedAt;
    std::optional<JSONObject> experiments;

    bool hasActiveCloudAIConsent() const;
    std::optional<QString> avatarRenderReference() const;
    QString identityLine() const;
    QStringList studios() const;

    PACTED_RECORD_CODING(Profile)
};
PACTED_RECORD_HASH(Profile)

} // namespace pacted
