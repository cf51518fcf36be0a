#include "PactedKit/Calendar/ClockTextLocalizing.h"

#include "PactedKit/Calendar/TemporalClockText.h"
#include "PactedKit/Text/IcuRegex.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

namespace pacted::Temporal {

namespace {

const IcuRegex &clockPattern()
{
    static const IcuRegex *pattern = [] {
        auto *compiled = new IcuRegex(QStringLiteral(
            R"((?<![\p{L}\p{N}:./#\-])(\d{1,2})(?!\d)(?::([0-5]\d)(?!\d|:\d))?(?:\s?([AaPp])(?:[Mm]|\.[Mm]\.)(?![\p{L}\p{N}]))?)"
            R"((?:\s*(-|\x{2013}|\x{2014}|\bto\b|\buntil\b|\btill\b|\bthrough\b|\bthru\b)\s*(\d{1,2})(?!\d)(?::([0-5]\d)(?!\d|:\d))?)"
            R"((?:\s?([AaPp])(?:[Mm]|\.[Mm]\.)(?![\p{L}\p{N}]))?)?(?![\p{N}]|:\d|[/.]\p{N}))"));
        if (!compiled->isValid())
            qFatal("TemporalClockText: the clock pattern does not compile");
        return compiled;
    }();
    return *pattern;
}

const QSet<QString> &clockRangeLeadWords()
{
    static const QSet<QString> words{
        QStringLiteral("monday"),   QStringLiteral("mon"),     QStringLiteral("tuesday"),  QStringLiteral("tue"),
        QStringLiteral("tues"),     QStringLiteral("wednesday"), QStringLiteral("wed"),    QStringLiteral("weds"),
        QStringLiteral("thursday"), QStringLiteral("thu"),     QStringLiteral("thur"),     QStringLiteral("thurs"),
        QStringLiteral("friday"),   QStringLiteral("fri"),     QStringLiteral("saturday"), QStringLiteral("sat"),
        QStringLiteral("sunday"),   QStringLiteral("sun"),     QStringLiteral("today"),    QStringLiteral("tonight"),
        QStringLiteral("tomorrow"), QStringLiteral("tmrw"),    QStringLiteral("from"),     QStringLiteral("at"),
        QStringLiteral("between")};
    return words;
}

bool inTrimSet(QChar c)
{
    return c.isSpace() || c == QChar(0x202F) || c == QChar(0x00A0);
}

QString trimmedClockText(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && inTrimSet(text[start]))
        ++start;
    while (end > start && inTrimSet(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

int h12(int hour)
{
    return hour >= 12 ? hour - 12 : hour;
}

std::optional<ClockTextReading> readSide(const QString &text, const IcuRegex::Match &match, int hourGroup)
{
    if (!match.has(hourGroup))
        return std::nullopt;
    const QString digits = match.text(text, hourGroup);
    bool ok = false;
    const int hour = digits.toInt(&ok);
    if (!ok)
        return std::nullopt;
    ClockTextReading reading;
    reading.hour = hour;
    reading.hourHasTwoDigits = digits.size() == 2;
    if (match.has(hourGroup + 1))
        reading.minute = match.text(text, hourGroup + 1).toInt();
    if (match.has(hourGroup + 2))
        reading.meridiem = match.text(text, hourGroup + 2).toLower() == QLatin1String("a") ? Meridiem::am : Meridiem::pm;
    return reading;
}

bool isDash(const QString &separator)
{
    return separator == QLatin1String("-") || separator == QString(QChar(0x2013)) || separator == QString(QChar(0x2014));
}

ClockRangeResolution rejected()
{
    return {};
}

// Rule 4: the start takes the end's half of the day.
ClockRangeResolution startFromEnd(const ClockTextReading &start, int endHour, int endMinute, bool endIsPm)
{
    if (start.hour < 1 || start.hour > 12)
        return rejected();
    const int startMinute = start.minute.value_or(0);
    const int candidate = h12(start.hour) + (endIsPm ? 12 : 0);
    if (candidate * 60 + startMinute <= endHour * 60 + endMinute)
        return {candidate, startMinute, endHour, endMinute, ClockRangeKind::inferred};
    if (endIsPm)
        return {h12(start.hour), startMinute, endHour, endMinute, ClockRangeKind::inferred};
    return rejected();
}

bool twoDigitDayHour(const ClockTextReading &side)
{
    return side.hourHasTwoDigits && side.minute && side.hour >= 0 && side.hour <= 23 && side.hour != 10
           && side.hour != 11 && side.hour != 12;
}

} // namespace

ClockRangeResolution resolveClockRange(const ClockTextReading &start, const ClockTextReading &end, bool leadIn)
{
    const int startMinute = start.minute.value_or(0);
    const int endMinute = end.minute.value_or(0);
    if (end.isBare())
        return rejected();
    if (start.isBare()) {
        if (end.meridiem != Meridiem::pm || end.hour < 1 || end.hour > 12 || !leadIn)
            return rejected();
        return startFromEnd(start, h12(end.hour) + 12, endMinute, true);
    }
    if (start.meridiem == Meridiem::none && end.meridiem != Meridiem::none) {
        if (end.hour < 1 || end.hour > 12)
            return rejected();
        const bool pm = end.meridiem == Meridiem::pm;
        const int endHour = h12(end.hour) + (pm ? 12 : 0);
        if (twoDigitDayHour(start))
            return {start.hour, startMinute, endHour, endMinute, ClockRangeKind::explicitRange};
        return startFromEnd(start, endHour, endMinute, pm);
    }
    if (start.meridiem != Meridiem::none && end.meridiem == Meridiem::none) {
        if (start.hour < 1 || start.hour > 12)
            return rejected();
        const bool pm = start.meridiem == Meridiem::pm;
        const int startHour = h12(start.hour) + (pm ? 12 : 0);
        if (twoDigitDayHour(end))
            return {startHour, startMinute, end.hour, endMinute, ClockRangeKind::explicitRange};
        if (end.hour < 1 || end.hour > 12)
            return rejected();
        const int candidate = h12(end.hour) + (pm ? 12 : 0);
        if (startHour * 60 + startMinute < candidate * 60 + endMinute)
            return {startHour, startMinute, candidate, endMinute, ClockRangeKind::explicitRange};
        if (!pm)
            return {startHour, startMinute, h12(end.hour) + 12, endMinute, ClockRangeKind::explicitRange};
        return rejected();
    }
    if (start.meridiem != Meridiem::none && end.meridiem != Meridiem::none) {
        if (start.hour < 1 || start.hour > 12 || end.hour < 1 || end.hour > 12)
            return rejected();
        return {h12(start.hour) + (start.meridiem == Meridiem::pm ? 12 : 0), startMinute,
                h12(end.hour) + (end.meridiem == Meridiem::pm ? 12 : 0), endMinute, ClockRangeKind::explicitRange};
    }
    if (start.hour > 23 || end.hour > 23)
        return rejected();
    const auto tens = [](int hour) { return hour == 10 || hour == 11 || hour == 12; };
    if ((start.hourHasTwoDigits && !tens(start.hour))
        || (end.hourHasTwoDigits && (!tens(end.hour) || start.hourHasTwoDigits)))
        return {start.hour, startMinute, end.hour, endMinute, ClockRangeKind::explicitRange};
    ClockRangeResolution ambiguous;
    ambiguous.kind = ClockRangeKind::ambiguous;
    return ambiguous;
}

bool formatterIsEnglish(const ClockFormatter &formatter)
{
    return formatter.locale().language() == QLocale::English;
}

bool allowsBareStartHour(const QString &prefix)
{
    const QStringList pieces = prefix.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return true;
    QString last = pieces.last();
    if (last == QString(QChar(0x00B7)) || last == QString(QChar(0x2013)) || last == QString(QChar(0x2014)))
        return true;
    if (QStringLiteral(",;:([").contains(last.back()))
        return true;
    const QString brackets = QStringLiteral("()[]");
    while (!last.isEmpty() && brackets.contains(last.front()))
        last.remove(0, 1);
    while (!last.isEmpty() && brackets.contains(last.back()))
        last.chop(1);
    return clockRangeLeadWords().contains(last.toLower());
}

qsizetype extendOverMeridiemSuffix(const QString &text, qsizetype letterEnd)
{
    for (const QLatin1String suffix : {QLatin1String(".m."), QLatin1String(".M."), QLatin1String("m"), QLatin1String("M")}) {
        if (QStringView(text).mid(letterEnd).startsWith(suffix))
            return letterEnd + suffix.size();
    }
    return letterEnd;
}

QString localizingClockTimes(const QString &text, const ClockFormatter &formatter)
{
    const std::vector<IcuRegex::Match> found = clockPattern().matches(text);
    if (found.empty())
        return text;
    const bool english = formatterIsEnglish(formatter);
    QString working = text;
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const IcuRegex::Match &match = *it;
        const auto start = readSide(text, match, 1);
        if (!start)
            continue;
        const auto end = match.has(4) ? readSide(text, match, 5) : std::nullopt;
        if (!end) {
            int hour = start->hour;
            const int minute = start->minute.value_or(0);
            if (start->meridiem != Meridiem::none) {
                if (hour < 1 || hour > 12)
                    continue;
                hour = (hour == 12 ? 0 : hour) + (start->meridiem == Meridiem::pm ? 12 : 0);
            } else if (!start->hourHasTwoDigits || !start->minute || hour > 23) {
                continue;
            }
            const qsizetype from = match.span(1).start;
            qsizetype to = match.span(1).end;
            if (match.has(3))
                to = extendOverMeridiemSuffix(text, match.span(3).end);
            else if (match.has(2))
                to = match.span(2).end;
            working.replace(from, to - from, clockTimeString(hour, minute, formatter));
            continue;
        }
        const QString separator = match.text(text, 4);
        const qsizetype matchStart = match.span(0).start;
        const bool tight = separator == QLatin1String("-") && match.span(1).end == match.span(4).start
                           && match.span(5).start == match.span(4).end;
        const bool leadIn = tight && allowsBareStartHour(text.left(matchStart));
        const ClockRangeResolution range = resolveClockRange(*start, *end, leadIn);
        const qsizetype matchLength = match.span(0).length();
        if (range.kind == ClockRangeKind::rejected)
            continue;
        if (range.kind == ClockRangeKind::ambiguous) {
            if (!isDash(separator) || !english)
                continue;
            const QString before = trimmedClockText(QStringView(text).mid(matchStart, match.span(4).start - matchStart));
            const QString after = trimmedClockText(QStringView(text).mid(match.span(4).end, match.span(0).end - match.span(4).end));
            working.replace(matchStart, matchLength, before + QStringLiteral(" to ") + after);
            continue;
        }
        QString startText = clockTimeString(range.startHour, range.startMinute, formatter);
        const QString endText = clockTimeString(range.endHour, range.endMinute, formatter);
        const QString separatorText = isDash(separator) && english ? QStringLiteral("to") : separator;
        if (range.kind == ClockRangeKind::inferred || isDash(separator)) {
            const bool sameHalf = (range.startHour < 12) == (range.endHour < 12);
            if (sameHalf) {
                const QString symbol = range.endHour >= 12 ? formatter.pmSymbol() : formatter.amSymbol();
                if (!symbol.isEmpty() && startText.endsWith(symbol) && endText.endsWith(symbol))
                    startText = trimmedClockText(QStringView(startText).left(startText.size() - symbol.size()));
            }
        }
        working.replace(matchStart, matchLength, startText + QLatin1Char(' ') + separatorText + QLatin1Char(' ') + endText);
    }
    return working;
}

} // namespace pacted::Temporal
