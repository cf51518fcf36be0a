#include "PactedKit/Records/JSONValue.h"

#include "PactedKit/Support/Json.h"

#include <cmath>
#include <cstring>

namespace pacted {

namespace {

const JSONArray &emptyArray()
{
    static const JSONArray empty;
    return empty;
}

const JSONObject &emptyObject()
{
    static const JSONObject empty;
    return empty;
}

} // namespace

JSONValue JSONValue::fromJson(const nlohmann::json &json)
{
    return fromJson(json, 0);
}

JSONValue JSONValue::fromJson(const nlohmann::json &json, int depth)
{
    if (depth >= maxDepth)
        return JSONValue();
    switch (json.type()) {
    case nlohmann::json::value_t::null:
        return JSONValue();
    case nlohmann::json::value_t::boolean:
        return JSONValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return JSONValue(json.get<double>());
    case nlohmann::json::value_t::string:
        return JSONValue(wire::fromUtf8(json.get_ref<const std::string &>()));
    case nlohmann::json::value_t::array: {
        JSONArray items;
        items.reserve(json.size());
        for (const auto &element : json)
            items.push_back(fromJson(element, depth + 1));
        return JSONValue(std::move(items));
    }
    case nlohmann::json::value_t::object: {
        JSONObject members;
        for (auto it = json.begin(); it != json.end(); ++it)
            members.insert_or_assign(wire::fromUtf8(it.key()), fromJson(it.value(), depth + 1));
        return JSONValue(std::move(members));
    }
    default:
        return JSONValue();
    }
}

nlohmann::json JSONValue::toJson() const
{
    switch (kind()) {
    case Kind::Null:
        return nullptr;
    case Kind::Bool:
        return std::get<bool>(m_value);
    case Kind::Number:
        return wire::encodeDouble(std::get<double>(m_value));
    case Kind::String:
        return wire::toUtf8(std::get<QString>(m_value));
    case Kind::Array: {
        nlohmann::json out = nlohmann::json::array();
        for (const auto &element : array())
            out.push_back(element.toJson());
        return out;
    }
    case Kind::Object: {
        nlohmann::json out = nlohmann::json::object();
        for (const auto &[key, value] : object())
            out[wire::toUtf8(key)] = value.toJson();
        return out;
    }
    }
    return nullptr;
}

bool JSONValue::boolValue() const
{
    return isBool() && std::get<bool>(m_value);
}

double JSONValue::number() const
{
    return isNumber() ? std::get<double>(m_value) : 0.0;
}

QString JSONValue::string() const
{
    return isString() ? std::get<QString>(m_value) : QString();
}

const JSONArray &JSONValue::array() const
{
    return isArray() ? *std::get<std::shared_ptr<const JSONArray>>(m_value) : emptyArray();
}

const JSONObject &JSONValue::object() const
{
    return isObject() ? *std::get<std::shared_ptr<const JSONObject>>(m_value) : emptyObject();
}

std::optional<bool> JSONValue::asBool() const
{
    if (isBool())
        return std::get<bool>(m_value);
    return std::nullopt;
}

std::optional<double> JSONValue::asNumber() const
{
    if (isNumber())
        return std::get<double>(m_value);
    return std::nullopt;
}

std::optional<QString> JSONValue::asString() const
{
    if (isString())
        return std::get<QString>(m_value);
    return std::nullopt;
}

std::optional<QStringList> JSONValue::stringArray() const
{
    if (!isArray())
        return std::nullopt;
    QStringList out;
    for (const auto &element : array()) {
        if (element.isString())
            out.append(element.string());
    }
    return out;
}

JSONValue JSONValue::operator[](const QString &key) const
{
    const auto &members = object();
    auto it = members.find(key);
    return it == members.end() ? JSONValue() : it->second;
}

bool operator==(const JSONValue &a, const JSONValue &b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case JSONValue::Kind::Null:
        return true;
    case JSONValue::Kind::Bool:
        return a.boolValue() == b.boolValue();
    case JSONValue::Kind::Number:
        return a.number() == b.number(); // IEEE: 0 == -0, NaN equals nothing
    case JSONValue::Kind::String:
        return a.string() == b.string();
    case JSONValue::Kind::Array:
        return a.array() == b.array();
    case JSONValue::Kind::Object:
        return a.object() == b.object();
    }
    return false;
}

size_t qHash(const JSONValue &value, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    size_t h = combine(seed, static_cast<int>(value.kind()));
    switch (value.kind()) {
    case JSONValue::Kind::Null:
        return h;
    case JSONValue::Kind::Bool:
        return combine(h, value.boolValue());
    case JSONValue::Kind::Number: {
        double d = value.number();
        if (d == 0.0)
            d = 0.0; // -0 hashes as +0
        quint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return combine(h, bits);
    }
    case JSONValue::Kind::String:
        return combine(h, value.string());
    case JSONValue::Kind::Array: {
        h = combine(h, value.array().size());
        for (const auto &element : value.array())
            h = combine(h, qHash(element, 0));
        return h;
    }
    case JSONValue::Kind::Object: {
        // Entries combined by a commutative sum, so member order never matters.
        size_t sum = 0;
        for (const auto &[key, member] : value.object())
            sum += qHash(member, qHash(key, 0));
        return combine(h, sum);
    }
    }
    return h;
}

} // namespace pacted
