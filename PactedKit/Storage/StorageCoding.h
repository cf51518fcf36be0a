#pragma once

#include "PactedKit/Records/JSONValue.h"
#include "PactedKit/Storage/BulkJson.h"
#include "PactedKit/Support/Json.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <vector>

namespace pacted {

// How local caches code their values. Local caches write the local-cache form of a record:
// a type with `nlohmann::json toJson(const JSONObject &userInfo) const` (the note record) is
// written with the user information {"pacted.note.localCache": true}, which makes it keep its
// local-only members, inside lists too; everything else with the shared record coding (Codec<T>). Reading needs no flag: decoders read local-only members whenever
// they are present.
namespace storage_coding {

template<class T>
struct IsList : std::false_type {};
template<class U>
struct IsList<std::vector<U>> : std::true_type {
    using Element = U;
};
template<class U>
struct IsList<QList<U>> : std::true_type {
    using Element = U;
};

inline const JSONObject &localCacheUserInfo()
{
    static const JSONObject info{{QStringLiteral("pacted.note.localCache"), JSONValue(true)}};
    return info;
}

template<class T>
nlohmann::json encodeLocal(const T &value)
{
    if constexpr (requires { value.toJson(localCacheUserInfo()); }) {
        return value.toJson(localCacheUserInfo());
    } else if constexpr (IsList<T>::value) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto &element : value)
            out.push_back(encodeLocal(element));
        return out;
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        return value;
    } else {
        return nlohmann::json(Codec<T>::encode(value));
    }
}

template<class T>
std::optional<T> decode(const nlohmann::json &json)
{
    if constexpr (std::is_same_v<T, nlohmann::json>) {
        return json;
    } else if constexpr (IsList<T>::value) {
        if (!json.is_array())
            return std::nullopt;
        T out;
        for (const auto &element : json) {
            auto item = decode<typename IsList<T>::Element>(element);
            if (!item)
                return std::nullopt;
            out.push_back(std::move(*item));
        }
        return out;
    } else {
        auto decoded = Codec<T>::decode(json);
        if (!decoded)
            return std::nullopt;
        return std::move(*decoded);
    }
}

} // namespace storage_coding

// The bytes of a value in its local-cache form (compact JSON), or none when it cannot be
// encoded (text that is not valid UTF-8, say).
template<class T>
std::optional<QByteArray> encodeForLocalCache(const T &value)
{
    try {
        const std::string text = storage_coding::encodeLocal(value).dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The value coded in `bytes`, or none when they are not JSON (read in bulk, see BulkJson.h)
// or do not decode as T.
template<class T>
std::optional<T> decodeFromLocalCache(QByteArrayView bytes)
{
    const auto json = parseBulkJson(bytes);
    if (!json)
        return std::nullopt;
    try {
        return storage_coding::decode<T>(*json);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace pacted
