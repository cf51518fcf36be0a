#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace pacted {

// The refusal that the service's AI routes return when a feature is switched off
// for the account or out of service.
enum class IntelligenceFeatureError { denied, unavailable };

enum class IntelligenceRecoveryAction { settingsIntelligence, retry };

QString rawValue(IntelligenceFeatureError error);
std::optional<IntelligenceFeatureError> intelligenceFeatureErrorFromRaw(const QString &raw);
QString message(IntelligenceFeatureError error);
inline QString description(IntelligenceFeatureError error) { return message(error); }
IntelligenceRecoveryAction recoveryAction(IntelligenceFeatureError error);
QString title(IntelligenceRecoveryAction action);
inline bool isRetryable(IntelligenceFeatureError error) { return error == IntelligenceFeatureError::unavailable; }

// Reads the refusal out of a response body. `status` is the HTTP status when the
// caller has a response, nothing for an error event inside a stream (the body's
// own "status" member then counts). Bodies over 16384 bytes are not parsed.
std::optional<IntelligenceFeatureError> intelligenceFeatureErrorFromResponse(const QByteArray &body,
                                                                             std::optional<int> status);

} // namespace pacted
