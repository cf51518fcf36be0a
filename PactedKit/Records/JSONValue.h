#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace pacted {

class JSONValue;
using JSONArray = std::vector<JSONValue>;
using JSONObject = std::map<QString, JSONValue>;

// An untyped JSON value for columns of no fixed shape. Six cases; every number
// is a double (there is no integer case). Nulls inside arrays and objects are
// kept as members. A plain value: copies share their payload, which is never
// changed in place.
class JSONValue
{
public:
    enum class Kind { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : m_value(value) {}
    JSONValue(double value) : m_value(value) {}
    template <class T,
              std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>
                                   && !std::is_same_v<T, double>,
                               int> = 0>
    JSONValue(T value) : m_value(static_cast<double>(value))
    {
    }
    JSONValue(const QString &value) : m_value(value) {}
    JSONValue(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    JSONValue(JSONArray value) : m_value(std::make_shared<const JSONArray>(std::move(value))) {}
    JSONValue(JSONObject value) : m_value(std::make_shared<const JSONObject>(std::move(value))) {}

    // Values nest at most this deep; anything deeper is read as null, so a
    // hostile payload cannot exhaust the stack of the readers and writers.
    static constexpr int maxDepth = 512;

    // Never fails: anything that fits no case becomes null.
    static JSONValue fromJson(const nlohmann::json &json);
    // Whole numbers within the 64-bit range are written without a fraction;
    // a non-finite number is written as null (JSON has no literal for it).
    nlohmann::json toJson() const;

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }

    // Payload accessors; each gives its empty value for any other case.
    bool boolValue() const;
    double number() const;
    QString string() const;
    const JSONArray &array() const;
    const JSONObject &object() const;

    // The payload as an optional, absent for any other case.
    std::optional<bool> asBool() const;
    std::optional<double> asNumber() const;
    std::optional<QString> asString() const;

    // The string elements of an array, in order, skipping every other element;
    // absent when the value is not an array.
    std::optional<QStringList> stringArray() const;

    // Member of an object (null when absent or not an object).
    JSONValue operator[](const QString &key) const;

    friend bool operator==(const JSONValue &a, const JSONValue &b);
    friend bool operator!=(const JSONValue &a, const JSONValue &b) { return !(a == b); }

private:
    static JSONValue fromJson(const nlohmann::json &json, int depth);

    std::variant<std::monostate, bool, double, QString, std::shared_ptr<const JSONArray>,
                 std::shared_ptr<const JSONObject>>
        m_value;
};

size_t qHash(const JSONValue &value, size_t seed = 0) noexcept;

} // namespace pacted
