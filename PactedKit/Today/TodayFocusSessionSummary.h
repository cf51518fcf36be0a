#pragma once

#include <QtCore/QString>

#include <optional>

namespace pacted {

// The two short texts with which the Today page shows a running focus session.
struct TodayFocusSessionSummary
{
    QString title;
    QString time;

    bool operator==(const TodayFocusSessionSummary &) const = default;

    // None when no session is active. The time reads "m:ss" (minutes not
    // limited to 59) followed by " · Paused", " elapsed" or " remaining".
    static std::optional<TodayFocusSessionSummary> make(bool isActive,
                                                        const std::optional<QString> &targetLabel,
                                                        qint64 clockSeconds, bool isPaused,
                                                        bool countsUp);
};

} // namespace pacted
