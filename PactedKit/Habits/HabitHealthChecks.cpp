#include "PactedKit/Habits/HabitHealthChecks.h"

#include "PactedKit/Habits/HabitCadenceSchedule.h"

#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>

namespace pacted {

namespace HabitHealthChecks {

bool isFinitePositiveNumber(double value) { return std::isfinite(value) && value > 0; }
bool isFiniteNonnegativeNumber(double value) { return std::isfinite(value) && value >= 0; }
bool isPositiveSafeInteger(qint64 value) { return value >= 1 && value <= maxSafeInteger; }
bool isNonnegativeSafeInteger(qint64 value) { return value >= 0 && value <= maxSafeInteger; }
bool isFirstWeekday(qint64 value) { return value >= 1 && value <= 7; }

bool isCalendarDayKey(const QString &text) { return HabitCadenceSchedule::day(text).has_value(); }

namespace {

// The ordinary signed-integer reading: an optional sign, then ASCII digits only.
std::optional<int> readInteger(QStringView text)
{
    qsizetype i = 0;
    int sign = 1;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        sign = text[0] == QLatin1Char('-') ? -1 : 1;
        i = 1;
    }
    if (i >= text.size())
        return std::nullopt;
    int value = 0;
    for (; i < text.size(); ++i) {
        const auto c = text[i].unicode();
        if (c < '0' || c > '9' || value > 100000)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return sign * value;
}

std::optional<int> twoCharacterNumber(QStringView text, int high)
{
    if (text.size() != 2)
        return std::nullopt;
    const auto value = readInteger(text);
    if (!value || *value < 0 || *value > high)
        return std::nullopt;
    return value;
}

} // namespace

bool isClockTime(const QString &text)
{
    const auto pieces = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (pieces.size() != 2 && pieces.size() != 3)
        return false;
    if (!twoCharacterNumber(pieces[0], 23) || !twoCharacterNumber(pieces[1], 59))
        return false;
    if (pieces.size() == 2)
        return true;
    const auto seconds = pieces[2].split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (!twoCharacterNumber(seconds[0], 59))
        return false;
    if (seconds.size() == 1)
        return true;
    if (seconds.size() != 2 || seconds[1].isEmpty())
        return false;
    for (const char32_t c : seconds[1].toUcs4())
        if (!QChar::isDigit(c) && QChar::category(c) != QChar::Number_Letter && QChar::category(c) != QChar::Number_Other)
            return false;
    return true;
}

bool isZoneOffset(const QString &text)
{
    if (text.size() < 3 || (text[0] != QLatin1Char('+') && text[0] != QLatin1Char('-')))
        return false;
    const QStringView rest = QStringView(text).mid(1);
    if (!(rest.size() == 4 || (rest.size() == 5 && rest[2] == QLatin1Char(':'))))
        return false;
    const auto hours = readInteger(rest.left(2));
    const auto minutes = readInteger(rest.right(2));
    return hours && minutes && *hours >= 0 && *hours <= 23 && *minutes >= 0 && *minutes <= 59;
}

bool isOffsetISOTimestamp(const QString &text)
{
    const auto t = text.indexOf(QLatin1Char('T'));
    if (t < 0 || !isCalendarDayKey(text.left(t)))
        return false;
    const QString rest = text.mid(t + 1);
    if (rest.endsWith(QLatin1Char('Z')))
        return isClockTime(rest.chopped(1));
    qsizetype sign = -1;
    for (qsizetype i = rest.size() - 1; i >= 0; --i)
        if (rest[i] == QLatin1Char('+') || rest[i] == QLatin1Char('-')) {
            sign = i;
            break;
        }
    if (sign <= 0)
        return false;
    return isClockTime(rest.left(sign)) && isZoneOffset(rest.mid(sign));
}

bool isIANATimezone(const QString &text)
{
    if (text.isEmpty() || !QTimeZone(text.toUtf8()).isValid())
        return false;
    return text == QLatin1String("UTC") || text == QLatin1String("GMT") || text.contains(QLatin1Char('/'));
}

namespace {
QString listed(const QSet<QString> &keys)
{
    QStringList sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    for (auto &key : sorted)
        key = QLatin1Char('"') + key + QLatin1Char('"');
    return QLatin1Char('[') + sorted.join(QStringLiteral(", ")) + QLatin1Char(']');
}
} // namespace

Decoded<void> decodeObject(const nlohmann::json &json, const QSet<QString> &expected)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    QSet<QString> received;
    for (const auto &item : json.items())
        received.insert(QString::fromStdString(item.key()));
    if (received == expected)
        return {};
    return decodingFailure(QStringLiteral("expected keys ") + listed(expected) + QStringLiteral(" found ") + listed(received));
}

namespace {
HabitHealthEncoded<void> encodeChecked(nlohmann::json &object, const char *key, double value, bool passes,
                                       const QString &message)
{
    if (!passes)
        return tl::unexpected(HabitHealthEncodingError{QString::fromLatin1(key), message});
    object[key] = wire::encodeDouble(value);
    return {};
}
} // namespace

HabitHealthEncoded<void> encodeFinitePositiveNumber(nlohmann::json &object, const char *key, double value)
{
    return encodeChecked(object, key, value, isFinitePositiveNumber(value), finitePositiveMessage);
}

HabitHealthEncoded<void> encodeFiniteNonnegativeNumber(nlohmann::json &object, const char *key, double value)
{
    return encodeChecked(object, key, value, isFiniteNonnegativeNumber(value), finiteNonnegativeMessage);
}

} // namespace HabitHealthChecks

namespace {
template <class T, class Predicate>
Decoded<T> checked(Decoded<T> value, const char *key, Predicate passes, const QString &message)
{
    if (!value)
        return value;
    if (!passes(*value))
        return decodingFailure(message, QString::fromLatin1(key));
    return value;
}
} // namespace

using namespace HabitHealthChecks;

Decoded<double> HabitHealthFields::finitePositiveNumber(const char *key) const
{
    return checked(read<double>(key), key, isFinitePositiveNumber, finitePositiveMessage);
}
Decoded<double> HabitHealthFields::finiteNonnegativeNumber(const char *key) const
{
    return checked(read<double>(key), key, isFiniteNonnegativeNumber, finiteNonnegativeMessage);
}
Decoded<qint64> HabitHealthFields::positiveSafeInteger(const char *key) const
{
    return checked(read<qint64>(key), key, isPositiveSafeInteger, positiveSafeIntegerMessage);
}
Decoded<qint64> HabitHealthFields::nonnegativeSafeInteger(const char *key) const
{
    return checked(read<qint64>(key), key, isNonnegativeSafeInteger, nonnegativeSafeIntegerMessage);
}
Decoded<qint64> HabitHealthFields::firstWeekday(const char *key) const
{
    return checked(read<qint64>(key), key, isFirstWeekday, firstWeekdayMessage);
}
Decoded<QString> HabitHealthFields::calendarDayKey(const char *key) const
{
    return checked(read<QString>(key), key, isCalendarDayKey, dayKeyMessage);
}
Decoded<QString> HabitHealthFields::offsetISOTimestamp(const char *key) const
{
    return checked(read<QString>(key), key, isOffsetISOTimestamp, timestampMessage);
}
Decoded<QString> HabitHealthFields::ianaTimezone(const char *key) const
{
    return checked(read<QString>(key), key, isIANATimezone, timezoneMessage);
}

} // namespace pacted
