#include "PactedKit/Today/TodayFocusSessionSummary.h"

namespace pacted {

std::optional<TodayFocusSessionSummary>
TodayFocusSessionSummary::make(bool isActive, const std::optional<QString> &targetLabel,
                               qint64 clockSeconds, bool isPaused, bool countsUp)
{
    if (!isActive)
        return std::nullopt;
    const qint64 seconds = std::max<qint64>(clockSeconds, 0);
    QString time = QString::number(seconds / 60) + QLatin1Char(':')
        + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const QString trimmed = targetLabel ? targetLabel->trimmed() : QString();
    const QString title = trimmed.isEmpty() ? QStringLiteral("Focus") : trimmed;
    if (isPaused)
        time += QStringLiteral(" \u00B7 Paused");
    else
        time += countsUp ? QStringLiteral(" elapsed") : QStringLiteral(" remaining");
    return TodayFocusSessionSummary{title, time};
}

} // namespace pacted
