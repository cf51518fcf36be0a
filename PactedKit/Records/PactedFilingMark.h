#pragma once

#include "PactedKit/Records/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace pacted {

// The mark that filing leaves on the blocks it writes into a note, stored in
// the block attribute "pacted_filing".
struct PactedFilingMark
{
    qint64 v = 1;
    QString role;
    QString owner;
    std::optional<QString> filedOn;
    std::optional<QString> operationKey;
    std::optional<qint64> filedCount;
    std::optional<qint64> foldCount;

    // Reads the document form; absent unless the value is an object whose "v"
    // is the whole number 1 and whose "role" and "owner" are strings.
    static std::optional<PactedFilingMark> fromJSON(const JSONValue &value);
    // The document form: an object without the absent fields.
    JSONValue attributeValue() const;

    // The coded form used inside legacy attributes: "v", "role" and "owner"
    // required (any integer version), the other four optional.
    static std::optional<PactedFilingMark> fromCoded(const nlohmann::json &json);
    nlohmann::json toCoded() const;

    friend bool operator==(const PactedFilingMark &a, const PactedFilingMark &b)
    {
        return a.v == b.v && a.role == b.role && a.owner == b.owner && a.filedOn == b.filedOn
               && a.operationKey == b.operationKey && a.filedCount == b.filedCount
               && a.foldCount == b.foldCount;
    }
    friend bool operator!=(const PactedFilingMark &a, const PactedFilingMark &b) { return !(a == b); }
};

// A whole number within the 64-bit integer range, or absent.
std::optional<qint64> wholeNumber(const JSONValue &value);

} // namespace pacted
