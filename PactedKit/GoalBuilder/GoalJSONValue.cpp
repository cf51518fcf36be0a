#include "PactedKit/GoalBuilder/GoalJSONValue.h"

#include "PactedKit/GoalBuilder/GoalText.h"

#include <QtCore/QStringList>

#include <bit>
#include <cstdint>

namespace pacted {

Decoded<GoalJSONValue> GoalJSONValue::fromJson(const nlohmann::json &json)
{
    if (json.is_null())
        return GoalJSONValue();
    if (json.is_boolean())
        return fromBool(json.get<bool>());
    if (json.is_number())
        return fromNumber(json.get<double>());
    if (json.is_string())
        return fromString(wire::fromUtf8(json.get_ref<const std::string &>()));
    if (json.is_array()) {
        Array items;
        items.reserve(json.size());
        for (const auto &element : json) {
            auto decoded = fromJson(element);
            if (!decoded)
                return decoded;
            items.push_back(std::move(*decoded));
        }
        return fromArray(std::move(items));
    }
    if (json.is_object()) {
        Object members;
        for (auto it = json.begin(); it != json.end(); ++it) {
            auto decoded = fromJson(*it);
            if (!decoded)
                return tl::unexpected(decoded.error().prefixed(wire::fromUtf8(it.key())));
            members.insert_or_assign(wire::fromUtf8(it.key()), std::move(*decoded));
        }
        return fromObject(std::move(members));
    }
    return decodingFailure(QStringLiteral("not a JSON value"));
}

std::optional<bool> GoalJSONValue::asBool() const
{
    if (const auto *v = std::get_if<bool>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<double> GoalJSONValue::asNumber() const
{
    if (const auto *v = std::get_if<double>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<QString> GoalJSONValue::asString() const
{
    if (const auto *v = std::get_if<QString>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<GoalJSONValue::Array> GoalJSONValue::asArray() const
{
    if (const auto *v = std::get_if<Array>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<GoalJSONValue::Object> GoalJSONValue::asObject() const
{
    if (const auto *v = std::get_if<Object>(&m_value))
        return *v;
    return std::nullopt;
}

std::optional<GoalJSONValue> GoalJSONValue::member(const QString &key) const
{
    const auto *object = std::get_if<Object>(&m_value);
    if (!object)
        return std::nullopt;
    const auto it = object->find(key);
    if (it == object->end())
        return std::nullopt;
    return it->second;
}

QString GoalJSONValue::stringify(const std::optional<GoalJSONValue> &value)
{
    if (!value)
        return QStringLiteral("undefined");
    return std::visit(
        [](const auto &v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>)
                return QStringLiteral("null");
            else if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<T, double>)
                return GoalText::plainDecimalString(v);
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, Array>) {
                QStringList parts;
                for (const auto &element : v)
                    parts << (element.isNull() ? QString() : stringify(element));
                return parts.join(QLatin1Char(','));
            } else
                return QStringLiteral("[object Object]");
        },
        value->m_value);
}

bool GoalJSONValue::operator==(const GoalJSONValue &other) const
{
    return m_value == other.m_value; // double compares by IEEE equality
}

size_t GoalJSONValue::hash(size_t seed) const
{
    return std::visit(
        [seed](const auto &v) -> size_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>)
                return ::qHash(0, seed);
            else if constexpr (std::is_same_v<T, bool>)
                return ::qHashMulti(seed, 1, v);
            else if constexpr (std::is_same_v<T, double>)
                return ::qHashMulti(seed, 2, std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v));
            else if constexpr (std::is_same_v<T, QString>)
                return ::qHashMulti(seed, 3, v);
            else if constexpr (std::is_same_v<T, Array>) {
                size_t h = ::qHashMulti(seed, 4, v.size());
                for (const auto &element : v)
                    h = element.hash(h);
                return h;
            } else {
                // Independent of member order: a sum of the members' hashes.
                size_t sum = 0;
                for (const auto &[key, member] : v)
                    sum += member.hash(::qHash(key, 0));
                return ::qHashMulti(seed, 5, v.size(), sum);
            }
        },
        m_value);
}

} // namespace pacted
