#include "PactedKit/Capture/CaptureCueGrounding.h"

#include "PactedKit/Calendar/ClockFormatter.h"
#include "PactedKit/Calendar/DayCalendar.h"
#include "PactedKit/Calendar/TemporalClockText.h"
#include "PactedKit/Capture/CaptureClockRange.h"
#include "PactedKit/Text/IcuRegex.h"

#include <QtCore/QMutex>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace pacted::CaptureCueGrounding {

namespace {

QHash<QString, QString> inverted(std::initializer_list<std::pair<const char *, std::initializer_list<const char *>>> groups)
{
    QHash<QString, QString> lookup;
    for (const auto &[canonical, aliases] : groups) {
        lookup.insert(QString::fromLatin1(canonical), QString::fromLatin1(canonical));
        for (const char *alias : aliases)
            lookup.insert(QString::fromUtf8(alias), QString::fromLatin1(canonical));
    }
    return lookup;
}

QSet<QString> setOf(std::initializer_list<const char *> words)
{
    QSet<QString> out;
    for (const char *w : words)
        out.insert(QString::fromUtf8(w));
    return out;
}

const IcuRegex &regex(const char *pattern, int options = IcuRegex::CaseInsensitive)
{
    // One compiled pattern per literal, kept for the process.
    static std::unordered_map<const char *, std::unique_ptr<const IcuRegex>> compiled;
    static QMutex lock;
    QMutexLocker locker(&lock);
    auto &slot = compiled[pattern];
    if (!slot)
        slot = std::make_unique<const IcuRegex>(QString::fromUtf8(pattern), options);
    return *slot;
}

std::optional<QString> meridiemOf(const QString &group)
{
    if (group.isEmpty())
        return std::nullopt;
    return group.front().toLower() == QLatin1Char('a') ? QStringLiteral("am") : QStringLiteral("pm");
}

// A number word (when allowed) or a compact clock number.
std::optional<CompactClock> readNumber(const QString &number, bool wordsAllowed)
{
    if (wordsAllowed) {
        const auto it = numberWords().constFind(number.toLower());
        if (it != numberWords().constEnd())
            return CompactClock{*it, 0, std::nullopt};
    }
    return compactClockNumber(number);
}

bool overlapsAny(const TextRange &range, const std::vector<SourceClock> &candidates)
{
    return std::any_of(candidates.begin(), candidates.end(), [&](const SourceClock &c) { return c.range.overlaps(range); });
}

void accept(SourceClock clock, const QString &text, std::vector<SourceClock> &candidates)
{
    if (overlapsAny(clock.range, candidates))
        return;
    attachZoneToken(clock, text);
    candidates.push_back(std::move(clock));
}

} // namespace

const QHash<QString, QString> &dayWordLookup()
{
    static const QHash<QString, QString> lookup = inverted({{"today", {}},
                                                            {"tonight", {"tonite"}},
                                                            {"tomorrow", {"tmr", "tmrw", "tmw", "tomoro", "2moro"}}});
    return lookup;
}

const QHash<QString, QString> &weekdayLookup()
{
    static const QHash<QString, QString> lookup = inverted({{"sunday", {"sundays", "sun"}},
                                                            {"monday", {"mondays", "mon"}},
                                                            {"tuesday", {"tuesdays", "tue", "tues"}},
                                                            {"wednesday", {"wednesdays", "wed", "weds"}},
                                                            {"thursday", {"thursdays", "thu", "thur", "thurs"}},
                                                            {"friday", {"fridays", "fri"}},
                                                            {"saturday", {"saturdays", "sat"}}});
    return lookup;
}

const QHash<QString, int> &numberWords()
{
    static const QHash<QString, int> words = [] {
        const char *names[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"};
        QHash<QString, int> out;
        for (int i = 0; i < 12; ++i)
            out.insert(QString::fromLatin1(names[i]), i + 1);
        return out;
    }();
    return words;
}

const QSet<QString> &clockFollowWords()
{
    static const QSet<QString> words = setOf({"morning", "afternoon", "evening", "night", "tonight", "ish", "sharp", "o'clock",
                                              "oclock", "with", "w", "for", "about", "re", "to", "and", "then", "on", "in", "at",
                                              "by", "so", "but", "or", "until", "till", "til", "before", "after", "next", "this"});
    return words;
}

const QSet<QString> &noonLeadWords()
{
    static const QSet<QString> words = setOf({"at", "around"});
    return words;
}

const QSet<QString> &monthNameWords()
{
    static const QSet<QString> words = setOf({"jan", "january", "feb", "february", "mar", "march", "apr", "april", "may", "jun",
                                              "june", "jul", "july", "aug", "august", "sep", "sept", "september", "oct",
                                              "october", "nov", "november", "dec", "december"});
    return words;
}

const QSet<QString> &spanishDayWords()
{
    static const QSet<QString> words = setOf({"lunes", "martes", "miércoles", "miercoles", "jueves", "viernes", "sábado",
                                              "sabado", "domingo", "hoy", "mañana", "manana"});
    return words;
}

std::vector<WordSpan> wordTokens(const QString &text)
{
    std::vector<WordSpan> tokens;
    for (const auto &match : regex("[\\p{L}\\p{N}]+", 0).matches(text))
        tokens.push_back({match.text(text, 0).toLower(), {match.span(0).start, match.span(0).length()}});
    return tokens;
}

std::optional<QString> normalizedZoneToken(const QString &text)
{
    static const QSet<QString> tokens = setOf({"UTC", "GMT", "UT", "EST", "EDT", "ET", "CST", "CDT", "CT", "MST", "MDT", "MT",
                                               "PST", "PDT", "PT", "CET", "CEST", "JST", "BST", "IST"});
    QString upper = text.toUpper();
    if (upper == QLatin1String("Z"))
        upper = QStringLiteral("UTC");
    return tokens.contains(upper) ? std::optional(upper) : std::nullopt;
}

std::optional<CompactClock> compactClockNumber(const QString &text)
{
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    if (text.size() <= 2) {
        const int value = text.toInt();
        if (value < 1 || value > 12)
            return std::nullopt;
        return CompactClock{value, 0, std::nullopt};
    }
    const int hour = text.left(text.size() - 2).toInt();
    const int minute = text.right(2).toInt();
    if (minute > 59 || hour > 23)
        return std::nullopt;
    if (hour == 0)
        return text.size() == 3 ? std::nullopt : std::optional(CompactClock{0, minute, QStringLiteral("am")});
    if (hour <= 12)
        return CompactClock{hour, minute, std::nullopt};
    return CompactClock{hour - 12, minute, QStringLiteral("pm")};
}

bool endsClockPhrase(const QString &text, qsizetype location)
{
    if (location >= text.size())
        return true;
    const QString rest = text.mid(location);
    if (regex("^\\s*$", 0).containsMatch(rest) || regex("^\\s*[,;!?)\\]\\n\\r]", 0).containsMatch(rest)
        || regex("^\\s*\\.(?!\\d)", 0).containsMatch(rest) || regex("^\\s+[-\\x{2013}\\x{2014}]\\s", 0).containsMatch(rest))
        return true;
    const auto word = regex("^\\s+([\\p{L}\\p{N}]+(?:['\\x{2019}][\\p{L}\\p{N}]+)*)", 0).firstMatch(rest);
    if (!word || !word->has(1))
        return false;
    QString value = word->text(rest, 1).toLower();
    value.replace(QChar(0x2019), QLatin1Char('\''));
    return clockFollowWords().contains(value) || dayWordLookup().contains(value) || weekdayLookup().contains(value);
}

bool followsLetterApostrophe(const QString &text, qsizetype location)
{
    const qsizetype from = std::max<qsizetype>(0, location - 2);
    return regex("\\p{L}['\\x{2019}]$", 0).containsMatch(text.mid(from, location - from));
}

void attachZoneToken(SourceClock &clock, const QString &text)
{
    const qsizetype end = clock.range.end();
    if (end > text.size())
        return;
    const QString rest = text.mid(end);
    const auto match =
        regex("\\s*(CEST|CDT|CST|CET|EDT|EST|MDT|MST|PDT|PST|GMT|UTC|JST|BST|IST|UT|PT|ET|CT|MT|Z)\\b").firstMatch(rest);
    if (!match || match->span(0).start != 0 || !match->has(1))
        return;
    if (const auto token = normalizedZoneToken(match->text(rest, 1))) {
        clock.zoneToken = token;
        clock.range.length += match->span(0).length();
    }
}

void appendNumberClock(qsizetype location, const QString &number, bool wordsAllowed, const QString &text,
                       std::vector<SourceClock> &candidates)
{
    const auto reading = readNumber(number, wordsAllowed);
    if (!reading)
        return;
    qsizetype end = location + number.size();
    std::optional<QString> meridiem = reading->meridiem;
    bool haveSuffix = false;
    if (!meridiem) {
        const QString rest = text.mid(end);
        if (const auto suffix = regex("^\\s*(a\\.?m\\.?|p\\.?m\\.?)(?![\\p{L}\\p{N}])").firstMatch(rest); suffix && suffix->span(0).start == 0) {
            meridiem = meridiemOf(suffix->text(rest, 1));
            end += suffix->span(0).length();
            haveSuffix = true;
        }
    }
    if (!haveSuffix && !endsClockPhrase(text, end))
        return;
    const TextRange range{location, end - location};
    if (overlapsAny(range, candidates))
        return;
    SourceClock clock{reading->hour % 12, reading->minute, meridiem, range, std::nullopt};
    attachZoneToken(clock, text);
    candidates.push_back(std::move(clock));
}

std::vector<SourceClock> sourceClocks(const QString &text)
{
    std::vector<SourceClock> candidates;
    // 1. Digit clocks with minutes or a day period; prices are no times.
    for (const auto &m : regex("(\\$?)(?<!\\d)(\\d{1,2})(?:[:.](\\d{2}))?(?!\\d)\\s*(a\\.?m\\.?|p\\.?m\\.?)?").matches(text)) {
        if (m.span(1).length() > 0)
            continue;
        const auto meridiem = meridiemOf(m.text(text, 4));
        if (!m.has(3) && !meridiem)
            continue;
        const int hour = m.text(text, 2).toInt();
        const int minute = m.has(3) ? m.text(text, 3).toInt() : 0;
        if (hour < 1 || hour > 12 || minute > 59)
            continue;
        accept({hour % 12, minute, meridiem, {m.span(0).start, m.span(0).length()}, std::nullopt}, text, candidates);
    }
    // 2. Numbers with am/pm or o'clock.
    for (const auto &m : regex("\\b(one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|(?<!\\d)\\d{1,4})\\s*"
                               "(?:(a\\.?m\\.?|p\\.?m\\.?)(?![\\p{L}\\p{N}])|o['\\x{2019}]?\\s?clock\\b)")
                             .matches(text)) {
        auto reading = readNumber(m.text(text, 1), true);
        if (!reading)
            continue;
        if (m.has(2) && m.span(2).length() > 0)
            reading->meridiem = meridiemOf(m.text(text, 2));
        accept({reading->hour % 12, reading->minute, reading->meridiem, {m.span(0).start, m.span(0).length()}, std::nullopt},
               text, candidates);
    }
    // 3. Noon and midnight after "at", "around", "@", a day word or a weekday.
    const std::vector<WordSpan> tokens = wordTokens(text);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const WordSpan &token = tokens[i];
        if (token.value != QLatin1String("noon") && token.value != QLatin1String("midnight"))
            continue;
        const qsizetype previousEnd = i == 0 ? 0 : tokens[i - 1].range.end();
        const QString between = text.mid(previousEnd, token.range.location - previousEnd);
        const bool ledIn = regex("@\\s*$", 0).containsMatch(between)
                           || (i > 0
                               && (noonLeadWords().contains(tokens[i - 1].value) || dayWordLookup().contains(tokens[i - 1].value)
                                   || weekdayLookup().contains(tokens[i - 1].value)));
        if (!ledIn)
            continue;
        const bool noon = token.value == QLatin1String("noon");
        accept({0, 0, noon ? QStringLiteral("pm") : QStringLiteral("am"), token.range, std::nullopt}, text, candidates);
    }
    // 4. "at" or "@" with a number.
    for (const auto &m : regex("(?:\\bat|@)\\s*(\\d{1,4}|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)"
                               "(?![\\p{L}\\p{N}])")
                             .matches(text))
        appendNumberClock(m.span(1).start, m.text(text, 1), true, text, candidates);
    // 5. A day word or weekday followed by a bare number ("tomorrow 7").
    static const QSet<QString> ordinaryWords = setOf({"sun", "sat", "mon", "wed", "weds"});
    for (size_t i = 1; i < tokens.size(); ++i) {
        const WordSpan &token = tokens[i];
        const WordSpan &previous = tokens[i - 1];
        if (token.value.size() > 4 || !std::all_of(token.value.begin(), token.value.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            }))
            continue;
        const bool dayWord = dayWordLookup().contains(previous.value) || weekdayLookup().contains(previous.value);
        if (!dayWord || ordinaryWords.contains(previous.value) || followsLetterApostrophe(text, previous.range.location))
            continue;
        const QString between = text.mid(previous.range.end(), token.range.location - previous.range.end());
        if (!regex("^\\s+$", 0).containsMatch(between))
            continue;
        appendNumberClock(token.range.location, text.mid(token.range.location, token.range.length), false, text, candidates);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const SourceClock &a, const SourceClock &b) { return a.range.location < b.range.location; });
    return candidates;
}

std::optional<QString> canonicalDayKey(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (!regex("^\\d{4}-\\d{2}-\\d{2}$", 0).containsMatch(trimmed))
        return std::nullopt;
    const QDate date = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date.toString(QStringLiteral("yyyy-MM-dd")) != trimmed)
        return std::nullopt;
    return trimmed;
}

std::optional<QDateTime> dateFromDayKey(const QString &text)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(12, 0), QTimeZone::utc());
}

} // namespace pacted::CaptureCueGrounding

namespace pacted {

using namespace CaptureCueGrounding;

std::optional<int> parseHourMinute(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = pieces[0].toInt(&hourOk, 10);
    const int minute = pieces[1].toInt(&minuteOk, 10);
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

QString formatClockTime(int minutes, const QLocale &locale)
{
    const ClockFormatter formatter(locale, QTimeZone::utc());
    int hour = (minutes / 60) % 24;
    if (hour < 0)
        hour += 24;
    return Temporal::clockTimeString(hour, minutes % 60, formatter);
}

std::optional<ZoneResolution> timeZoneForAbbreviation(const QString &token, const QLocale &locale)
{
    const QString region = locale.name().section(QLatin1Char('_'), 1, 1);
    static const QHash<QString, int> fixed{{QStringLiteral("UTC"), 0},      {QStringLiteral("GMT"), 0},
                                           {QStringLiteral("UT"), 0},       {QStringLiteral("EST"), -18000},
                                           {QStringLiteral("EDT"), -14400}, {QStringLiteral("CDT"), -18000},
                                           {QStringLiteral("MST"), -25200}, {QStringLiteral("MDT"), -21600},
                                           {QStringLiteral("PST"), -28800}, {QStringLiteral("PDT"), -25200},
                                           {QStringLiteral("CET"), 3600},   {QStringLiteral("CEST"), 7200},
                                           {QStringLiteral("JST"), 32400}};
    if (const auto it = fixed.constFind(token); it != fixed.constEnd())
        return ZoneResolution(*it);
    static const QHash<QString, QByteArray> named{{QStringLiteral("PT"), "America/Los_Angeles"},
                                                  {QStringLiteral("ET"), "America/New_York"},
                                                  {QStringLiteral("CT"), "America/Chicago"},
                                                  {QStringLiteral("MT"), "America/Denver"}};
    if (const auto it = named.constFind(token); it != named.constEnd())
        return ZoneResolution(*it);
    if (token == QLatin1String("CST")) {
        if (region == QLatin1String("US"))
            return ZoneResolution(-21600);
        if (QStringList{"CN", "MO", "TW", "HK"}.contains(region))
            return ZoneResolution(28800);
        return std::nullopt;
    }
    if (token == QLatin1String("BST")) {
        if (region == QLatin1String("GB"))
            return ZoneResolution(3600);
        if (region == QLatin1String("BD"))
            return ZoneResolution(21600);
        return std::nullopt;
    }
    if (token == QLatin1String("IST")) {
        if (region == QLatin1String("IN"))
            return ZoneResolution(19800);
        if (region == QLatin1String("IE"))
            return ZoneResolution(QByteArray("Europe/Dublin"));
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QTimeZone> timeZoneOf(const ZoneResolution &resolution)
{
    const QTimeZone zone = std::holds_alternative<int>(resolution) ? QTimeZone(std::get<int>(resolution))
                                                                   : QTimeZone(std::get<QByteArray>(resolution));
    return zone.isValid() ? std::optional(zone) : std::nullopt;
}

QString captureDayKey(const QDateTime &instant, const QTimeZone &zone)
{
    const QDate day = instant.toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

std::optional<QDateTime> captureDateFromDayKey(const QString &dayKey, int minutes, const QTimeZone &zone)
{
    const auto numbers = dayKeyNumbers(dayKey);
    if (!numbers)
        return std::nullopt;
    const QDate first((*numbers)[0], 1, 1);
    if (!first.isValid())
        return std::nullopt;
    // Out-of-range months and days roll over as a lenient calendar does.
    const QDate day = first.addMonths((*numbers)[1] - 1).addDays((*numbers)[2] - 1);
    const int hour = (minutes / 60) % 24;
    return DayCalendar{zone, 1}.at(day, hour, minutes % 60);
}

std::optional<QString> captureClockText(const QString &text, const std::optional<QString> &currentStart)
{
    const bool range = CaptureClockRange::parse(text).has_value();
    const std::vector<SourceClock> clocks = sourceClocks(text);
    const auto formatted = [](int hour, int minute) { return QString::asprintf("%02d:%02d", hour % 24, minute); };
    if (currentStart && !currentStart->trimmed().isEmpty()) {
        const QString trimmed = currentStart->trimmed();
        const auto current = parseHourMinute(trimmed);
        if (!current || range)
            return trimmed;
        if (clocks.empty())
            return std::nullopt;
        if (clocks.size() > 1)
            return trimmed;
        const SourceClock &clock = clocks.front();
        int hour = 0;
        if (clock.meridiem) {
            hour = clock.hour12 + (*clock.meridiem == QLatin1String("pm") ? 12 : 0);
        } else {
            if ((*current / 60) % 12 == clock.hour12 && *current % 60 == clock.minute)
                return trimmed;
            hour = clock.hour12 + (*current >= 720 ? 12 : 0);
        }
        return formatted(hour, clock.minute);
    }
    if (range || clocks.size() != 1 || !clocks.front().meridiem)
        return std::nullopt;
    const SourceClock &clock = clocks.front();
    return formatted(clock.hour12 + (*clock.meridiem == QLatin1String("pm") ? 12 : 0), clock.minute);
}

std::optional<QString> captureClockTime(const QString &text)
{
    const auto clocks = sourceClocks(text);
    if (std::any_of(clocks.begin(), clocks.end(), [](const SourceClock &c) { return c.meridiem.has_value(); }))
        return std::nullopt;
    const auto match = regex("(?<![\\d:.])((?:1[3-9]|2[0-3]|0\\d)):([0-5]\\d)(?![\\d:])(?!\\s*(?:a|p)\\.?m)").firstMatch(text);
    if (!match || !match->has(1) || !match->has(2))
        return std::nullopt;
    if (regex("\\b\\d{1,2}[:.]\\d{2}\\b", 0).matches(text).size() != 1)
        return std::nullopt;
    return QString::asprintf("%02d:%02d", match->text(text, 1).toInt() % 24, match->text(text, 2).toInt());
}

CaptureStartGroundingResult groundCaptureStartTime(const QString &text, const std::optional<QString> &currentStart,
                                                   const std::optional<QString> &dayKey, const QDateTime &now,
                                                   const QTimeZone &zone, const QLocale &locale)
{
    const auto start = captureClockText(text, currentStart);
    if (!start)
        return {};
    const auto minutes = parseHourMinute(*start);
    const auto clocks = sourceClocks(text);
    if (!minutes || clocks.size() != 1 || !clocks.front().zoneToken)
        return {start, std::nullopt, std::nullopt};
    const QString token = *clocks.front().zoneToken;
    const QString dot = QStringLiteral(" \u00B7 ");
    const QString sourceText = formatClockTime(*minutes, locale) + QLatin1Char(' ') + token;
    const auto resolution = timeZoneForAbbreviation(token, locale);
    const auto named = resolution ? timeZoneOf(*resolution) : std::nullopt;
    const QString day = dayKey.value_or(captureDayKey(now, zone));
    const auto instant = named ? captureDateFromDayKey(day, *minutes, *named) : std::nullopt;
    if (!instant)
        return {start, sourceText + dot + QStringLiteral("confirm the zone"), std::nullopt};
    const DayCalendar calendar{zone, 1};
    const int local = calendar.minuteOfDay(*instant);
    // The day travels with the clock: 9pm EST is the next morning in Berlin.
    return {QString::asprintf("%02d:%02d", local / 60, local % 60),
            sourceText + dot + formatClockTime(local, locale) + QStringLiteral(" your time"), captureDayKey(*instant, zone)};
}

} // namespace pacted
