#include "Pacted/Store/MacAssignedWork.h"

#include "PactedKit/Support/UuidText.h"

namespace pacted::MacAssignedWork {

std::vector<ConnectionIdentity> connectionIdentities(const QList<Connection> &connections)
{
    std::vector<ConnectionIdentity> identities;
    for (const auto &c : connections) {
        if (!c.consentId)
            continue;
        identities.push_back({*c.consentId, c.clientId, c.clientName, c.family.value_or(QString()),
                              c.grantedAt ? c.grantedAt : c.createdAt, c.lastUsedAt, c.role});
    }
    return identities;
}

RoleMap mergedConnectionRoles(RoleMap roles, const QList<Connection> &connections)
{
    for (const auto &c : connections) {
        if (c.role)
            roles[c.clientId] = *c.role;
    }
    return roles;
}

std::optional<CreatorRole> connectionRole(const QString &clientId, const RoleMap &roles,
                                          const std::vector<ConnectionIdentity> &identities)
{
    if (auto it = roles.find(clientId); it != roles.end())
        return it->second;
    for (const auto &identity : identities) {
        if (identity.clientId == clientId)
            return identity.role;
    }
    return std::nullopt;
}

std::vector<AgentIdentity> agentIdentities(const std::vector<AgentDirectoryEntry> &directory)
{
    std::vector<AgentIdentity> identities;
    identities.reserve(directory.size());
    for (const auto &entry : directory)
        identities.push_back({entry.id, entry.name, entry.lifecycleStatus, entry.avatarRef, entry.updatedAt});
    return identities;
}

TaskIdentityNames identityNames(const std::vector<AgentDirectoryEntry> &directory,
                                const std::vector<ConnectionIdentity> &identities)
{
    TaskIdentityNames names;
    for (const auto &entry : directory)
        names.agents.insert(entry.id, entry.name);
    for (const auto &identity : identities)
        names.connections.insert(identity.id, identity.name);
    return names;
}

std::vector<TaskAsk> openAsks(const std::vector<TaskAsk> &asks)
{
    std::vector<TaskAsk> open;
    for (const auto &ask : asks) {
        if (ask.state == AskState::open)
            open.push_back(ask);
    }
    return open;
}

std::map<QUuid, TaskAsk> openAskByTaskID(const std::vector<TaskAsk> &open)
{
    std::map<QUuid, TaskAsk> byTask;
    for (const auto &ask : open) {
        auto it = byTask.find(ask.taskId);
        if (it == byTask.end())
            byTask.emplace(ask.taskId, ask);
        else if (ask.updatedAt > it->second.updatedAt)
            it->second = ask;
    }
    return byTask;
}

namespace {
nlohmann::json textOrNull(const std::optional<QString> &text)
{
    return text ? nlohmann::json(text->toStdString()) : nlohmann::json(nullptr);
}
} // namespace

nlohmann::json assignmentPayload(const TaskItem &task, const QString &assignedAt)
{
    return nlohmann::json{{"assignee_kind", textOrNull(task.assigneeKind)},
                          {"assignee_id", task.assigneeId ? nlohmann::json(uuidUpper(*task.assigneeId).toStdString())
                                                          : nlohmann::json(nullptr)},
                          {"assignee_name", textOrNull(task.assigneeName)},
                          {"assigned_at", assignedAt.toStdString()}};
}

PendingWrite assignmentWrite(const TaskItem &task, const QString &assignedAt, const QDateTime &queuedAt)
{
    return PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::update,
                              WriteMatch{{QStringLiteral("id"), uuidUpper(task.id)}}, std::nullopt, std::nullopt,
                              assignmentPayload(task, assignedAt), queuedAt);
}

QString handOffToastText(const TaskAssignee &assignee)
{
    if (assignee.kind == TaskAssignee::Kind::self)
        return QStringLiteral("Yours again");
    const std::optional<QString> kind =
        assignee.kind == TaskAssignee::Kind::agent ? QStringLiteral("agent") : QStringLiteral("connection");
    const auto label = TaskIdentityNames{}.displayName(kind, assignee.id, assignee.name);
    return QStringLiteral("Handed to ") + label.value_or(QStringLiteral("you"));
}

QString sendBackToastText(SendBackReason reason)
{
    return reason == SendBackReason::notClear ? QStringLiteral("Sent back · Not clear")
                                              : QStringLiteral("Sent back · Not now");
}

bool isAssignmentWrite(const PendingWrite &write, const QUuid &taskID)
{
    if (write.table != QLatin1String("tasks") || write.op != WriteOp::update || !write.match || !write.payload)
        return false;
    auto id = write.match->find(QStringLiteral("id"));
    if (id == write.match->end())
        return false;
    const auto parsed = parseUuidText(id->second);
    return parsed && *parsed == taskID && write.payload->is_object() && write.payload->contains("assignee_kind");
}

bool hasPendingAssignmentWrite(const std::vector<PendingWrite> &pending, const QUuid &taskID)
{
    return std::any_of(pending.begin(), pending.end(), [&](const PendingWrite &w) { return isAssignmentWrite(w, taskID); });
}

std::optional<QUuid> rejectedAssignmentWriteID(const std::vector<RejectedWrite> &rejected,
                                               const std::vector<PendingWrite> &pending, const QUuid &taskID)
{
    for (const auto &r : rejected) {
        if (!isAssignmentWrite(r.write, taskID))
            continue;
        const bool retrying = r.retryWriteID && std::any_of(pending.begin(), pending.end(), [&](const PendingWrite &w) {
                                  return w.id == *r.retryWriteID;
                              });
        if (!retrying)
            return r.id();
    }
    return std::nullopt;
}

TaskAssignee asker(const TaskAsk &ask)
{
    return ask.askedByKind == TaskAskActorKind::agent ? TaskAssignee::agent(ask.askedById, ask.askedByName)
                                                      : TaskAssignee::connection(ask.askedById, ask.askedByName);
}

} // namespace pacted::MacAssignedWork
