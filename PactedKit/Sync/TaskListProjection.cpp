#include "PactedKit/Sync/TaskListProjection.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/TaskWriteProjection.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <map>

namespace pacted::TaskListProjection {

namespace {

const QString kTasks = QStringLiteral("tasks");

std::optional<nlohmann::json> encodeTask(const TaskItem &task)
{
    auto json = task.toJson();
    if (!json.is_object())
        return std::nullopt;
    return json;
}

std::optional<QUuid> jsonUuid(const nlohmann::json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return wire::parseUuid(wire::fromUtf8(value.get_ref<const std::string &>()));
}

std::optional<QUuid> rowIDOf(const PendingWrite &write)
{
    if (write.match)
        if (const auto it = write.match->find(QStringLiteral("id")); it != write.match->end())
            if (auto id = wire::parseUuid(it->second))
                return id;
    if (write.payload && write.payload->is_object())
        if (const auto it = write.payload->find("id"); it != write.payload->end())
            return jsonUuid(*it);
    return std::nullopt;
}

struct Entry
{
    PendingWrite write;
    bool fallbackAllowed = true;
    bool fromQueue = true;
};

} // namespace

bool keepsField(const QString &field, const std::set<QString> &superseded)
{
    return field == QLatin1String("id") || field == QLatin1String("user_id") || !superseded.count(field);
}

nlohmann::json strippingSupersededFields(const nlohmann::json &payload, const std::set<QString> &superseded)
{
    nlohmann::json out = nlohmann::json::object();
    if (!payload.is_object())
        return out;
    for (auto it = payload.begin(); it != payload.end(); ++it)
        if (keepsField(wire::fromUtf8(it.key()), superseded))
            out[it.key()] = it.value();
    return out;
}

std::optional<PendingWrite> replayWrite(const RejectedWrite &rejected)
{
    if (rejected.supersededOperation.value_or(false))
        return std::nullopt;
    PendingWrite write = rejected.write;
    if (!rejected.supersededFields)
        return write;
    if (!write.payload)
        return write.op == WriteOp::remove ? std::optional(write) : std::nullopt;
    write.payload = strippingSupersededFields(*write.payload, *rejected.supersededFields);
    if (write.op == WriteOp::remove)
        return write;
    for (auto it = write.payload->begin(); it != write.payload->end(); ++it)
        if (it.key() != "id" && it.key() != "user_id")
            return write;
    return std::nullopt;
}

std::vector<TaskItem> project(const QUuid &owner, const std::vector<TaskItem> &rows,
                              const std::vector<TaskItem> &fallbackTasks, const std::vector<PendingWrite> &pending,
                              const std::vector<RejectedWrite> &rejected)
{
    QSet<QUuid> foreign;
    std::map<QUuid, TaskItem> fallbackByID;
    std::vector<QUuid> order;
    QSet<QUuid> ordered;
    std::map<QUuid, nlohmann::json> objects;
    std::map<QUuid, std::optional<TaskItem>> base;
    QSet<QUuid> deleted;
    const auto remember = [&](const QUuid &id) {
        if (!ordered.contains(id)) {
            ordered.insert(id);
            order.push_back(id);
        }
    };

    for (const auto &task : fallbackTasks) {
        if (task.userId != owner)
            foreign.insert(task.id);
        else
            fallbackByID[task.id] = task;
    }
    for (const auto &task : rows) {
        if (task.userId != owner) {
            foreign.insert(task.id);
            continue;
        }
        remember(task.id);
        if (auto json = encodeTask(task))
            objects[task.id] = std::move(*json);
        else
            objects.erase(task.id);
        base[task.id] = task;
    }

    std::vector<Entry> work;
    for (const auto &r : rejected)
        if (auto write = replayWrite(r))
            work.push_back({std::move(*write), !r.supersededFields || r.supersededFields->empty(), false});
    for (const auto &w : pending)
        work.push_back({w, true, true});

    const QString ownerText = wire::uuidText(owner);
    for (const auto &entry : work) {
        const PendingWrite &write = entry.write;
        if (write.table != kTasks)
            continue;
        const auto rowID = rowIDOf(write);
        if (!rowID || !writeTargetsTaskRecord(write, *rowID, owner) || foreign.contains(*rowID))
            continue;
        switch (write.op) {
        case WriteOp::insert:
        case WriteOp::update:
        case WriteOp::upsert: {
            if (!write.payload || !write.payload->is_object())
                break;
            const bool queuedInsert = write.op == WriteOp::insert && entry.fromQueue;
            if (queuedInsert) {
                objects.erase(*rowID);
                base.erase(*rowID);
            }
            if (write.op == WriteOp::update && deleted.contains(*rowID))
                break;
            std::optional<TaskItem> fallback;
            if (!deleted.contains(*rowID) && entry.fallbackAllowed && !queuedInsert)
                if (const auto it = fallbackByID.find(*rowID); it != fallbackByID.end())
                    fallback = it->second;
            nlohmann::json object = nlohmann::json::object();
            if (const auto it = objects.find(*rowID); it != objects.end())
                object = it->second;
            else if (fallback)
                object = encodeTask(*fallback).value_or(nlohmann::json::object());
            if (!base.count(*rowID))
                base[*rowID] = fallback;
            for (auto it = write.payload->begin(); it != write.payload->end(); ++it)
                object[it.key()] = it.value();
            object["id"] = wire::toUtf8(wire::uuidText(*rowID));
            object["user_id"] = wire::toUtf8(ownerText);
            remember(*rowID);
            objects[*rowID] = std::move(object);
            deleted.remove(*rowID);
            break;
        }
        case WriteOp::taskDeleteHold:
            if (!HeldTaskDeletion::isHoldWrite(write, owner))
                break;
            [[fallthrough]];
        case WriteOp::remove:
            objects.erase(*rowID);
            base.erase(*rowID);
            deleted.insert(*rowID);
            break;
        default:
            break;
        }
    }

    for (const auto &write : pending) {
        if (!HeldTaskDeletion::isHoldWrite(write, owner))
            continue;
        const auto id = write.recordID();
        if (!id || foreign.contains(*id))
            continue;
        objects.erase(*id);
        base.erase(*id);
    }

    std::vector<TaskItem> result;
    result.reserve(order.size());
    for (const auto &id : order) {
        const auto object = objects.find(id);
        if (object == objects.end())
            continue;
        if (auto task = TaskItem::fromJson(object->second)) {
            result.push_back(std::move(*task));
        } else if (const auto b = base.find(id); b != base.end() && b->second) {
            result.push_back(*b->second);
        }
    }
    return result;
}

QCoro::Task<std::vector<TaskItem>> projectInBackground(QUuid owner, std::vector<TaskItem> rows,
                                                       std::vector<TaskItem> fallbackTasks,
                                                       std::vector<PendingWrite> pending,
                                                       std::vector<RejectedWrite> rejected)
{
    auto future = QtConcurrent::run([owner, rows = std::move(rows), fallbackTasks = std::move(fallbackTasks),
                                     pending = std::move(pending), rejected = std::move(rejected)]() {
        return project(owner, rows, fallbackTasks, pending, rejected);
    });
    co_return co_await future;
}

} // namespace pacted::TaskListProjection
