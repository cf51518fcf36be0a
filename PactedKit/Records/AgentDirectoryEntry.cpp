#include "PactedKit/Records/AgentDirectoryEntry.h"

namespace pacted {

namespace {

const auto &entryFields()
{
    using T = AgentDirectoryEntry;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("name", &T::name, Rule::Required),
        field("avatar_ref", &T::avatarRef, Rule::Optional),
        field("lifecycle_status", &T::lifecycleStatus, Rule::Required),
        field("updated_at", &T::updatedAt, Rule::Required),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(AgentDirectoryEntry, entryFields)

} // namespace pacted
