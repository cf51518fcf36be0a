#include "PactedKit/Capture/CaptureProcessingStatus.h"

#include <algorithm>

namespace pacted::CaptureProcessingStatusPolicy {

CaptureProcessingPhase phase(bool waiting, bool confirmed, bool failed, bool stopped, double elapsed, double threshold)
{
    if (failed)
        return CaptureProcessingPhase::failed;
    if (confirmed)
        return CaptureProcessingPhase::confirmed;
    if (stopped)
        return CaptureProcessingPhase::accepted;
    if (waiting && elapsed >= threshold)
        return CaptureProcessingPhase::delayed;
    return CaptureProcessingPhase::accepted;
}

bool isDelayed(bool waiting, bool confirmed, bool failed, bool stopped, double elapsed, double threshold)
{
    return phase(waiting, confirmed, failed, stopped, elapsed, threshold) == CaptureProcessingPhase::delayed;
}

double remainingDelay(const QDateTime &accepted, const QDateTime &now, double threshold)
{
    return std::max(0.0, threshold - double(accepted.msecsTo(now)) / 1000.0);
}

QString delayedMessage(CaptureProcessingKind kind, const std::optional<QString> &title)
{
    const QString trimmed = title ? title->trimmed() : QString();
    switch (kind) {
    case CaptureProcessingKind::task:
        return QStringLiteral("Still working to keep ") + (trimmed.isEmpty() ? QStringLiteral("that task") : trimmed) + QLatin1Char('.');
    case CaptureProcessingKind::habit:
        return QStringLiteral("Still working to keep ") + (trimmed.isEmpty() ? QStringLiteral("that habit") : trimmed) + QLatin1Char('.');
    case CaptureProcessingKind::meal:
        return QStringLiteral("Still working to log that meal.");
    case CaptureProcessingKind::event:
        return QStringLiteral("Still working to add ") + (trimmed.isEmpty() ? QStringLiteral("that") : trimmed)
               + QStringLiteral(" to your calendar.");
    case CaptureProcessingKind::plan:
        return QStringLiteral("Still working to plan that.");
    }
    return {};
}

} // namespace pacted::CaptureProcessingStatusPolicy
