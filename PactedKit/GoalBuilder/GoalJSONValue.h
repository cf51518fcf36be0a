#pragma once

// Free-form arguments of the goal catalog's rules, kept as generic JSON values
// whose shape only the rule that reads them knows, and catalog maps that tell
// a key holding null from an absent key. The catalog is read-only: neither is
// ever encoded.

#include "PactedKit/Support/Json.h"

#include <QtCore/QString>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace pacted {

class GoalJSONValue
{
public:
    using Array = std::vector<GoalJSONValue>;
    using Object = std::map<QString, GoalJSONValue>;
    struct Null
    {
        bool operator==(const Null &) const = default;
    };

    GoalJSONValue() : m_value(Null{}) {}
    static GoalJSONValue fromBool(bool value) { return GoalJSONValue(value); }
    static GoalJSONValue fromNumber(double value) { return GoalJSONValue(value); }
    static GoalJSONValue fromString(QString value) { return GoalJSONValue(std::move(value)); }
    static GoalJSONValue fromArray(Array value) { return GoalJSONValue(std::move(value)); }
    static GoalJSONValue fromObject(Object value) { return GoalJSONValue(std::move(value)); }

    // true and false are Booleans, never numbers; fails "not a JSON value" only
    // for what JSON cannot hold.
    static Decoded<GoalJSONValue> fromJson(const nlohmann::json &json);

    bool isNull() const { return std::holds_alternative<Null>(m_value); }
    std::optional<bool> asBool() const;
    std::optional<double> asNumber() const;
    std::optional<QString> asString() const;
    std::optional<Array> asArray() const;
    std::optional<Object> asObject() const;
    // The member of an object; nothing for a missing key or any other kind.
    std::optional<GoalJSONValue> member(const QString &key) const;

    // What a script engine's String() gives: "undefined" for no value, "null",
    // "true", numbers as plainDecimalString, arrays joined with "," (null
    // elements empty), "[object Object]" for objects.
    static QString stringify(const std::optional<GoalJSONValue> &value);

    // IEEE equality for numbers: NaN equals nothing, -0 equals 0.
    bool operator==(const GoalJSONValue &other) const;

    size_t hash(size_t seed) const;

private:
    using Storage = std::variant<bool, double, QString, Array, Object, Null>;
    template <class T>
    explicit GoalJSONValue(T value) : m_value(std::move(value)) {}

    Storage m_value;
};

inline size_t qHash(const GoalJSONValue &value, size_t seed = 0) noexcept
{
    return value.hash(seed);
}

template <>
struct Codec<GoalJSONValue>
{
    static Decoded<GoalJSONValue> decode(const nlohmann::json &v) { return GoalJSONValue::fromJson(v); }
};

// A catalog map whose values may be an explicit null (absent T), told apart
// from a key that is missing.
template <class T>
struct GoalNullableMap
{
    std::map<QString, std::optional<T>> entries;

    static Decoded<GoalNullableMap> fromJson(const nlohmann::json &json)
    {
        if (!json.is_object())
            return decodingFailure(QStringLiteral("expected an object"));
        GoalNullableMap out;
        for (auto it = json.begin(); it != json.end(); ++it) {
            const QString key = wire::fromUtf8(it.key());
            if (it->is_null()) {
                out.entries.emplace(key, std::nullopt);
                continue;
            }
            auto decoded = Codec<T>::decode(*it);
            if (!decoded)
                return tl::unexpected(decoded.error().prefixed(key));
            out.entries.emplace(key, std::move(*decoded));
        }
        return out;
    }

    bool operator==(const GoalNullableMap &) const = default;
};

} // namespace pacted
