#include "PactedKit/Calendar/CalendarNotices.h"

#include "PactedKit/Calendar/TemporalClockText.h"
#include "PactedKit/Text/IcuRegex.h"

#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>

namespace pacted {

namespace CalendarReconnectNotice {

QString title(qint64 accountCount)
{
    if (accountCount == 1)
        return QStringLiteral("Reconnect a Google account");
    return QStringLiteral("Reconnect %1 Google accounts").arg(accountCount);
}

QString message()
{
    return QStringLiteral("Your connected calendars keep updating \u00B7 existing events stay in Pacted.");
}

} // namespace CalendarReconnectNotice

namespace GoogleCalendarReviewNote {

QString title()
{
    return QStringLiteral("Why Google shows a warning");
}

QString verifiedText()
{
    return QStringLiteral("Google events sync to your Pacted account, and when you ask Pacted something, event "
                          "titles in the window you ask about go with your question.");
}

QString reviewText()
{
    return QStringLiteral("Google is still reviewing Pacted, so its sign-in page shows a warning and hides the "
                          "Continue button behind \"Advanced\". That is expected \u00B7 connecting still works. ")
           + verifiedText();
}

QString accessibilityLabel()
{
    return QStringLiteral("About Google's sign-in warning");
}

QString accessibilityHint()
{
    return QStringLiteral("Explains the warning Google shows before you connect.");
}

} // namespace GoogleCalendarReviewNote

namespace EventInterval {

namespace {
const IcuRegex &clockShape()
{
    static const IcuRegex pattern(QStringLiteral("^(?:[01]?\\d|2[0-3]):[0-5]\\d(?::[0-5]\\d)?$"));
    return pattern;
}
} // namespace

std::optional<QString> shiftedEndTime(const std::optional<QString> &previousStart,
                                      const std::optional<QString> &newStart, const std::optional<QString> &end)
{
    for (const auto *text : {&previousStart, &newStart, &end}) {
        if (!*text || !clockShape().matchesWhole(**text))
            return std::nullopt;
    }
    const auto p = Temporal::minutesFromClockString(previousStart);
    const auto n = Temporal::minutesFromClockString(newStart);
    auto e = Temporal::minutesFromClockString(end);
    if (!p || !n || !e)
        return std::nullopt;
    if (*p >= *e)
        *e += 1440;
    const qint64 duration = *e - *p;
    const qint64 moved = (*n + duration) % 1440;
    return QString::asprintf("%02d:%02d", int(moved / 60), int(moved % 60));
}

QDateTime preservedEnd(const QDateTime &previousStart, const QDateTime &newStart, const QDateTime &previousEnd)
{
    const qint64 length = std::max<qint64>(minimumDurationSeconds * 1000, previousStart.msecsTo(previousEnd));
    return newStart.addMSecs(length);
}

QDateTime minimumEnd(const QDateTime &start)
{
    return start.addSecs(minimumDurationSeconds);
}

bool isLongEnough(const QDateTime &start, const QDateTime &end)
{
    return start.msecsTo(end) >= minimumDurationSeconds * 1000;
}

QDateTime endAfterStart(const QDateTime &start, const QDateTime &end, const DayCalendar &calendar)
{
    if (end > start)
        return end;
    QDateTime moved = end;
    do {
        const auto next = calendar.addingDays(moved, 1);
        moved = next && *next > moved ? *next : moved.addSecs(86400);
    } while (moved <= start);
    return moved;
}

QString clockText(const QDateTime &instant, const DayCalendar &calendar)
{
    const int minute = calendar.minuteOfDay(instant);
    return QString::asprintf("%02d:%02d", minute / 60, minute % 60);
}

TimePatch timePatch(const QDateTime &previousStart, const QDateTime &previousEnd, const QDateTime &newStart,
                    const QDateTime &newEnd, const std::function<QString(const QDateTime &)> &dayFormatter,
                    const DayCalendar &calendar)
{
    if (newStart == previousStart && newEnd == previousEnd)
        return {};
    return TimePatch{dayFormatter(newStart), clockText(newStart, calendar), clockText(newEnd, calendar)};
}

} // namespace EventInterval

namespace EventLocationDestination {

std::optional<QUrl> mapsURL(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return QUrl::fromEncoded("https://www.openstreetmap.org/search?query=" + QUrl::toPercentEncoding(trimmed),
                             QUrl::StrictMode);
}

} // namespace EventLocationDestination

EventLocationActions EventLocationActions::desktop(const QString &address)
{
    return EventLocationActions{
        address, [](const QUrl &url) { QDesktopServices::openUrl(url); },
        [](const QString &text) {
            if (auto *clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        }};
}

void EventLocationActions::openInMaps() const
{
    if (const auto url = EventLocationDestination::mapsURL(address); url && openURL)
        openURL(*url);
}

void EventLocationActions::copyAddress() const
{
    if (copy)
        copy(address);
}

} // namespace pacted
