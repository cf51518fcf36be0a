#pragma once

// The state of one nudge for one person, a row of "nudges" held as the service wrote it:
// nothing on this device interprets a key or a status.

#include "PactedKit/Support/Json.h"

namespace pacted {

struct NudgeState
{
    QUuid id;
    QUuid userId;
    QString key;
    QString status;
    std::optional<QString> lastShown;
    std::optional<QString> dismissedUntil;
    qint64 shows = 0; // 0 when the service sends none; always written

    PACTED_RECORD_CODING(NudgeState)
};
PACTED_RECORD_HASH(NudgeState)

} // namespace pacted
