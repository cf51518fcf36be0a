#pragma once

// A finding of the service's insight engine ("insights"), read strictly. `status` is plain
// text; "open", "shown", "acted" and "dismissed" are the values the system writes and
// filters on.

#include "PactedKit/Support/Json.h"

namespace pacted {

struct EngineInsight
{
    QUuid id;
    QString kind;
    std::optional<QString> signal;
    std::optional<QString> area;
    QString finding;
    std::optional<QString> action;
    std::optional<QString> actionKind;
    std::optional<QString> actionRef;
    std::optional<double> confidence;
    std::optional<QString> state;
    QString status;
    std::optional<QString> logicalDate;
    std::optional<QString> createdAt;

    PACTED_RECORD_CODING(EngineInsight)
};
PACTED_RECORD_HASH(EngineInsight)

} // namespace pacted
