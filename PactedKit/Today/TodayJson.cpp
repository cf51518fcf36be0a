#include "PactedKit/Today/TodayJson.h"

#include "PactedKit/Support/Json.h"

namespace pacted::todayjson {

const json &object(const json &value)
{
    if (!value.is_object())
        throw json::type_error::create(302, std::string("type must be object, but is ") + value.type_name(),
                                       &value);
    return value;
}

const json &present(const json &value, const char *key)
{
    return object(value).at(key);
}

QString string(const json &value)
{
    if (!value.is_string())
        throw json::type_error::create(302, std::string("type must be string, but is ") + value.type_name(),
                                       &value);
    return wire::fromUtf8(value.get_ref<const std::string &>());
}

qint64 integer(const json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            throw json::out_of_range::create(406, "number does not fit a signed 64-bit integer", &value);
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::floor(d) == d && std::abs(d) < 9.2e18)
            return qint64(d);
    }
    throw json::type_error::create(302, std::string("type must be integer, but is ") + value.type_name(),
                                   &value);
}

bool boolean(const json &value)
{
    if (!value.is_boolean())
        throw json::type_error::create(302, std::string("type must be boolean, but is ") + value.type_name(),
                                       &value);
    return value.get<bool>();
}

QString requiredString(const json &value, const char *key)
{
    return string(present(value, key));
}

qint64 requiredInteger(const json &value, const char *key)
{
    return integer(present(value, key));
}

bool requiredBool(const json &value, const char *key)
{
    return boolean(present(value, key));
}

std::optional<QString> nullableString(const json &value, const char *key)
{
    const json &v = present(value, key);
    if (v.is_null())
        return std::nullopt;
    return string(v);
}

std::optional<qint64> nullableInteger(const json &value, const char *key)
{
    const json &v = present(value, key);
    if (v.is_null())
        return std::nullopt;
    return integer(v);
}

std::optional<QString> absentString(const json &value, const char *key)
{
    const auto it = object(value).find(key);
    if (it == value.end() || it->is_null())
        return std::nullopt;
    return string(*it);
}

std::optional<qint64> absentInteger(const json &value, const char *key)
{
    const auto it = object(value).find(key);
    if (it == value.end() || it->is_null())
        return std::nullopt;
    return integer(*it);
}

void noSuchCase(const char *key, const QString &raw)
{
    throw json::other_error::create(
        501, std::string("data corrupted at ") + key + ": cannot initialize from invalid value "
                 + raw.toStdString(),
        static_cast<const json *>(nullptr));
}

json text(const QString &value)
{
    return wire::toUtf8(value);
}

json nullable(const std::optional<QString> &value)
{
    return value ? json(wire::toUtf8(*value)) : json(nullptr);
}

const json &array(const json &value)
{
    if (!value.is_array())
        throw json::type_error::create(302, std::string("type must be array, but is ") + value.type_name(),
                                       &value);
    return value;
}

QStringList stringList(const json &value)
{
    QStringList out;
    for (const auto &item : array(value))
        out << string(item);
    return out;
}

json strings(const QStringList &list)
{
    json out = json::array();
    for (const QString &s : list)
        out.push_back(text(s));
    return out;
}

} // namespace pacted::todayjson
