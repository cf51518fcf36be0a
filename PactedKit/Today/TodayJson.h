#pragma once

// Strict reading helpers of the Today decoders. A missing key, a null where
// a value is required, a wrong JSON type or a text that names no case throw
// the JSON library's own errors; field rules throw TodayCodingError.

#include "PactedKit/Today/TodayWireRules.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace pacted::todayjson {

using json = nlohmann::json;

const json &object(const json &value);

// The value under a key that must be present (null allowed).
const json &present(const json &object, const char *key);

QString string(const json &value);
qint64 integer(const json &value);
bool boolean(const json &value);

QString requiredString(const json &object, const char *key);
qint64 requiredInteger(const json &object, const char *key);
bool requiredBool(const json &object, const char *key);
// Key present; null gives none.
std::optional<QString> nullableString(const json &object, const char *key);
std::optional<qint64> nullableInteger(const json &object, const char *key);
// Key may be missing; missing or null gives none.
std::optional<QString> absentString(const json &object, const char *key);
std::optional<qint64> absentInteger(const json &object, const char *key);

// The data-corrupted error of a raw value that names no case.
[[noreturn]] void noSuchCase(const char *key, const QString &raw);

json text(const QString &value);
json nullable(const std::optional<QString> &value);

// A JSON array of texts.
QStringList stringList(const json &value);
json strings(const QStringList &list);

const json &array(const json &value);

// The records of a required array under a key, each read by T::decode.
template <class T>
std::vector<T> records(const json &object, const char *key)
{
    std::vector<T> out;
    for (const auto &item : array(present(object, key)))
        out.push_back(T::decode(item));
    return out;
}

template <class T>
json encodeRecords(const std::vector<T> &items)
{
    json out = json::array();
    for (const auto &item : items)
        out.push_back(item.encode());
    return out;
}

} // namespace pacted::todayjson
