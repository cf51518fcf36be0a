#include "PactedKit/Records/TaskAssigneeKinds.h"

#include "PactedKit/Records/Task.h"

namespace pacted {

namespace {

template <class T>
Decoded<std::optional<T>> member(const nlohmann::json &json, const char *key, bool required)
{
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        if (required)
            return decodingFailure(it == json.end() ? QStringLiteral("missing key")
                                                    : QStringLiteral("null value"),
                                   QString::fromLatin1(key));
        return std::optional<T>();
    }
    auto value = Codec<T>::decode(*it);
    if (!value)
        return tl::unexpected(value.error().prefixed(QString::fromLatin1(key)));
    return std::optional<T>(std::move(*value));
}

} // namespace

Decoded<TaskAssignee> taskAssigneeFromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    auto kind = member<TaskAssigneeKind>(json, "kind", true);
    if (!kind)
        return tl::unexpected(kind.error());
    if (**kind == TaskAssigneeKind::self)
        return TaskAssignee::self();
    auto id = member<QUuid>(json, "id", true);
    if (!id)
        return tl::unexpected(id.error());
    auto name = member<QString>(json, "name", false);
    if (!name)
        return tl::unexpected(name.error());
    return **kind == TaskAssigneeKind::agent ? TaskAssignee::agent(**id, *name)
                                             : TaskAssignee::connection(**id, *name);
}

nlohmann::ordered_json taskAssigneeToJson(const TaskAssignee &assignee)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    switch (assignee.kind) {
    case TaskAssignee::Kind::self:
        out["kind"] = "self";
        return out;
    case TaskAssignee::Kind::agent:
        out["kind"] = "agent";
        break;
    case TaskAssignee::Kind::connection:
        out["kind"] = "connection";
        break;
    }
    out["id"] = wire::toUtf8(wire::uuidText(assignee.id));
    if (assignee.name)
        out["name"] = wire::toUtf8(*assignee.name);
    return out;
}

bool isAssignedToSelf(const std::optional<QString> &assigneeKind)
{
    return !assigneeKind || *assigneeKind == QLatin1String("self");
}

bool isAssignedToSelf(const TaskItem &task)
{
    return isAssignedToSelf(task.assigneeKind);
}

} // namespace pacted
