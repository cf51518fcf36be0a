#include "PactedKit/Sync/RowWriteTransport.h"

#include "PactedKit/Session/PactedURLSession.h"
#include "PactedKit/Sync/LiveRowRequests.h"
#include "PactedKit/Sync/WritePipelineRules.h"

#include <set>
#include <utility>

namespace pacted {

namespace {

const QString kTasks = QStringLiteral("tasks");

// The task and field of a person intent, as its match names them; an absent text is a
// value of its own.
using IntentField = std::pair<std::optional<QString>, std::optional<QString>>;

IntentField intentFieldOf(const PendingWrite &write)
{
    IntentField field;
    if (write.match) {
        if (const auto it = write.match->find(QStringLiteral("id")); it != write.match->end())
            field.first = it->second;
        if (const auto it = write.match->find(QStringLiteral("field")); it != write.match->end())
            field.second = it->second;
    }
    return field;
}

void addAll(QSet<QUuid> &into, const std::vector<QUuid> &ids)
{
    for (const auto &id : ids)
        into.insert(id);
}

bool intersects(const QSet<QString> &keys, const QSet<QString> &blocked)
{
    for (const auto &key : keys)
        if (blocked.contains(key))
            return true;
    return false;
}

QString logValues(const PlannedOp &op, const QString &code)
{
    return QStringLiteral("table=%1 op=%2 rows=%3 · %4")
        .arg(op.write.table, writeOpRawValue(op.write.op))
        .arg(qint64(op.covers.size()))
        .arg(code);
}

// Runs one table's group and folds its result into the outcome as soon as it finishes,
// so results land in the order the groups finish.
QCoro::Task<void> runAndFold(RowWriteTransport *transport, QString table, std::vector<PlannedOp> operations,
                             QSet<QUuid> held, WriteTransport::Outcome *outcome, bool *tasksFailed)
{
    auto result = co_await transport->sendGroup(std::move(table), std::move(operations), std::move(held));
    if (RowWriteTransport::fold(*outcome, std::move(result)))
        *tasksFailed = true;
}

} // namespace

RowWriteTransport::RowWriteTransport(WriteSend send, Clock &clock)
    : m_send(send ? std::move(send) : WriteSend(&liveSend))
    , m_clock(clock)
{
}

QCoro::Task<bool> RowWriteTransport::sendGroups(WritePlan groups, Outcome *outcome, QSet<QUuid> heldWriteIDs)
{
    bool tasksFailed = false;
    std::vector<QCoro::Task<void>> running;
    running.reserve(groups.size());
    // Every group starts at once; each runs its operations one after another.
    for (auto &[table, operations] : groups)
        running.push_back(runAndFold(this, table, operations, heldWriteIDs, outcome, &tasksFailed));
    for (auto &task : running)
        co_await std::move(task);
    co_return tasksFailed;
}

bool RowWriteTransport::fold(Outcome &outcome, GroupResult result)
{
    outcome.completed.unite(result.done);
    outcome.paused.unite(result.paused);
    outcome.conflicted.unite(result.conflicted);
    outcome.foreignKeyWaiting.unite(result.foreignKeyWaiting);
    outcome.foreignKeyRefused.insert(outcome.foreignKeyRefused.end(), result.foreignKeyRefused.begin(),
                                     result.foreignKeyRefused.end());
    WritePipelineRules::mergeDropped(outcome.dropped, result.dropped); // the first reason wins
    if (!result.conflicted.isEmpty())
        outcome.conflictTables.insert(result.table);
    if (result.requiresAuthRefresh)
        outcome.requiresAuthRefresh = true;
    bool tasksFailed = false;
    if (result.failed) {
        outcome.failed = true;
        outcome.failedTables.insert(result.table);
        if (result.schemaDeferred)
            outcome.schemaDeferredTables.insert(result.table);
        tasksFailed = result.table == kTasks;
    }
    if (result.permanentPacted)
        outcome.permanentFailures.push_back(*result.permanentPacted);
    return tasksFailed;
}

QCoro::Task<RowWriteTransport::GroupResult> RowWriteTransport::sendGroup(QString table,
                                                                         std::vector<PlannedOp> operations,
                                                                         QSet<QUuid> held)
{
    GroupResult result;
    result.table = table;
    QSet<QString> blockedKeys;
    std::set<IntentField> failedIntents;
    bool halted = false;

    for (const auto &op : operations) {
        const PendingWrite &write = op.write;
        if (write.op == WriteOp::taskDeleteHold)
            continue;
        if (write.op == WriteOp::taskPersonIntent && failedIntents.count(intentFieldOf(write))) {
            addAll(result.paused, op.covers);
            continue;
        }
        const auto keys = targetRowIDs(op);
        bool mayAttempt = !halted && (blockedKeys.isEmpty() || (keys && !intersects(*keys, blockedKeys)));
        for (const auto &id : op.covers)
            if (held.contains(id))
                mayAttempt = false;
        if (!mayAttempt) {
            addAll(result.foreignKeyWaiting, op.covers);
            if (keys)
                blockedKeys.unite(*keys);
            else
                halted = true;
            continue;
        }

        KitPerf::markBegin(QStringLiteral("queue.flush.op"));
        const WriteSendResult sent = co_await m_send(op);
        KitPerf::markEnd(QStringLiteral("queue.flush.op"));
        if (sent) {
            addAll(result.done, op.covers);
            continue;
        }

        const WriteSendError &error = sent.error();
        if (isSendError<IntentFlagDisabled>(error)) {
            addAll(result.paused, op.covers);
            failedIntents.insert(intentFieldOf(write));
            continue;
        }
        if (isSendError<ConditionalWriteConflictError>(error)) {
            addAll(result.conflicted, op.covers);
            continue;
        }
        const QString code = failureCode(error);
        if (isForeignKeyRefusal(error, write)) {
            writeQueueLog().info(QStringLiteral("Waiting on parent · ") + logValues(op, code));
            result.foreignKeyRefused.push_back({op.covers, table, writeOpRawValue(write.op), code});
            if (keys)
                blockedKeys.unite(*keys);
            else
                halted = true;
            continue;
        }
        if (isDroppable(error, write)) {
            writeQueueLog().error(QStringLiteral("DROPPED un-syncable write · ") + logValues(op, code));
            for (const auto &id : op.covers)
                result.dropped[id] = code;
            continue;
        }
        writeQueueLog().info(QStringLiteral("Retry later · table=%1 op=%2 · %3")
                                 .arg(table, writeOpRawValue(write.op), code));
        result.failed = true;
        result.requiresAuthRefresh = requiresAuthRefresh(error);
        const PermanentPactedFailure permanent{write.id, table, writeOpRawValue(write.op), code};
        if (isSchemaMismatch(error)) {
            result.schemaDeferred = true;
            if (write.queuedAt && write.queuedAt->secsTo(m_clock.now()) >= 86400)
                result.permanentPacted = permanent;
        } else if (isUnsyncable(error)) {
            result.permanentPacted = permanent;
        }
        co_return result;
    }
    co_return result;
}

// ---------------------------------------------------------------- classification

QString RowWriteTransport::failureCode(const WriteSendError &error)
{
    if (const auto *backend = backendErrorOf(error))
        return writeErrorSummary(*backend);
    const QString prefix = QStringLiteral("Error · type=pacted::");
    return std::visit(
        [&prefix](const auto &e) -> QString {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ConditionalWriteConflictError>)
                return prefix + QStringLiteral("ConditionalWriteConflictError");
            else if constexpr (std::is_same_v<E, TestProcessLiveWriteBlockedError>)
                return prefix + QStringLiteral("TestProcessLiveWriteBlockedError");
            else if constexpr (std::is_same_v<E, HeldTaskDeletionMustNotTransportError>)
                return prefix + QStringLiteral("HeldTaskDeletionMustNotTransportError");
            else if constexpr (std::is_same_v<E, NoteHierarchyCapabilityPendingError>)
                return prefix + QStringLiteral("NoteHierarchyCapabilityPendingError");
            else if constexpr (std::is_same_v<E, IntentFlagDisabled>)
                return prefix + QStringLiteral("TaskPersonIntentRepository::IntentFlagDisabled");
            else if constexpr (std::is_same_v<E, InvalidIntentWrite>)
                return prefix + QStringLiteral("TaskPersonIntentRepository::InvalidIntentWrite");
            else
                return prefix + QStringLiteral("backend::BackendError");
        },
        error);
}

bool RowWriteTransport::isForeignKeyRefusal(const WriteSendError &error, const PendingWrite &write)
{
    const auto *backend = backendErrorOf(error);
    return backend && pacted::isForeignKeyRefusal(*backend, write);
}

bool RowWriteTransport::isUnsyncable(const WriteSendError &error)
{
    const auto *backend = backendErrorOf(error);
    if (!backend || backend->httpStatus() >= 500)
        return false;
    return isPermanentRefusal(*backend);
}

bool RowWriteTransport::isDroppable(const WriteSendError &error, const PendingWrite &write)
{
    if (write.op == WriteOp::dailyNoteUpsert || write.op == WriteOp::taskDeleteHold)
        return false;
    return isUnsyncable(error);
}

bool RowWriteTransport::requiresAuthRefresh(const WriteSendError &error)
{
    const auto *backend = backendErrorOf(error);
    return backend && isAuthRefusal(*backend);
}

bool RowWriteTransport::isSchemaMismatch(const WriteSendError &error)
{
    const auto *backend = backendErrorOf(error);
    return backend && isSchemaRefusal(*backend);
}

} // namespace pacted
