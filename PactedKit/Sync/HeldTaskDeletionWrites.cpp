#include "PactedKit/Sync/HeldTaskDeletionWrites.h"

#include "PactedKit/Support/Json.h"

namespace pacted::HeldTaskDeletion {

std::optional<nlohmann::json> encodeTask(const TaskItem &task)
{
    auto json = nlohmann::json::parse(task.toJson().dump(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

std::optional<TaskItem> decodeSnapshot(const nlohmann::json &snapshot)
{
    auto task = TaskItem::fromJson(snapshot);
    if (!task)
        return std::nullopt;
    return std::move(*task);
}

std::optional<PendingWrite> makeHoldWrite(const QUuid &writeID, const TaskItem &task, const QDateTime &at)
{
    auto snapshot = encodeTask(task);
    if (!snapshot)
        return std::nullopt;
    return PendingWrite::make(writeID, table, WriteOp::taskDeleteHold,
                              WriteMatch{{QStringLiteral("id"), wire::uuidText(task.id)},
                                         {QStringLiteral("user_id"), wire::uuidText(task.userId)}},
                              std::nullopt, std::nullopt, std::move(*snapshot), at);
}

std::optional<TaskItem> heldTask(const PendingWrite &write)
{
    if (!write.payload)
        return std::nullopt;
    return decodeSnapshot(*write.payload);
}

std::optional<PendingWrite> holdWrite(const std::vector<PendingWrite> &writes, const QUuid &writeID, const QUuid &owner)
{
    for (const auto &write : writes)
        if (write.id == writeID)
            return isHoldWrite(write, owner) ? std::optional(write) : std::nullopt;
    return std::nullopt;
}

OperationState operationState(const std::vector<PendingWrite> &writes, const QUuid &writeID, const QUuid &owner)
{
    for (const auto &write : writes) {
        if (write.id != writeID)
            continue;
        if (isHoldWrite(write, owner))
            return OperationState::held;
        if (write.table == table && write.op == WriteOp::remove)
            return OperationState::promotedDelete;
        return OperationState::other;
    }
    return OperationState::absent;
}

std::optional<QUuid> writeUserID(const PendingWrite &write)
{
    if (write.match)
        if (const auto it = write.match->find(QStringLiteral("user_id")); it != write.match->end())
            return wire::parseUuid(it->second);
    if (write.payload && write.payload->is_object())
        if (const auto it = write.payload->find("user_id"); it != write.payload->end() && it->is_string())
            return wire::parseUuid(wire::fromUtf8(it->get_ref<const std::string &>()));
    return std::nullopt;
}

std::optional<QUuid> targetTaskID(const PendingWrite &write, const QUuid &owner)
{
    if (write.table != table)
        return std::nullopt;
    const auto record = write.recordID();
    if (!record)
        return std::nullopt;
    const auto user = writeUserID(write);
    if (!user || *user == owner)
        return record;
    return std::nullopt;
}

bool isOrdinaryDelete(const PendingWrite &write, const QUuid &taskID, const QUuid &owner)
{
    return write.op == WriteOp::remove && targetTaskID(write, owner) == taskID;
}

} // namespace pacted::HeldTaskDeletion
