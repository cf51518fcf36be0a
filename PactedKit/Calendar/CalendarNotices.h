#pragma once

// Small pieces the calendar screens share: the reconnect banner's texts, the
// note on Google's sign-in warning, the rules for moving an event's time span,
// and opening or copying an event's location.

#include "PactedKit/Calendar/DayCalendar.h"

#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace pacted {

namespace CalendarReconnectNotice {
QString title(qint64 accountCount);
QString message();
} // namespace CalendarReconnectNotice

namespace GoogleCalendarReviewNote {
QString title();
QString verifiedText();
QString reviewText();
QString accessibilityLabel();
QString accessibilityHint();
// The warning note is shown while the "googleOAuthVerified" flag is off.
inline bool isShown(bool googleOAuthVerified) { return !googleOAuthVerified; }
} // namespace GoogleCalendarReviewNote

namespace EventInterval {

constexpr qint64 minimumDurationSeconds = 60;

struct TimePatch
{
    std::optional<QString> date;
    std::optional<QString> startTime;
    std::optional<QString> endTime;
    bool isEmpty() const { return !date && !startTime && !endTime; }
    bool operator==(const TimePatch &) const = default;
};

// The end that keeps the duration when the start moves from `previousStart`
// to `newStart` (an end at or before the start counts as the next day).
std::optional<QString> shiftedEndTime(const std::optional<QString> &previousStart,
                                      const std::optional<QString> &newStart, const std::optional<QString> &end);
QDateTime preservedEnd(const QDateTime &previousStart, const QDateTime &newStart, const QDateTime &previousEnd);
QDateTime minimumEnd(const QDateTime &start);
bool isLongEnough(const QDateTime &start, const QDateTime &end);
QDateTime endAfterStart(const QDateTime &start, const QDateTime &end, const DayCalendar &calendar);
QString clockText(const QDateTime &instant, const DayCalendar &calendar);
TimePatch timePatch(const QDateTime &previousStart, const QDateTime &previousEnd, const QDateTime &newStart,
                    const QDateTime &newEnd, const std::function<QString(const QDateTime &)> &dayFormatter,
                    const DayCalendar &calendar);

} // namespace EventInterval

namespace EventLocationDestination {
// A map search for the address (Linux has no maps application: an https
// search page); nothing for a blank address.
std::optional<QUrl> mapsURL(const QString &address);
} // namespace EventLocationDestination

struct EventLocationActions
{
    QString address;
    std::function<void(const QUrl &)> openURL;
    std::function<void(const QString &)> copy;

    // Opens the address through the desktop's URL handler and copies it to the
    // clipboard.
    static EventLocationActions desktop(const QString &address);

    void openInMaps() const;
    void copyAddress() const;
};

} // namespace pacted
