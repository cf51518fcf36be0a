#include "PactedKit/Capture/CaptureClockRange.h"

#include "PactedKit/Calendar/TemporalClockText.h"
#include "PactedKit/Text/IcuRegex.h"

namespace pacted {

namespace {

const IcuRegex &rangePattern()
{
    static const IcuRegex *pattern = [] {
        auto *compiled = new IcuRegex(
            QStringLiteral("(?<![\\d:])(\\d{1,2})(?::([0-5]\\d))?\\s*(am|pm)?\\s*(?:to|until|[-\\x{2013}])\\s*(\\d{1,2})"
                           "(?::([0-5]\\d))?\\s*(am|pm)?\\b"),
            IcuRegex::CaseInsensitive);
        if (!compiled->isValid())
            qFatal("CaptureClockRange: the range pattern does not compile");
        return compiled;
    }();
    return *pattern;
}

const IcuRegex &zonePattern()
{
    static const IcuRegex pattern(
        QStringLiteral("\\b(?:UTC|GMT|PST|PDT|MST|MDT|CST|CDT|EST|EDT|PT|ET|CET|CEST|BST|IST|JST)\\b"), IcuRegex::CaseInsensitive);
    return pattern;
}

const IcuRegex &clockPattern()
{
    static const IcuRegex pattern(QStringLiteral("\\b(?:\\d{1,2}:[0-5]\\d|\\d{1,2}\\s*(?:am|pm))\\b"), IcuRegex::CaseInsensitive);
    return pattern;
}

// Matches with at least one of the minutes or meridiem groups.
std::vector<IcuRegex::Match> candidates(const QString &text)
{
    std::vector<IcuRegex::Match> kept;
    for (auto &match : rangePattern().matches(text)) {
        if (match.has(2) || match.has(3) || match.has(5) || match.has(6))
            kept.push_back(std::move(match));
    }
    return kept;
}

int twelveHour(int hour)
{
    return hour >= 12 ? hour - 12 : hour;
}

QString clockText(int minutes)
{
    return QString::asprintf("%02d:%02d", (minutes / 60) % 24, minutes % 60);
}

} // namespace

std::optional<CaptureClockRange> CaptureClockRange::parse(const QString &text)
{
    const auto found = candidates(text);
    if (found.size() != 1)
        return std::nullopt;
    if (zonePattern().containsMatch(text))
        return std::nullopt;
    const IcuRegex::Match &m = found.front();
    QString rest = text;
    rest.replace(m.span(0).start, m.span(0).length(), QStringLiteral(" "));
    if (clockPattern().containsMatch(rest))
        return std::nullopt;

    const QString startHourText = m.text(text, 1);
    const QString endHourText = m.text(text, 4);
    const int startHour = startHourText.toInt();
    const int endHour = endHourText.toInt();
    if (startHour > 23 || endHour > 23)
        return std::nullopt;
    const int startMinutes = m.has(2) ? m.text(text, 2).toInt() : 0;
    const int endMinutes = m.has(5) ? m.text(text, 5).toInt() : 0;
    const std::optional<bool> startPm = m.has(3) ? std::optional(m.text(text, 3).toLower() == QLatin1String("pm")) : std::nullopt;
    const std::optional<bool> endPm = m.has(6) ? std::optional(m.text(text, 6).toLower() == QLatin1String("pm")) : std::nullopt;
    if ((startPm && (startHour == 0 || startHour > 12)) || (endPm && (endHour == 0 || endHour > 12)))
        return std::nullopt;

    int start = startPm ? (twelveHour(startHour) + (*startPm ? 12 : 0)) * 60 + startMinutes : startHour * 60 + startMinutes;
    int end = 0;
    if (endPm) {
        end = (twelveHour(endHour) + (*endPm ? 12 : 0)) * 60 + endMinutes;
        if (!startPm && startHour <= 12) {
            start = (twelveHour(startHour) + (*endPm ? 12 : 0)) * 60 + startMinutes;
            if (end <= start)
                start -= 720;
        }
    } else if (startPm) {
        if (endHour <= 12) {
            end = twelveHour(endHour) * 60 + endMinutes;
            while (end <= start)
                end += 720;
        } else {
            end = endHour * 60 + endMinutes;
        }
    } else {
        end = endHour * 60 + endMinutes;
        const bool padded = (startHourText.size() == 2 && startHourText.startsWith(QLatin1Char('0')))
                            || (endHourText.size() == 2 && endHourText.startsWith(QLatin1Char('0')));
        if (startHour >= 1 && startHour <= 12 && endHour >= 1 && endHour <= 12 && !padded) {
            if (startHour <= 6)
                start += 720;
            end = twelveHour(endHour) * 60 + endMinutes;
            while (end <= start)
                end += 720;
        }
    }
    if (start < 0)
        start += 1440;
    return CaptureClockRange{clockText(start), clockText(end)};
}

std::optional<CaptureClockRange::Span> CaptureClockRange::sourceRange(const QString &text)
{
    if (!parse(text))
        return std::nullopt;
    const auto found = candidates(text);
    return Span{found.front().span(0).start, found.front().span(0).length()};
}

std::optional<QString> CaptureClockRange::endClock(const std::optional<QString> &start, const std::optional<QString> &end,
                                                    bool textStatesRange)
{
    if (!start)
        return std::nullopt;
    if (end && (*end != *start || textStatesRange))
        return end;
    const auto minutes = Temporal::minutesFromClockString(start);
    if (!minutes)
        return std::nullopt;
    const qint64 next = ((*minutes + 60) % 1440 + 1440) % 1440;
    return QString::asprintf("%02d:%02d", int(next / 60), int(next % 60));
}

} // namespace pacted
