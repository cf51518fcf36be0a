#pragma once

// Reading texts out of the JSON objects the services answer.

#include <QtCore/QString>

#include <nlohmann/json.hpp>

namespace pacted::backend {

// The string at `key` of an object; empty when absent or not a string.
inline QString jsonString(const nlohmann::json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The value at `key` as text: a string as it is, any other non-null value as
// its JSON text (a numeric code 23505 gives "23505"); empty when absent or null.
inline QString jsonText(const nlohmann::json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

} // namespace pacted::backend
