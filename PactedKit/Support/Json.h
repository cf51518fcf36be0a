#pragma once

// Shared JSON coding for the kit's value records.
//
// Every record declares its fields once, in a table of `field(...)` entries
// (wire key, member, decoding rule); the generic functions below decode,
// encode and hash a record from that table. Three decoding rules exist:
//   Required: a missing key, a null or a value of the wrong type fails the row.
//   Optional: a missing key or a null gives absent; a wrong type fails the row.
//   Tolerant: any failure (also inside a nested record) leaves the field at the
//             default it has in a default-constructed record.
// LocalOnly fields have no wire key: never read or written, but hashed.

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <type_traits>
#include <vector>

namespace pacted {

// The error of a value that does not decode: the key path of the first field
// that failed and what was wrong with it.
struct DecodingError
{
    QString path;
    QString message;

    QString description() const;
    DecodingError prefixed(const QString &key) const;
};

template <class T>
using Decoded = tl::expected<T, DecodingError>;

inline tl::unexpected<DecodingError> decodingFailure(QString message, QString path = {})
{
    return tl::unexpected(DecodingError{std::move(path), std::move(message)});
}

namespace wire {

QString fromUtf8(const std::string &text);
std::string toUtf8(const QString &text);

// Canonical 36-character hyphenated UUID text, any letter case; nothing else.
std::optional<QUuid> parseUuid(QStringView text);
// Upper-case canonical text without braces.
QString uuidText(const QUuid &uuid);

// Whole doubles within the 64-bit integer range are written as integers;
// others as doubles. Non-finite doubles have no JSON literal and become null.
nlohmann::json encodeDouble(double value);

// A JSON number without a fractional part (3 and 3.0 both give 3).
std::optional<qint64> readInteger(const nlohmann::json &value);
// Any JSON number (never a bool).
std::optional<double> readDouble(const nlohmann::json &value);
std::optional<QString> readString(const nlohmann::json &value);

// The instant 2001-01-01T00:00:00Z and conversions to and from seconds since it.
QDateTime referenceDate();
double secondsSinceReferenceDate(const QDateTime &instant);
QDateTime dateFromSecondsSinceReferenceDate(double seconds);

// Compact UTF-8 text of a value (never throws: invalid UTF-8 is replaced).
QByteArray dump(const nlohmann::json &value);
// Parse JSON text; a syntax error is a DecodingError.
Decoded<nlohmann::json> parse(const QByteArray &text);

} // namespace wire

// ---------------------------------------------------------------------------
// Codecs: how one field type reads from and writes to a JSON value.

template <class T, class Enable = void>
struct Codec;

template <>
struct Codec<bool>
{
    static Decoded<bool> decode(const nlohmann::json &v)
    {
        if (!v.is_boolean())
            return decodingFailure(QStringLiteral("expected a boolean"));
        return v.get<bool>();
    }
    template <class J = nlohmann::json>
    static J encode(bool v) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
    static Decoded<T> decode(const nlohmann::json &v)
    {
        auto n = wire::readInteger(v);
        if (!n)
            return decodingFailure(QStringLiteral("expected an integer"));
        if (*n < qint64(std::numeric_limits<T>::min()) || *n > qint64(std::numeric_limits<T>::max()))
            return decodingFailure(QStringLiteral("integer out of range"));
        return static_cast<T>(*n);
    }
    template <class J = nlohmann::json>
    static J encode(T v) { return static_cast<qint64>(v); }
};

template <>
struct Codec<double>
{
    static Decoded<double> decode(const nlohmann::json &v)
    {
        auto n = wire::readDouble(v);
        if (!n)
            return decodingFailure(QStringLiteral("expected a number"));
        return *n;
    }
    template <class J = nlohmann::json>
    static J encode(double v) { return J(wire::encodeDouble(v)); }
};

template <>
struct Codec<QString>
{
    static Decoded<QString> decode(const nlohmann::json &v)
    {
        if (!v.is_string())
            return decodingFailure(QStringLiteral("expected a string"));
        return wire::fromUtf8(v.get_ref<const std::string &>());
    }
    template <class J = nlohmann::json>
    static J encode(const QString &v) { return wire::toUtf8(v); }
};

template <>
struct Codec<QUuid>
{
    static Decoded<QUuid> decode(const nlohmann::json &v)
    {
        if (!v.is_string())
            return decodingFailure(QStringLiteral("expected a UUID string"));
        auto id = wire::parseUuid(wire::fromUtf8(v.get_ref<const std::string &>()));
        if (!id)
            return decodingFailure(QStringLiteral("invalid UUID"));
        return *id;
    }
    template <class J = nlohmann::json>
    static J encode(const QUuid &v) { return wire::toUtf8(wire::uuidText(v)); }
};

template <class T>
struct Codec<std::vector<T>>
{
    static Decoded<std::vector<T>> decode(const nlohmann::json &v)
    {
        if (!v.is_array())
            return decodingFailure(QStringLiteral("expected an array"));
        std::vector<T> out;
        out.reserve(v.size());
        int index = 0;
        for (const auto &element : v) {
            auto item = Codec<T>::decode(element);
            if (!item)
                return tl::unexpected(item.error().prefixed(QStringLiteral("[%1]").arg(index)));
            out.push_back(std::move(*item));
            ++index;
        }
        return out;
    }
    template <class J = nlohmann::json>
    static J encode(const std::vector<T> &v)
    {
        J out = J::array();
        for (const auto &item : v)
            out.push_back(Codec<T>::template encode<J>(item));
        return out;
    }
};

template <>
struct Codec<QStringList>
{
    static Decoded<QStringList> decode(const nlohmann::json &v)
    {
        auto items = Codec<std::vector<QString>>::decode(v);
        if (!items)
            return tl::unexpected(items.error());
        return QStringList(items->begin(), items->end());
    }
    template <class J = nlohmann::json>
    static J encode(const QStringList &v)
    {
        J out = J::array();
        for (const auto &item : v)
            out.push_back(wire::toUtf8(item));
        return out;
    }
};

template <class T>
struct Codec<std::map<QString, T>>
{
    static Decoded<std::map<QString, T>> decode(const nlohmann::json &v)
    {
        if (!v.is_object())
            return decodingFailure(QStringLiteral("expected an object"));
        std::map<QString, T> out;
        for (auto it = v.begin(); it != v.end(); ++it) {
            auto item = Codec<T>::decode(it.value());
            const QString key = wire::fromUtf8(it.key());
            if (!item)
                return tl::unexpected(item.error().prefixed(key));
            out.insert_or_assign(key, std::move(*item));
        }
        return out;
    }
    template <class J = nlohmann::json>
    static J encode(const std::map<QString, T> &v)
    {
        J out = J::object();
        for (const auto &[key, item] : v)
            out[wire::toUtf8(key)] = Codec<T>::template encode<J>(item);
        return out;
    }
};

// Any type with `static Decoded<T> fromJson(const nlohmann::json&)` and
// `nlohmann::json toJson() const` (nested records); an optional
// `toOrderedJson()` keeps its key order inside ordered output.
template <class T>
struct Codec<T, std::void_t<decltype(T::fromJson(std::declval<const nlohmann::json &>())),
                            decltype(std::declval<const T &>().toJson())>>
{
    static Decoded<T> decode(const nlohmann::json &v)
    {
        auto result = T::fromJson(v);
        using Result = decltype(result);
        if constexpr (std::is_same_v<Result, T> || std::is_same_v<Result, Decoded<T>>) {
            return result;
        } else {
            // A decoder with its own error type: keep its description.
            if (!result)
                return decodingFailure(result.error().description());
            return std::move(*result);
        }
    }
    template <class J = nlohmann::json>
    static J encode(const T &v)
    {
        if constexpr (std::is_same_v<J, nlohmann::ordered_json>
                      && requires { v.toOrderedJson(); })
            return v.toOrderedJson();
        else
            return J(v.toJson());
    }
};

// Enumerations with wire texts: specialise WireNames<E> with
//   static constexpr std::pair<E, const char*> names[] = {...};
template <class E>
struct WireNames;

template <class E>
std::optional<E> enumFromWire(const QString &text)
{
    for (const auto &[value, name] : WireNames<E>::names) {
        if (text == QLatin1String(name))
            return value;
    }
    return std::nullopt;
}

template <class E>
QString enumToWire(E value)
{
    for (const auto &[candidate, name] : WireNames<E>::names) {
        if (candidate == value)
            return QString::fromLatin1(name);
    }
    return {};
}

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>>
{
    static Decoded<E> decode(const nlohmann::json &v)
    {
        if (!v.is_string())
            return decodingFailure(QStringLiteral("expected a string"));
        auto e = enumFromWire<E>(wire::fromUtf8(v.get_ref<const std::string &>()));
        if (!e)
            return decodingFailure(QStringLiteral("unknown value \"%1\"")
                                       .arg(wire::fromUtf8(v.get_ref<const std::string &>())));
        return *e;
    }
    template <class J = nlohmann::json>
    static J encode(E v) { return wire::toUtf8(enumToWire(v)); }
};

// ---------------------------------------------------------------------------
// Field tables.

enum class Rule { Required, Optional, Tolerant, LocalOnly };

// What an optional field writes when absent: nothing, or an explicit null.
enum class WhenAbsent { Omit, WriteNull };

namespace detail {
template <class T>
struct OptionalTraits
{
    static constexpr bool isOptional = false;
    using Value = T;
};
template <class T>
struct OptionalTraits<std::optional<T>>
{
    static constexpr bool isOptional = true;
    using Value = T;
};
} // namespace detail

template <class R, class M, class C>
struct Field
{
    const char *key;
    M R::*member;
    Rule rule;
    WhenAbsent whenAbsent;
    // When set and true for the record, an absent value is written as null.
    bool (*nullWhenAbsent)(const R &) = nullptr;
};

// A table entry. The codec defaults to Codec of the member's value type
// (the T of std::optional<T>); pass another as the first template argument.
template <class C = void, class R, class M>
constexpr auto field(const char *key, M R::*member, Rule rule,
                     WhenAbsent whenAbsent = WhenAbsent::Omit)
{
    using Value = typename detail::OptionalTraits<M>::Value;
    using Chosen = std::conditional_t<std::is_void_v<C>, Codec<Value>, C>;
    return Field<R, M, Chosen>{key, member, rule, whenAbsent, nullptr};
}

// An optional field that writes an explicit null when absent and `predicate`
// holds for the record (a record that must clear a column on the service).
template <class C = void, class R, class M>
constexpr auto field(const char *key, M R::*member, Rule rule, bool (*predicate)(const R &))
{
    using Value = typename detail::OptionalTraits<M>::Value;
    using Chosen = std::conditional_t<std::is_void_v<C>, Codec<Value>, C>;
    return Field<R, M, Chosen>{key, member, rule, WhenAbsent::Omit, predicate};
}

template <class R, class M>
constexpr auto localField(M R::*member)
{
    return Field<R, M, void>{nullptr, member, Rule::LocalOnly, WhenAbsent::Omit, nullptr};
}

template <class R, class M, class C>
bool decodeField(const Field<R, M, C> &f, const nlohmann::json &object, R &record,
                 DecodingError &error)
{
    if constexpr (std::is_void_v<C>) {
        return true;
    } else {
        constexpr bool isOptional = detail::OptionalTraits<M>::isOptional;
        auto it = object.find(f.key);
        const bool missing = it == object.end() || it->is_null();
        if (missing) {
            if (f.rule == Rule::Required) {
                error = {QString::fromLatin1(f.key),
                         it == object.end() ? QStringLiteral("missing key") : QStringLiteral("null value")};
                return false;
            }
            if constexpr (isOptional) {
                if (f.rule == Rule::Optional)
                    record.*(f.member) = std::nullopt;
            }
            return true;
        }
        auto value = C::decode(*it);
        if (!value) {
            if (f.rule == Rule::Tolerant)
                return true;
            error = value.error().prefixed(QString::fromLatin1(f.key));
            return false;
        }
        record.*(f.member) = std::move(*value);
        return true;
    }
}

template <class J, class R, class M, class C>
void encodeField(const Field<R, M, C> &f, const R &record, J &object)
{
    if constexpr (!std::is_void_v<C>) {
        const M &value = record.*(f.member);
        if constexpr (detail::OptionalTraits<M>::isOptional) {
            if (value)
                object[f.key] = C::template encode<J>(*value);
            else if (f.whenAbsent == WhenAbsent::WriteNull
                     || (f.nullWhenAbsent && f.nullWhenAbsent(record)))
                object[f.key] = nullptr;
        } else {
            object[f.key] = C::template encode<J>(value);
        }
    }
}

// Hashing of one member value; optional values add a presence marker.
template <class T>
size_t hashValue(const T &value, size_t seed);
template <class T>
size_t hashValue(const std::optional<T> &value, size_t seed);
template <class T>
size_t hashValue(const std::vector<T> &value, size_t seed);
template <class K, class V>
size_t hashValue(const std::map<K, V> &value, size_t seed);
template <class K>
size_t hashValue(const std::set<K> &value, size_t seed);

// How a type without a qHash of its own is hashed inside records: specialise
// ValueHash<T> with `static size_t hash(const T&, size_t seed)`.
template <class T, class Enable = void>
struct ValueHash
{
    static size_t hash(const T &value, size_t seed) { return QtPrivate::QHashCombine()(seed, value); }
};

template <class T>
size_t hashValue(const std::optional<T> &value, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, value.has_value());
    return value ? hashValue(*value, seed) : seed;
}

template <class T>
size_t hashValue(const std::vector<T> &value, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, value.size());
    for (const auto &item : value)
        seed = hashValue(item, seed);
    return seed;
}

template <class K, class V>
size_t hashValue(const std::map<K, V> &value, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, value.size());
    for (const auto &[key, item] : value)
        seed = hashValue(item, hashValue(key, seed));
    return seed;
}

template <class K>
size_t hashValue(const std::set<K> &value, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, value.size());
    for (const auto &key : value)
        seed = hashValue(key, seed);
    return seed;
}

inline size_t hashDouble(double d, size_t seed)
{
    if (d == 0.0)
        d = 0.0; // -0 hashes as +0, as they compare equal
    quint64 bits = 0;
    static_assert(sizeof bits == sizeof d);
    std::memcpy(&bits, &d, sizeof bits);
    return QtPrivate::QHashCombine()(seed, bits);
}

template <class T>
size_t hashValue(const T &value, size_t seed)
{
    if constexpr (std::is_same_v<T, double>)
        return hashDouble(value, seed);
    else if constexpr (std::is_enum_v<T>)
        return QtPrivate::QHashCombine()(seed, static_cast<qint64>(value));
    else
        return ValueHash<T>::hash(value, seed);
}

// Decode, encode and hash a record from its field table (a std::tuple).
template <class R, class Table>
Decoded<R> decodeRecord(const Table &table, const nlohmann::json &json, R record = R{})
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    DecodingError error;
    const bool ok = std::apply(
        [&](const auto &...f) { return (decodeField(f, json, record, error) && ...); }, table);
    if (!ok)
        return tl::unexpected(error);
    return record;
}

template <class J, class R, class Table>
J encodeRecord(const Table &table, const R &record)
{
    J object = J::object();
    std::apply([&](const auto &...f) { (encodeField(f, record, object), ...); }, table);
    return object;
}

template <class R, class Table>
size_t hashRecord(const Table &table, const R &record, size_t seed)
{
    std::apply([&](const auto &...f) { ((seed = hashValue(record.*(f.member), seed)), ...); },
               table);
    return seed;
}

} // namespace pacted

// Declares the coding members of a record struct: put inside the struct.
#define PACTED_RECORD_CODING(Type)                                                   \
    static ::pacted::Decoded<Type> fromJson(const nlohmann::json &json);            \
    nlohmann::json toJson() const;                                                   \
    nlohmann::ordered_json toOrderedJson() const;                                    \
    bool operator==(const Type &) const = default;

// Declares the hash of a record: put after the struct, in its namespace.
#define PACTED_RECORD_HASH(Type) size_t qHash(const Type &value, size_t seed = 0) noexcept;

// Defines the coding members and hash of a record from a table function
// `tableFn()` returning its field tuple. Put in the record's .cpp file.
#define PACTED_DEFINE_RECORD_CODING(Type, tableFn)                                   \
    ::pacted::Decoded<Type> Type::fromJson(const nlohmann::json &json)              \
    {                                                                                \
        return ::pacted::decodeRecord<Type>(tableFn(), json);                        \
    }                                                                                \
    nlohmann::json Type::toJson() const                                              \
    {                                                                                \
        return ::pacted::encodeRecord<nlohmann::json>(tableFn(), *this);             \
    }                                                                                \
    nlohmann::ordered_json Type::toOrderedJson() const                               \
    {                                                                                \
        return ::pacted::encodeRecord<nlohmann::ordered_json>(tableFn(), *this);     \
    }                                                                                \
    size_t qHash(const Type &value, size_t seed) noexcept                            \
    {                                                                                \
        return ::pacted::hashRecord(tableFn(), value, seed);                         \
    }
