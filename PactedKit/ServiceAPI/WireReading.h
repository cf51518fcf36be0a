#pragma once

#include "PactedKit/Support/Json.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace pacted {

// A text member read if present: missing or null gives nothing; a present value
// of another type gives nothing and clears `ok`, so the caller fails the record.
inline std::optional<QString> optionalTextMember(const nlohmann::json &object, const char *key, bool &ok)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return wire::fromUtf8(it->get<std::string>());
}

} // namespace pacted
