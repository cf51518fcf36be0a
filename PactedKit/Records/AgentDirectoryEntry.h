#pragma once

#include "PactedKit/Support/Json.h"

namespace pacted {

// One of the person's agents ("agents"), to which work can be assigned. Identified by
// `id`; `updatedAt` stays the service's timestamp text.
struct AgentDirectoryEntry
{
    QUuid id;
    QString name;
    std::optional<QString> avatarRef;
    QString lifecycleStatus;
    QString updatedAt;

    PACTED_RECORD_CODING(AgentDirectoryEntry)
};
PACTED_RECORD_HASH(AgentDirectoryEntry)

} // namespace pacted
