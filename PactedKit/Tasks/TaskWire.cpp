#include "PactedKit/Tasks/TaskWire.h"

#include <cmath>
#include <limits>

namespace pacted {

QString WireDecodeError::description() const
{
    switch (kind) {
    case Kind::keyNotFound:
        return QStringLiteral("No value associated with key \"%1\".").arg(key);
    case Kind::valueNotFound:
        return QStringLiteral("Expected a value for key \"%1\" but found null.").arg(key);
    case Kind::typeMismatch:
    case Kind::dataCorrupted:
        return message;
    }
    return message;
}

namespace wire {

namespace {

bool isHex(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

std::optional<QUuid> parseUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != QLatin1Char('-') : !isHex(text[i]))
            return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<QUuid> parseUuid(const std::string &text)
{
    if (text.size() != 36)
        return std::nullopt;
    return parseUuid(QString::fromLatin1(text.data(), qsizetype(text.size())));
}

QString upperUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString lowerUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

std::string upperUuidUtf8(const QUuid &id)
{
    return upperUuid(id).toStdString();
}

std::string utf8(const QString &value)
{
    return value.toStdString();
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

WireDecodeError missingKey(const char *key)
{
    return {WireDecodeError::Kind::keyNotFound, QString::fromUtf8(key), {}};
}

WireDecodeError nullValue(const char *key)
{
    return {WireDecodeError::Kind::valueNotFound, QString::fromUtf8(key), {}};
}

WireDecodeError typeMismatch(const char *key, const char *expected)
{
    return {WireDecodeError::Kind::typeMismatch, QString::fromUtf8(key),
            QStringLiteral("Expected to decode %1 for key \"%2\".")
                .arg(QString::fromUtf8(expected), QString::fromUtf8(key))};
}

WireDecodeError corrupted(const char *key, const QString &message)
{
    return {WireDecodeError::Kind::dataCorrupted, QString::fromUtf8(key), message};
}

std::optional<qint64> integerValue(const nlohmann::json &value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18
            || d >= 9.2233720368547758e18)
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

namespace {

// Looks a key up; nullptr for a missing key. A non-object container has no keys.
const nlohmann::json *lookup(const nlohmann::json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

template <class T, class Read>
WireDecoded<T> readRequired(const nlohmann::json &object, const char *key, Read read)
{
    const nlohmann::json *value = lookup(object, key);
    if (!value)
        return tl::make_unexpected(missingKey(key));
    if (value->is_null())
        return tl::make_unexpected(nullValue(key));
    return read(*value);
}

template <class T, class Read>
WireDecoded<std::optional<T>> readOptional(const nlohmann::json &object, const char *key, Read read)
{
    const nlohmann::json *value = lookup(object, key);
    if (!value || value->is_null())
        return std::optional<T>();
    WireDecoded<T> read_ = read(*value);
    if (!read_)
        return tl::make_unexpected(read_.error());
    return std::optional<T>(std::move(*read_));
}

auto stringReader(const char *key)
{
    return [key](const nlohmann::json &v) -> WireDecoded<QString> {
        if (!v.is_string())
            return tl::make_unexpected(typeMismatch(key, "a string"));
        return text(v.get_ref<const std::string &>());
    };
}

auto uuidReader(const char *key)
{
    return [key](const nlohmann::json &v) -> WireDecoded<QUuid> {
        if (!v.is_string())
            return tl::make_unexpected(typeMismatch(key, "a string"));
        auto id = parseUuid(v.get_ref<const std::string &>());
        if (!id)
            return tl::make_unexpected(
                corrupted(key, QStringLiteral("Attempted to decode UUID from invalid UUID string.")));
        return *id;
    };
}

auto intReader(const char *key)
{
    return [key](const nlohmann::json &v) -> WireDecoded<qint64> {
        auto n = integerValue(v);
        if (!n)
            return tl::make_unexpected(typeMismatch(key, "an integer"));
        return *n;
    };
}

auto stringListReader(const char *key)
{
    return [key](const nlohmann::json &v) -> WireDecoded<QStringList> {
        if (!v.is_array())
            return tl::make_unexpected(typeMismatch(key, "an array"));
        QStringList out;
        for (const auto &item : v) {
            if (!item.is_string())
                return tl::make_unexpected(typeMismatch(key, "an array of strings"));
            out.append(text(item.get_ref<const std::string &>()));
        }
        return out;
    };
}

} // namespace

WireDecoded<QString> requiredString(const nlohmann::json &object, const char *key)
{
    return readRequired<QString>(object, key, stringReader(key));
}

WireDecoded<std::optional<QString>> optionalString(const nlohmann::json &object, const char *key)
{
    return readOptional<QString>(object, key, stringReader(key));
}

WireDecoded<QUuid> requiredUuid(const nlohmann::json &object, const char *key)
{
    return readRequired<QUuid>(object, key, uuidReader(key));
}

WireDecoded<std::optional<QUuid>> optionalUuid(const nlohmann::json &object, const char *key)
{
    return readOptional<QUuid>(object, key, uuidReader(key));
}

WireDecoded<qint64> requiredInt(const nlohmann::json &object, const char *key)
{
    return readRequired<qint64>(object, key, intReader(key));
}

WireDecoded<std::optional<qint64>> optionalInt(const nlohmann::json &object, const char *key)
{
    return readOptional<qint64>(object, key, intReader(key));
}

WireDecoded<bool> requiredBool(const nlohmann::json &object, const char *key)
{
    return readRequired<bool>(object, key, [key](const nlohmann::json &v) -> WireDecoded<bool> {
        if (!v.is_boolean())
            return tl::make_unexpected(typeMismatch(key, "a boolean"));
        return v.get<bool>();
    });
}

WireDecoded<QStringList> requiredStringList(const nlohmann::json &object, const char *key)
{
    return readRequired<QStringList>(object, key, stringListReader(key));
}

WireDecoded<std::optional<QStringList>> optionalStringList(const nlohmann::json &object,
                                                           const char *key)
{
    return readOptional<QStringList>(object, key, stringListReader(key));
}

WireDecoded<std::vector<QUuid>> requiredUuidList(const nlohmann::json &object, const char *key)
{
    return readRequired<std::vector<QUuid>>(
        object, key, [key](const nlohmann::json &v) -> WireDecoded<std::vector<QUuid>> {
            if (!v.is_array())
                return tl::make_unexpected(typeMismatch(key, "an array"));
            std::vector<QUuid> out;
            auto read = uuidReader(key);
            for (const auto &item : v) {
                auto id = read(item);
                if (!id)
                    return tl::make_unexpected(id.error());
                out.push_back(*id);
            }
            return out;
        });
}

WireDecoded<bool> expectObject(const nlohmann::json &value)
{
    if (!value.is_object())
        return tl::make_unexpected(typeMismatch("", "a dictionary"));
    return true;
}

} // namespace wire
} // namespace pacted
