#pragma once

// Typed readings of a task's assignee and creator texts, and the small JSON
// object {"kind", "id", "name"} in which an assignment travels.

#include "PactedKit/Support/Json.h"
#include "PactedKit/Records/TaskAssignee.h"

namespace pacted {

struct TaskItem;

// The person is "self" as an assignee but "person" as a creator.
enum class TaskAssigneeKind { self, agent, connection };
enum class TaskCreatedByKind { person, agent, connection };
enum class CreatorRole { proxy, agent };

template <>
struct WireNames<TaskAssigneeKind>
{
    static constexpr std::pair<TaskAssigneeKind, const char *> names[] = {
        {TaskAssigneeKind::self, "self"},
        {TaskAssigneeKind::agent, "agent"},
        {TaskAssigneeKind::connection, "connection"}};
};
template <>
struct WireNames<TaskCreatedByKind>
{
    static constexpr std::pair<TaskCreatedByKind, const char *> names[] = {
        {TaskCreatedByKind::person, "person"},
        {TaskCreatedByKind::agent, "agent"},
        {TaskCreatedByKind::connection, "connection"}};
};
template <>
struct WireNames<CreatorRole>
{
    static constexpr std::pair<CreatorRole, const char *> names[] = {
        {CreatorRole::proxy, "proxy"}, {CreatorRole::agent, "agent"}};
};

// Every case of a wire enumeration, in declaration order.
template <class E>
std::vector<E> allWireCases()
{
    std::vector<E> out;
    for (const auto &entry : WireNames<E>::names)
        out.push_back(entry.first);
    return out;
}

// Reads {"kind", "id", "name"}: "self" ignores id and name; "agent" and
// "connection" need a UUID id and take an optional name.
Decoded<TaskAssignee> taskAssigneeFromJson(const nlohmann::json &json);
// Writes "kind", then "id" and "name" (only when present) for agents and
// connections.
nlohmann::ordered_json taskAssigneeToJson(const TaskAssignee &assignee);

// True when the assignee kind text is absent or exactly "self".
bool isAssignedToSelf(const std::optional<QString> &assigneeKind);
bool isAssignedToSelf(const TaskItem &task);

} // namespace pacted
