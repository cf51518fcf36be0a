#pragma once

// Looking into a refused write: the error code in a refusal's body, and which fields of a
// payload a stored row does not carry yet.

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <optional>

#include <tl/expected.hpp>

namespace pacted {

// JSON equality that keeps kinds apart: an integer never equals a fractional number,
// signed and unsigned integers compare by value, objects and arrays member by member.
bool strictJsonEqual(const nlohmann::json &a, const nlohmann::json &b);

// The "code" member of a refusal body. Fails when the body is not a JSON object or "code"
// is neither a string nor null; a missing or null "code" gives no code.
tl::expected<std::optional<QString>, QString> decodeRefusalBodyCode(const QByteArray &body);

// The payload's fields whose values the stored row does not carry yet, with the payload's
// values. Ignored columns are left out; UUID columns compare as UUIDs when both sides
// read as UUIDs.
nlohmann::json changedFields(const nlohmann::json &payload, const QSet<QString> &ignoredColumns,
                             const QSet<QString> &uuidColumns, const nlohmann::json &storedRow);

} // namespace pacted
