#pragma once

// The write queue's transport to the service's tables: one flush's planned writes are
// sent table by table (one request at a time per table, the tables concurrently) and
// every refusal is sorted into the outcome the queue applies.
//
//   auto transport = std::make_shared<RowWriteTransport>();          // live requests
//   WriteQueue queue(transport);
//
// A test may hand in any send operation in place of the live row request.

#include "PactedKit/Support/Clock.h"
#include "PactedKit/Sync/WriteSendError.h"
#include "PactedKit/WriteQueue/WriteTransport.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace pacted {

// Performs one planned operation against the service; success means it was accepted.
using WriteSend = std::function<QCoro::Task<WriteSendResult>(PlannedOp)>;

class RowWriteTransport : public WriteTransport
{
public:
    // The result of one table's group within a flush.
    struct GroupResult
    {
        QString table;
        QSet<QUuid> done;
        QSet<QUuid> paused;
        std::map<QUuid, QString> dropped;
        QSet<QUuid> conflicted;
        bool failed = false;
        bool requiresAuthRefresh = false;
        std::optional<PermanentPactedFailure> permanentPacted;
        bool schemaDeferred = false;
        std::vector<ForeignKeyRefusal> foreignKeyRefused;
        QSet<QUuid> foreignKeyWaiting;
    };

    // An empty `send` uses the live row request on the shared client.
    explicit RowWriteTransport(WriteSend send = {}, Clock &clock = Clock::system());

    QCoro::Task<bool> sendGroups(WritePlan groups, Outcome *outcome, QSet<QUuid> heldWriteIDs) override;

    // One table's operations, strictly in order, one at a time.
    QCoro::Task<GroupResult> sendGroup(QString table, std::vector<PlannedOp> operations, QSet<QUuid> heldWriteIDs);

    // Folds one group's result into a flush outcome; true when a "tasks" group failed.
    static bool fold(Outcome &outcome, GroupResult result);

    // ---- classification of a refused send
    // A short text naming the kind of failure, without any of the service's free text.
    static QString failureCode(const WriteSendError &error);
    static bool isForeignKeyRefusal(const WriteSendError &error, const PendingWrite &write);
    // A client-side, non-transient refusal. An answer of 500 or above never is: the
    // service's outage answers carry codes of their own and must be retried.
    static bool isUnsyncable(const WriteSendError &error);
    static bool isDroppable(const WriteSendError &error, const PendingWrite &write);
    static bool requiresAuthRefresh(const WriteSendError &error);
    static bool isSchemaMismatch(const WriteSendError &error);

    const WriteSend &send() const { return m_send; }

private:
    WriteSend m_send;
    Clock &m_clock;
};

} // namespace pacted
