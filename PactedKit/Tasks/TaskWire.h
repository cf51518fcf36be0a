#pragma once

// Small coding helpers shared by the task wire records (asks, agent links,
// attachments, assignees, enrichment suggestions, record rows): snake-case
// JSON objects read field by field, UUIDs read in either case and written
// upper case, enumerations backed by their exact wire texts.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace pacted {

// Why a wire record did not decode. `key` names the field ("" for the value
// itself); `kind` follows the usual decoding failures.
struct WireDecodeError
{
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };
    Kind kind = Kind::dataCorrupted;
    QString key;
    QString message;

    QString description() const;
    friend bool operator==(const WireDecodeError &, const WireDecodeError &) = default;
};

template <class T>
using WireDecoded = tl::expected<T, WireDecodeError>;

namespace wire {

// Reads the standard hyphenated 36-character UUID text (8-4-4-4-12 hexadecimal
// digits, either letter case). Braces, spaces and other forms give nothing.
std::optional<QUuid> parseUuid(QStringView text);
std::optional<QUuid> parseUuid(const std::string &text);
// Canonical texts of a UUID.
QString upperUuid(const QUuid &id);
QString lowerUuid(const QUuid &id);
std::string upperUuidUtf8(const QUuid &id);

std::string utf8(const QString &text);
QString text(const std::string &utf8);

WireDecodeError missingKey(const char *key);
WireDecodeError nullValue(const char *key);
WireDecodeError typeMismatch(const char *key, const char *expected);
WireDecodeError corrupted(const char *key, const QString &message);

// Field readers over one JSON object. "required" fails on a missing key, a
// null or a wrong type; "optional" gives nothing for a missing key or a null
// and fails on a wrong type.
WireDecoded<QString> requiredString(const nlohmann::json &object, const char *key);
WireDecoded<std::optional<QString>> optionalString(const nlohmann::json &object, const char *key);
WireDecoded<QUuid> requiredUuid(const nlohmann::json &object, const char *key);
WireDecoded<std::optional<QUuid>> optionalUuid(const nlohmann::json &object, const char *key);
WireDecoded<qint64> requiredInt(const nlohmann::json &object, const char *key);
WireDecoded<std::optional<qint64>> optionalInt(const nlohmann::json &object, const char *key);
WireDecoded<bool> requiredBool(const nlohmann::json &object, const char *key);
WireDecoded<QStringList> requiredStringList(const nlohmann::json &object, const char *key);
WireDecoded<std::optional<QStringList>> optionalStringList(const nlohmann::json &object,
                                                           const char *key);
WireDecoded<std::vector<QUuid>> requiredUuidList(const nlohmann::json &object, const char *key);
// Fails unless the value is a JSON object.
WireDecoded<bool> expectObject(const nlohmann::json &value);

// Reads one integer value: integer numbers, and whole doubles within range.
std::optional<qint64> integerValue(const nlohmann::json &value);

// Enumerations coded as their exact wire text. Specialise WireCases<E> with
// `static constexpr std::array<std::pair<E, std::string_view>, N> cases`.
template <class E>
struct WireCases;

template <class E>
std::optional<E> fromWire(std::string_view text)
{
    for (const auto &[value, wireText] : WireCases<E>::cases) {
        if (wireText == text)
            return value;
    }
    return std::nullopt;
}

template <class E>
std::optional<E> fromWire(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return fromWire<E>(std::string_view(bytes.constData(), size_t(bytes.size())));
}

template <class E>
QString toWire(E value)
{
    for (const auto &[candidate, wireText] : WireCases<E>::cases) {
        if (candidate == value)
            return QString::fromUtf8(wireText.data(), qsizetype(wireText.size()));
    }
    return {};
}

template <class E>
std::vector<E> allCases()
{
    std::vector<E> out;
    for (const auto &entry : WireCases<E>::cases)
        out.push_back(entry.first);
    return out;
}

template <class E>
WireDecoded<E> enumValue(const nlohmann::json &value, const char *key)
{
    if (value.is_null())
        return tl::make_unexpected(nullValue(key));
    if (!value.is_string())
        return tl::make_unexpected(typeMismatch(key, "a string"));
    const auto &raw = value.get_ref<const std::string &>();
    if (auto found = fromWire<E>(std::string_view(raw)))
        return *found;
    return tl::make_unexpected(corrupted(
        key, QStringLiteral("Cannot initialize from invalid raw value %1").arg(text(raw))));
}

template <class E>
WireDecoded<E> requiredEnum(const nlohmann::json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end())
        return tl::make_unexpected(missingKey(key));
    return enumValue<E>(*it, key);
}

template <class E>
WireDecoded<std::optional<E>> optionalEnum(const nlohmann::json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::optional<E>();
    auto value = enumValue<E>(*it, key);
    if (!value)
        return tl::make_unexpected(value.error());
    return std::optional<E>(*value);
}

// Writers that leave absent values out.
template <class J>
void putOptional(J &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object[key] = utf8(*value);
}
template <class J>
void putOptional(J &object, const char *key, const std::optional<QUuid> &value)
{
    if (value)
        object[key] = upperUuidUtf8(*value);
}
template <class J>
void putOptional(J &object, const char *key, const std::optional<qint64> &value)
{
    if (value)
        object[key] = *value;
}

} // namespace wire

// Unwraps a WireDecoded field into `target`, returning the error from the
// enclosing decoder on failure.
#define PACTED_WIRE_READ(target, expr)                                                             \
    do {                                                                                           \
        auto pacted_read_ = (expr);                                                                \
        if (!pacted_read_)                                                                         \
            return tl::make_unexpected(pacted_read_.error());                                      \
        target = std::move(*pacted_read_);                                                         \
    } while (false)

} // namespace pacted
