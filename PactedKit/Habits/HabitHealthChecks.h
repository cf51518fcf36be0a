#pragma once

// The checks every habit health record is held to, on reading and again on writing:
// a JSON object must have exactly the record's keys, and numbers, safe integers, first
// weekdays, calendar days, offset time stamps and time zone names are checked field by
// field with fixed messages. A malformed value is refused on either side, never stored
// or sent.

#include "PactedKit/Support/Json.h"

#include <QtCore/QSet>
#include <QtCore/QString>

namespace pacted {

// A value that may not be written: where and why.
struct HabitHealthEncodingError
{
    QString path;
    QString message;
    bool operator==(const HabitHealthEncodingError &) const = default;
};

template <class T>
using HabitHealthEncoded = tl::expected<T, HabitHealthEncodingError>;

namespace HabitHealthChecks {

inline constexpr qint64 maxSafeInteger = 9007199254740991LL;

inline const QString finitePositiveMessage = QStringLiteral("finite positive number required");
inline const QString finiteNonnegativeMessage = QStringLiteral("finite nonnegative number required");
inline const QString positiveSafeIntegerMessage = QStringLiteral("positive safe integer required");
inline const QString nonnegativeSafeIntegerMessage = QStringLiteral("nonnegative safe integer required");
inline const QString firstWeekdayMessage = QStringLiteral("first_weekday must be 1...7");
inline const QString dayKeyMessage = QStringLiteral("valid YYYY-MM-DD day key required");
inline const QString timestampMessage = QStringLiteral("offset ISO timestamp required");
inline const QString timezoneMessage = QStringLiteral("IANA timezone required");

bool isFinitePositiveNumber(double value);
bool isFiniteNonnegativeNumber(double value);
bool isPositiveSafeInteger(qint64 value);
bool isNonnegativeSafeInteger(qint64 value);
bool isFirstWeekday(qint64 value);
// A real day written "YYYY-MM-DD".
bool isCalendarDayKey(const QString &text);
// A calendar day, "T", a clock time and "Z" or a "+hh:mm"/"+hhmm" offset.
bool isOffsetISOTimestamp(const QString &text);
bool isClockTime(const QString &text);
bool isZoneOffset(const QString &text);
// A known zone whose name holds "/", or exactly "UTC" or "GMT".
bool isIANATimezone(const QString &text);

// Passes when the object's keys are exactly `expected`; else "expected keys [...] found [...]".
Decoded<void> decodeObject(const nlohmann::json &json, const QSet<QString> &expected);

} // namespace HabitHealthChecks

// Reads the fields of one strict record, each with its check; a failure names the key.
class HabitHealthFields
{
public:
    explicit HabitHealthFields(const nlohmann::json &object) : m_object(object) {}

    // The ordinary decode of the field's type: a missing key, null or a wrong type fails.
    template <class T>
    Decoded<T> read(const char *key) const
    {
        const auto found = m_object.find(key);
        if (found == m_object.end())
            return decodingFailure(QStringLiteral("missing"), QString::fromLatin1(key));
        auto value = Codec<T>::decode(*found);
        if (!value)
            return tl::unexpected(value.error().prefixed(QString::fromLatin1(key)));
        return value;
    }
    // Absent or null gives none.
    template <class T>
    Decoded<std::optional<T>> readOptional(const char *key) const
    {
        const auto found = m_object.find(key);
        if (found == m_object.end() || found->is_null())
            return std::optional<T>();
        auto value = read<T>(key);
        if (!value)
            return tl::unexpected(value.error());
        return std::optional<T>(std::move(*value));
    }

    Decoded<double> finitePositiveNumber(const char *key) const;
    Decoded<double> finiteNonnegativeNumber(const char *key) const;
    Decoded<qint64> positiveSafeInteger(const char *key) const;
    Decoded<qint64> nonnegativeSafeInteger(const char *key) const;
    Decoded<qint64> firstWeekday(const char *key) const;
    Decoded<QString> calendarDayKey(const char *key) const;
    Decoded<QString> offsetISOTimestamp(const char *key) const;
    Decoded<QString> ianaTimezone(const char *key) const;

private:
    const nlohmann::json &m_object;
};

namespace HabitHealthChecks {
// The number written under `key`, or the refusal naming it.
HabitHealthEncoded<void> encodeFinitePositiveNumber(nlohmann::json &object, const char *key, double value);
HabitHealthEncoded<void> encodeFiniteNonnegativeNumber(nlohmann::json &object, const char *key, double value);
} // namespace HabitHealthChecks

} // namespace pacted
