#include "PactedKit/WriteQueue/TaskWriteProjection.h"

#include "PactedKit/Records/Task.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

namespace {

const QString kTasks = QStringLiteral("tasks");

std::set<QString> fieldKeys(const PendingWrite &w)
{
    std::set<QString> keys;
    if (!w.payload || !w.payload->is_object())
        return keys;
    for (auto it = w.payload->begin(); it != w.payload->end(); ++it) {
        if (it.key() == "id" || it.key() == "user_id")
            continue;
        keys.insert(wire::fromUtf8(it.key()));
    }
    return keys;
}

std::set<QString> payloadKeys(const PendingWrite &w)
{
    std::set<QString> keys;
    if (!w.payload || !w.payload->is_object())
        return keys;
    for (auto it = w.payload->begin(); it != w.payload->end(); ++it)
        keys.insert(wire::fromUtf8(it.key()));
    return keys;
}

std::optional<QUuid> jsonUuid(const nlohmann::json &v)
{
    if (!v.is_string())
        return std::nullopt;
    return wire::parseUuid(wire::fromUtf8(v.get_ref<const std::string &>()));
}

std::optional<TaskItem> decodeTask(const nlohmann::json &payload)
{
    auto decoded = TaskItem::fromJson(payload);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

} // namespace

bool writeTargetsTaskRecord(const PendingWrite &write, const QUuid &recordID, const QUuid &userID)
{
    if (write.match && !write.match->empty()) {
        const auto it = write.match->find(QStringLiteral("user_id"));
        if (it != write.match->end()) {
            const auto id = wire::parseUuid(it->second);
            if (!id || *id != userID)
                return false;
        }
    }
    if (write.payload && write.payload->is_object() && !write.payload->empty()) {
        const auto userIt = write.payload->find("user_id");
        if (userIt != write.payload->end()) {
            const auto id = jsonUuid(*userIt);
            if (!id || *id != userID)
                return false;
        } else if (write.op == WriteOp::insert || write.op == WriteOp::upsert) {
            return false;
        }
    } else {
        return true;
    }
    const auto idIt = write.payload->find("id");
    if (idIt == write.payload->end())
        return true;
    const auto id = jsonUuid(*idIt);
    return id && *id == recordID;
}

namespace TaskWriteProjection {

void markSuperseded(RejectedWrite &older, const PendingWrite &newer, const QUuid &userID)
{
    const PendingWrite &ow = older.write;
    if (ow.id == newer.id)
        return;
    if (ow.table != kTasks || newer.table != kTasks)
        return;
    const auto key = ow.recordID();
    if (!key)
        return;
    const auto newerKey = newer.recordID();
    if (!newerKey || *newerKey != *key)
        return;
    if (!writeTargetsTaskRecord(ow, *key, userID) || !writeTargetsTaskRecord(newer, *key, userID))
        return;
    const auto fields = fieldKeys(newer);
    if (newer.op == WriteOp::taskDeleteHold || ow.op == WriteOp::taskDeleteHold)
        return;
    if (newer.op == WriteOp::insert || newer.op == WriteOp::remove || (ow.op == WriteOp::remove && !fields.empty())) {
        older.supersededOperation = true;
        return;
    }
    if (newer.op == WriteOp::update || newer.op == WriteOp::upsert) {
        const auto olderKeys = payloadKeys(ow);
        std::set<QString> shared;
        for (const auto &f : fields)
            if (olderKeys.count(f))
                shared.insert(f);
        if (!shared.empty()) {
            auto merged = older.supersededFields.value_or(std::set<QString>{});
            merged.insert(shared.begin(), shared.end());
            older.supersededFields = std::move(merged);
        }
    }
}

void markPendingSuperseded(PendingWrite &older, const PendingWrite &newer, const QUuid &userID)
{
    RejectedWrite temp = RejectedWrite::make(older, QString(), QDateTime::currentDateTimeUtc());
    markSuperseded(temp, newer, userID);
    older.supersededTaskFields = temp.supersededFields;
    older.supersededTaskOperation = temp.supersededOperation;
}

bool supersessionStillHolds(const RejectedWrite &rejected, const std::vector<PendingWrite> &pending,
                            const std::optional<QUuid> &userID)
{
    const bool hasFields = rejected.supersededFields && !rejected.supersededFields->empty();
    const bool opMarked = rejected.supersededOperation.value_or(false);
    if (!hasFields && !opMarked)
        return true;
    if (!userID)
        return false;
    RejectedWrite fresh;
    fresh.write = rejected.write;
    fresh.reason = rejected.reason;
    fresh.droppedAt = QDateTime::currentDateTimeUtc();
    for (const auto &w : pending)
        markSuperseded(fresh, w, *userID);
    if (fresh.supersededOperation.value_or(false))
        return true;
    if (opMarked)
        return false;
    const auto now = fresh.supersededFields.value_or(std::set<QString>{});
    for (const auto &f : *rejected.supersededFields)
        if (!now.count(f))
            return false;
    return true;
}

} // namespace TaskWriteProjection

namespace HeldTaskDeletion {

bool isHoldWrite(const PendingWrite &write, const QUuid &userID)
{
    if (write.table != kTasks || write.op != WriteOp::taskDeleteHold)
        return false;
    if (!write.match || write.match->size() != 2)
        return false;
    const auto idIt = write.match->find(QStringLiteral("id"));
    const auto userIt = write.match->find(QStringLiteral("user_id"));
    if (idIt == write.match->end() || userIt == write.match->end())
        return false;
    const auto id = wire::parseUuid(idIt->second);
    const auto user = wire::parseUuid(userIt->second);
    if (!id || !user || *user != userID)
        return false;
    if (!write.payload)
        return false;
    const auto task = decodeTask(*write.payload);
    return task && task->id == *id && task->userId == *user;
}

bool isSameHold(const PendingWrite &a, const PendingWrite &b, const QUuid &userID)
{
    if (a.id != b.id || !isHoldWrite(a, userID) || !isHoldWrite(b, userID))
        return false;
    if (a.match != b.match)
        return false;
    return decodeTask(*a.payload) == decodeTask(*b.payload);
}

std::optional<PendingWrite> deleteForHold(const PendingWrite &write)
{
    if (write.op != WriteOp::taskDeleteHold || !write.match)
        return std::nullopt;
    if (!write.match->count(QStringLiteral("id")) || !write.match->count(QStringLiteral("user_id")))
        return std::nullopt;
    PendingWrite d = write;
    d.op = WriteOp::remove;
    d.payload.reset();
    d.onConflict.reset();
    return d;
}

std::optional<QUuid> writeUserID(const PendingWrite &write)
{
    if (write.match)
        if (const auto it = write.match->find(QStringLiteral("user_id")); it != write.match->end())
            return wire::parseUuid(it->second);
    if (write.payload && write.payload->is_object())
        if (const auto it = write.payload->find("user_id"); it != write.payload->end() && it->is_string())
            return jsonUuid(*it);
    return std::nullopt;
}

std::optional<QUuid> targetTaskID(const PendingWrite &write, const QUuid &owner)
{
    if (write.table != kTasks)
        return std::nullopt;
    const auto record = write.recordID();
    if (!record)
        return std::nullopt;
    const auto user = writeUserID(write);
    if (user && *user != owner)
        return std::nullopt;
    return record;
}

} // namespace HeldTaskDeletion

} // namespace pacted
