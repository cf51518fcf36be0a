#include "PactedKit/Backend/IntelligenceFeatureError.h"

#include "PactedKit/Support/JsonText.h"

#include <nlohmann/json.hpp>

namespace pacted {

QString rawValue(IntelligenceFeatureError error)
{
    return error == IntelligenceFeatureError::denied ? QStringLiteral("ai_feature_denied")
                                                     : QStringLiteral("ai_feature_unavailable");
}

std::optional<IntelligenceFeatureError> intelligenceFeatureErrorFromRaw(const QString &raw)
{
    if (raw == QLatin1String("ai_feature_denied"))
        return IntelligenceFeatureError::denied;
    if (raw == QLatin1String("ai_feature_unavailable"))
        return IntelligenceFeatureError::unavailable;
    return std::nullopt;
}

QString message(IntelligenceFeatureError error)
{
    return error == IntelligenceFeatureError::denied ? QStringLiteral("Off in Intelligence")
                                                     : QStringLiteral("Intelligence is temporarily unavailable.");
}

IntelligenceRecoveryAction recoveryAction(IntelligenceFeatureError error)
{
    return error == IntelligenceFeatureError::denied ? IntelligenceRecoveryAction::settingsIntelligence
                                                     : IntelligenceRecoveryAction::retry;
}

QString title(IntelligenceRecoveryAction action)
{
    return action == IntelligenceRecoveryAction::settingsIntelligence ? QStringLiteral("Change in Settings")
                                                                      : QStringLiteral("Try again");
}

std::optional<IntelligenceFeatureError> intelligenceFeatureErrorFromResponse(const QByteArray &body,
                                                                             std::optional<int> status)
{
    if (body.size() > 16384)
        return std::nullopt;
    const auto json = wire::parseBounded(body);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    std::optional<std::string> code, reasonCode;
    std::optional<int> bodyStatus;
    for (const auto &[key, value] : json.items()) {
        if (key == "code" || key == "reasonCode") {
            if (value.is_null())
                continue;
            if (!value.is_string())
                return std::nullopt; // a member of the wrong type fails the decode
            (key == "code" ? code : reasonCode) = value.get<std::string>();
        } else if (key == "status") {
            if (value.is_null())
                continue;
            if (value.is_number_integer())
                bodyStatus = static_cast<int>(value.get<int64_t>());
            else if (value.is_number_float() && value.get<double>() == static_cast<double>(static_cast<int64_t>(value.get<double>())))
                bodyStatus = static_cast<int>(value.get<double>());
            else
                return std::nullopt;
        }
    }
    const std::optional<std::string> key = reasonCode ? reasonCode : code;
    if (!key)
        return std::nullopt;
    const std::optional<int> effective = status ? status : bodyStatus;
    if (*key == "ai_feature_denied")
        return (!effective || *effective == 403) ? std::optional(IntelligenceFeatureError::denied) : std::nullopt;
    if (*key == "ai_feature_unavailable")
        return (!effective || *effective == 503) ? std::optional(IntelligenceFeatureError::unavailable) : std::nullopt;
    return std::nullopt;
}

} // namespace pacted
