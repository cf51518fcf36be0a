#pragma once

#include "PactedKit/Support/Json.h"

namespace pacted {

// One area definition: an element of the profile's areas and of every area
// list. Colours are "#" and six hexadecimal digits.
struct AreaDef
{
    QString key;
    QString label;
    QString color;
    std::optional<QString> icon;
    std::optional<QString> details;

    PACTED_RECORD_CODING(AreaDef)
};
PACTED_RECORD_HASH(AreaDef)

// An area as described to the service in requests that route typed text.
struct AreaRoutingHint
{
    std::optional<QString> key;
    QString label;
    std::optional<QString> details;

    // Both makers trim the details and drop them when nothing remains.
    static AreaRoutingHint make(std::optional<QString> key, QString label, std::optional<QString> details);
    static AreaRoutingHint make(const AreaDef &area);

    PACTED_RECORD_CODING(AreaRoutingHint)
};
PACTED_RECORD_HASH(AreaRoutingHint)

} // namespace pacted
