#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonEncodingChecks.h"
#include "PactedKit/Support/JsonText.h"

#include <QtCore/QTimeZone>

namespace pacted {

QString DecodingError::description() const
{
    if (path.isEmpty())
        return message;
    return QStringLiteral("%1: %2").arg(path, message);
}

DecodingError DecodingError::prefixed(const QString &key) const
{
    DecodingError out = *this;
    if (path.isEmpty())
        out.path = key;
    else if (path.startsWith(QLatin1Char('[')))
        out.path = key + path;
    else
        out.path = key + QLatin1Char('.') + path;
    return out;
}

namespace wire {

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toUtf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

std::optional<QUuid> parseUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return std::nullopt;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                     || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                     || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

namespace {
thread_local quint64 nonFiniteCount = 0;
}

quint64 nonFiniteEncodings()
{
    return nonFiniteCount;
}

nlohmann::json encodeDouble(double value)
{
    if (!std::isfinite(value)) {
        ++nonFiniteCount;
        return nullptr;
    }
    // 2^63 is the first double past the int64 range.
    if (value == std::trunc(value) && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
        return static_cast<std::int64_t>(value);
    return value;
}

std::optional<qint64> readInteger(const nlohmann::json &value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0
            || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    return std::nullopt;
}

std::optional<double> readDouble(const nlohmann::json &value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

std::optional<QString> readString(const nlohmann::json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return fromUtf8(value.get_ref<const std::string &>());
}

QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

double secondsSinceReferenceDate(const QDateTime &instant)
{
    return double(instant.toMSecsSinceEpoch() - referenceDate().toMSecsSinceEpoch()) / 1000.0;
}

QDateTime dateFromSecondsSinceReferenceDate(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(
        referenceDate().toMSecsSinceEpoch() + qint64(std::llround(seconds * 1000.0)), QTimeZone::utc());
}

QByteArray dump(const nlohmann::json &value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

Decoded<nlohmann::json> parse(const QByteArray &text)
{
    const std::string_view view(text.constData(), size_t(text.size()));
    if (!nestsWithin(view))
        return decodingFailure(QStringLiteral("JSON text nested deeper than %1 levels").arg(kMaxJsonNesting));
    auto parsed = nlohmann::json::parse(view.begin(), view.end(), nullptr, false);
    if (parsed.is_discarded())
        return decodingFailure(QStringLiteral("invalid JSON text"));
    return parsed;
}

bool nestsWithin(std::string_view text, int limit)
{
    int depth = 0;
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == '"') {
            // Skip the string: up to the next quote that no backslash escapes.
            while (p < end) {
                const char s = *p++;
                if (s == '\\')
                    ++p;
                else if (s == '"')
                    break;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

nlohmann::json parseBounded(std::string_view text)
{
    if (!nestsWithin(text))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

nlohmann::json parseBounded(const std::string &text) { return parseBounded(std::string_view(text)); }

nlohmann::json parseBounded(QByteArrayView text)
{
    return parseBounded(std::string_view(text.data(), size_t(text.size())));
}

nlohmann::json parseBounded(const QByteArray &text) { return parseBounded(QByteArrayView(text)); }

} // namespace wire

} // namespace pacted
