#include "PactedKit/Calendar/DayKeys.h"

#include <algorithm>
#include <limits>

namespace pacted::daykeys {

std::optional<qint64> parseDecimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const ushort u = text[i].unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - (u - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (u - '0');
    }
    return negative ? -value : value;
}

std::vector<qint64> leadingIntegers(QStringView text)
{
    std::vector<qint64> out;
    const QStringView head = text.left(10);
    for (const QStringView piece : head.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        if (auto n = parseDecimal(piece))
            out.push_back(*n);
    }
    return out;
}

QDate rolledDate(qint64 year, qint64 month, qint64 day)
{
    if (year < -100000 || year > 100000 || month < -1200000 || month > 1200000
        || day < -40000000 || day > 40000000)
        return {};
    // Fold months into the year first, then walk the days from the first.
    qint64 monthIndex = month - 1;
    qint64 y = year + (monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12));
    qint64 m = monthIndex - (y - year) * 12 + 1;
    if (y == 0)
        return {};
    const QDate first(int(y), int(m), 1);
    if (!first.isValid())
        return {};
    return first.addDays(day - 1);
}

std::optional<QDate> keyDate(QStringView key)
{
    std::vector<qint64> parts;
    for (const QStringView piece : key.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        if (auto n = parseDecimal(piece))
            parts.push_back(*n);
    }
    if (parts.size() != 3)
        return std::nullopt;
    const QDate day = rolledDate(parts[0], parts[1], parts[2]);
    if (!day.isValid())
        return std::nullopt;
    return day;
}

QString format(const QDate &date)
{
    if (!date.isValid())
        return {};
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

std::optional<QDate> parseStrict(QStringView key)
{
    if (key.size() != 10 || key[4] != QLatin1Char('-') || key[7] != QLatin1Char('-'))
        return std::nullopt;
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (key[i].unicode() < '0' || key[i].unicode() > '9')
            return std::nullopt;
    }
    const QDate date(key.left(4).toInt(), key.mid(5, 2).toInt(), key.mid(8, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

namespace {

bool digitsAt(QStringView text, qsizetype pos, qsizetype count, int &out)
{
    if (pos + count > text.size())
        return false;
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        const ushort u = text[i].unicode();
        if (u < '0' || u > '9')
            return false;
        value = value * 10 + (u - '0');
    }
    out = value;
    return true;
}

} // namespace

std::optional<QDateTime> parseInternetDateTime(QStringView text, bool fractional)
{
    int year, month, day, hour, minute, second;
    if (!digitsAt(text, 0, 4, year) || text.size() < 19 || text[4] != QLatin1Char('-')
        || !digitsAt(text, 5, 2, month) || text[7] != QLatin1Char('-')
        || !digitsAt(text, 8, 2, day) || text[10] != QLatin1Char('T')
        || !digitsAt(text, 11, 2, hour) || text[13] != QLatin1Char(':')
        || !digitsAt(text, 14, 2, minute) || text[16] != QLatin1Char(':')
        || !digitsAt(text, 17, 2, second))
        return std::nullopt;
    qsizetype pos = 19;
    int millis = 0;
    const bool hasFraction = pos < text.size() && text[pos] == QLatin1Char('.');
    if (hasFraction != fractional)
        return std::nullopt;
    if (hasFraction) {
        ++pos;
        const qsizetype start = pos;
        int scale = 100;
        while (pos < text.size() && text[pos].unicode() >= '0' && text[pos].unicode() <= '9') {
            millis += (text[pos].unicode() - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
    }
    if (pos >= text.size())
        return std::nullopt;
    int offsetSeconds = 0;
    if (text[pos] == QLatin1Char('Z')) {
        ++pos;
    } else if (text[pos] == QLatin1Char('+') || text[pos] == QLatin1Char('-')) {
        const int sign = text[pos] == QLatin1Char('-') ? -1 : 1;
        int oh, om;
        if (!digitsAt(text, pos + 1, 2, oh) || pos + 3 >= text.size()
            || text[pos + 3] != QLatin1Char(':') || !digitsAt(text, pos + 4, 2, om) || oh > 23
            || om > 59)
            return std::nullopt;
        offsetSeconds = sign * (oh * 3600 + om * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

std::optional<QDateTime> parseTimestamp(QStringView text)
{
    if (auto moment = parseInternetDateTime(text, true))
        return moment;
    return parseInternetDateTime(text, false);
}

std::optional<QDateTime> readMoment(QStringView text, const QTimeZone &zone)
{
    if (auto moment = parseTimestamp(text))
        return moment;
    if (auto day = parseStrict(text.left(10)))
        return startOfDay(*day, zone);
    return std::nullopt;
}

QString formatTimestamp(const QDateTime &moment)
{
    const QDateTime utc = moment.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second());
}

QDate dayIn(const QDateTime &moment, const QTimeZone &zone)
{
    return moment.toTimeZone(zone).date();
}

std::optional<QDateTime> resolveWallTime(const QDate &date, const QTime &time,
                                         const QTimeZone &zone)
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime asUtc(date, time, Qt::UTC);
    // The offsets in force a day and a half either side bound every candidate.
    std::vector<int> offsets;
    for (qint64 hours : {-36, 0, 36}) {
        const int offset = zone.offsetFromUtc(asUtc.addSecs(hours * 3600));
        if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end())
            offsets.push_back(offset);
    }
    std::optional<QDateTime> best;
    for (int offset : offsets) {
        const QDateTime candidate = asUtc.addSecs(-offset);
        if (zone.offsetFromUtc(candidate) != offset)
            continue;
        if (!best || candidate < *best)
            best = candidate;
    }
    if (!best)
        return std::nullopt;
    return best->toTimeZone(zone);
}

QDateTime wallTime(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    if (auto resolved = resolveWallTime(date, time, zone))
        return *resolved;
    // Inside a gap: read the wall time with the offset before the gap, which
    // lands as far past the gap's end as the time was past its start.
    const QDateTime asUtc(date, time, Qt::UTC);
    const int before = zone.offsetFromUtc(asUtc.addSecs(-36 * 3600));
    return asUtc.addSecs(-before).toTimeZone(zone);
}

QDateTime addDays(const QDateTime &moment, qint64 days, const QTimeZone &zone)
{
    const QDateTime local = moment.toTimeZone(zone);
    return wallTime(local.date().addDays(days), local.time(), zone);
}

QDateTime startOfDay(const QDate &date, const QTimeZone &zone)
{
    return date.startOfDay(zone);
}

} // namespace pacted::daykeys
