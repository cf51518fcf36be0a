#pragma once

// Day keys ("yyyy-MM-dd" texts) and backend timestamps, as the task rules
// read them. Whole-day arithmetic runs on QDate (proleptic Gregorian, no time
// zone), so it never depends on the device's zone.

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

namespace pacted::daykeys {

// A decimal integer: an optional sign followed by ASCII digits, nothing else.
std::optional<qint64> parseDecimal(QStringView text);

// The first ten characters of `text`, split at "-" with empty pieces dropped,
// keeping only the pieces that read as decimal integers, in order.
std::vector<qint64> leadingIntegers(QStringView text);

// The date a key names: the whole key split at "-" (empty pieces dropped),
// the pieces that read as decimal integers kept; exactly three give year,
// month and day, rolled over as a calendar does.
std::optional<QDate> keyDate(QStringView key);

// The calendar date of year, month and day with out-of-range months and days
// rolled over into neighbouring ones (month 13 is January of the next year,
// day 30 of February is early March). Invalid when out of QDate's range.
QDate rolledDate(qint64 year, qint64 month, qint64 day);

// "%04d-%02d-%02d" of the date.
QString format(const QDate &date);

// Strict "yyyy-MM-dd" reading (exactly that pattern, real calendar date).
std::optional<QDate> parseStrict(QStringView key);

// Ordinal text comparison, as day keys are compared.
inline bool before(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

// ISO 8601 internet date-time: "yyyy-MM-ddTHH:mm:ss" then "Z" or "+hh:mm".
// With `fractional` the seconds must carry a fraction (".250"), without it
// they must not; so each form reads only its own texts.
std::optional<QDateTime> parseInternetDateTime(QStringView text, bool fractional);

// The fractional reading, else the plain one.
std::optional<QDateTime> parseTimestamp(QStringView text);

// The shared reading of a backend time text: the fractional form, the plain
// form, else its first ten characters as a day key, read as that day's start
// in `zone`.
std::optional<QDateTime> readMoment(QStringView text, const QTimeZone &zone);

// The plain form in UTC: "2024-05-01T14:30:00Z" (whole seconds).
QString formatTimestamp(const QDateTime &moment);

// The calendar day of a moment in a zone.
QDate dayIn(const QDateTime &moment, const QTimeZone &zone);

// The moment a wall-clock time takes in a zone: none when the time does not
// exist that day (inside a daylight-saving gap); the first of two when the
// time repeats.
std::optional<QDateTime> resolveWallTime(const QDate &date, const QTime &time,
                                         const QTimeZone &zone);

// The moment of a wall-clock time in a zone, as a calendar builds it: a time
// inside a daylight-saving gap moves forward by the gap's length.
QDateTime wallTime(const QDate &date, const QTime &time, const QTimeZone &zone);

// Adds whole calendar days to a moment keeping its wall-clock time in the
// zone; a wall time that falls into a gap moves forward by the gap.
QDateTime addDays(const QDateTime &moment, qint64 days, const QTimeZone &zone);

// The first moment of a day in a zone.
QDateTime startOfDay(const QDate &date, const QTimeZone &zone);

} // namespace pacted::daykeys
