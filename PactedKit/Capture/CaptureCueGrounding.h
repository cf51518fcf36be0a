#pragma once

// The lexical layer and the start-time grounding of quick capture: the word
// tables the capture rules consult, the split of a line into word tokens, the
// clock candidates a line names ("5pm", "at 5 with Sam", "lunch at noon",
// "tomorrow 7"), the one start it names, and the conversion of a time typed in
// another zone ("3pm EST"). English, except one list of Spanish day words.
// Positions are UTF-16 units, as QString counts them.

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <variant>
#include <vector>

namespace pacted::CaptureCueGrounding {

struct TextRange
{
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    bool overlaps(const TextRange &other) const
    {
        return std::max(location, other.location) < std::min(end(), other.end());
    }
    bool operator==(const TextRange &) const = default;
};

struct WordSpan
{
    QString value; // lower-cased
    TextRange range;
    bool operator==(const WordSpan &) const = default;
};

struct SourceClock
{
    int hour12 = 0; // 0...11
    int minute = 0;
    std::optional<QString> meridiem; // "am" or "pm"
    TextRange range;
    std::optional<QString> zoneToken; // upper case; range then covers it
    bool operator==(const SourceClock &) const = default;
};

// Tables (alias -> canonical word; value maps; sets of lower-case words).
const QHash<QString, QString> &dayWordLookup();
const QHash<QString, QString> &weekdayLookup();
const QHash<QString, int> &numberWords();
const QSet<QString> &clockFollowWords();
const QSet<QString> &noonLeadWords();
const QSet<QString> &monthNameWords();
const QSet<QString> &spanishDayWords();

std::vector<WordSpan> wordTokens(const QString &text);
std::optional<QString> normalizedZoneToken(const QString &text);
struct CompactClock
{
    int hour = 0;
    int minute = 0;
    std::optional<QString> meridiem;
    bool operator==(const CompactClock &) const = default;
};
// "5" 5:00, "930" 9:30, "1430" 2:30 pm, "0030" 0:30 am; nothing for "13", "030".
std::optional<CompactClock> compactClockNumber(const QString &text);
// Whether a clock ending at `location` ends its phrase.
bool endsClockPhrase(const QString &text, qsizetype location);
bool followsLetterApostrophe(const QString &text, qsizetype location);
void attachZoneToken(SourceClock &clock, const QString &text);
void appendNumberClock(qsizetype location, const QString &number, bool wordsAllowed, const QString &text,
                       std::vector<SourceClock> &candidates);

// Every clock candidate of the text, none overlapping, by position.
std::vector<SourceClock> sourceClocks(const QString &text);

// Day keys ("yyyy-MM-dd").
std::optional<QString> canonicalDayKey(const std::optional<QString> &text);
// 12:00 UTC of the day.
std::optional<QDateTime> dateFromDayKey(const QString &text);

} // namespace pacted::CaptureCueGrounding

namespace pacted {

// "H:MM" read into minutes after midnight (hour 0...23, minute 0...59).
std::optional<int> parseHourMinute(const QString &text);
// The clock in the locale's own 12- or 24-hour form.
QString formatClockTime(int minutes, const QLocale &locale);
// A fixed offset in seconds, or a zone id; the region of the locale decides
// CST, BST and IST.
using ZoneResolution = std::variant<int, QByteArray>;
std::optional<ZoneResolution> timeZoneForAbbreviation(const QString &token, const QLocale &locale);
std::optional<QTimeZone> timeZoneOf(const ZoneResolution &resolution);
QString captureDayKey(const QDateTime &instant, const QTimeZone &zone);
// That clock time on that day in that zone.
std::optional<QDateTime> captureDateFromDayKey(const QString &dayKey, int minutes, const QTimeZone &zone);

// The start "HH:mm" the text names, or the current start corrected by it.
std::optional<QString> captureClockText(const QString &text, const std::optional<QString> &currentStart = std::nullopt);
// A lone 24-hour clock ("14:30", "07:45").
std::optional<QString> captureClockTime(const QString &text);

struct CaptureStartGroundingResult
{
    std::optional<QString> resolvedStart;
    std::optional<QString> confirmation;
    // The person's own day of a converted start, which differs from the
    // capture's day when the conversion crosses midnight.
    std::optional<QString> resolvedDay;
    bool operator==(const CaptureStartGroundingResult &) const = default;
};

// The start of a captured event in the person's own time; a time typed with a
// zone is converted on the capture's own day (or today) and comes back with the
// day it lands on, with the line asking to confirm the zone.
CaptureStartGroundingResult groundCaptureStartTime(const QString &text, const std::optional<QString> &currentStart,
                                                   const std::optional<QString> &dayKey, const QDateTime &now,
                                                   const QTimeZone &zone, const QLocale &locale);

} // namespace pacted
