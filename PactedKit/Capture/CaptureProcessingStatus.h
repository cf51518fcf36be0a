#pragma once

// Which phase a capture the service is still processing shows, when it counts
// as delayed (10 seconds), and the text shown while it is delayed.

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtCore/QString>

#include <optional>

namespace pacted {

enum class CaptureProcessingKind { task, habit, meal, event, plan };
enum class CaptureProcessingPhase { accepted, delayed, confirmed, failed };

namespace CaptureProcessingStatusPolicy {

constexpr double delayThreshold = 10.0;

CaptureProcessingPhase phase(bool waiting, bool confirmed, bool failed, bool stopped, double elapsed,
                             double threshold = delayThreshold);
bool isDelayed(bool waiting, bool confirmed, bool failed, bool stopped, double elapsed, double threshold = delayThreshold);
// Seconds until a capture accepted then counts as delayed; never negative.
double remainingDelay(const QDateTime &accepted, const QDateTime &now, double threshold = delayThreshold);
QString delayedMessage(CaptureProcessingKind kind, const std::optional<QString> &title);

} // namespace CaptureProcessingStatusPolicy

} // namespace pacted
