#pragma once

// The property filter every product event passes when it is tracked, when the
// spool accepts it and when it is put into an upload. Two workout-matching
// events keep only three vetted keys; every other event passes unchanged.
// Applying the filter to its own result changes nothing.

#include <QtCore/QMap>
#include <QtCore/QString>

#include <optional>

namespace pacted {

using EventProperties = QMap<QString, QString>;

// "workout_auto_matched": the workout keys without "action";
// "workout_match_corrected": the workout keys with "action"; others unchanged.
EventProperties sanitizedProps(const QString &wireName, const EventProperties &props);

// At most "action" (confirm, reject or relabel; only when allowed), "has_session"
// ("true" or "false") and "confidence" (a number in 0...1, normalised).
EventProperties allowlistedWorkoutProps(const EventProperties &props, bool allowAction);

// The text of a JSON number in 0...1 written the shortest way ("0", "1",
// "0.5"); nothing for any other text.
std::optional<QString> normalizedConfidence(const QString &text);

} // namespace pacted
