#pragma once

// The row forms the store's mutations write: a record encoded whole with its own
// column names, the timestamp text and the row ids.

#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonEncodingChecks.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <initializer_list>

namespace pacted {

struct PactedDocContent;

// True when every root block is a paragraph without children whose text is
// only whitespace (no blocks counts as empty): a note's "structural_content_empty".
bool isStructurallyEmpty(const PactedDocContent &document);

// A row encoded whole, or why it could not be: a record whose encoding would
// drop a value (a number that is not finite becomes null) or is no object is
// refused instead of being sent short.
using RowEncoding = tl::expected<nlohmann::json, QString>;

template <class Record>
RowEncoding encodeRowObject(const Record &record)
{
    const quint64 before = wire::nonFiniteEncodings();
    nlohmann::json row = record.toJson();
    if (wire::nonFiniteEncodings() != before)
        return tl::unexpected(QStringLiteral("a number in the row is not finite"));
    if (!row.is_object() || row.empty())
        return tl::unexpected(QStringLiteral("the record did not encode as a row"));
    return row;
}

// The row keeping only `keys` (those it holds).
nlohmann::json rowKeeping(const nlohmann::json &row, std::initializer_list<const char *> keys);

// "2026-03-04T09:05:00Z": UTC, whole seconds.
QString rowTimestampText(const QDateTime &moment);

// Row ids in matches and payloads: upper-case canonical UUID text.
inline nlohmann::json rowID(const QUuid &id)
{
    return wire::toUtf8(wire::uuidText(id));
}
inline nlohmann::json rowText(const std::optional<QString> &text)
{
    return text ? nlohmann::json(wire::toUtf8(*text)) : nlohmann::json(nullptr);
}

} // namespace pacted

namespace pacted {

// Stores a value only when it differs; answers whether it did (observed setters).
template <class T>
bool storeAssign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace pacted
