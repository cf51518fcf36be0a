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

bool isOrdinaryDelete(const PendingWrite &write, const QUuid &taskID, const QUuid &owner)
{
    return write.op == WriteOp::remove && targetTaskID(write, owner) == taskID;
}

} // namespace pacted::HeldTaskDeletion
