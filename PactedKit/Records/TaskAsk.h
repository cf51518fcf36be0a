#pragma once

#include "PactedKit/Support/Json.h"

namespace pacted {

enum class TaskAskActorKind { agent, connection };
enum class AskPlacement { backlog, quickWin, today };
enum class AskState { open, answered, sentBack, withdrawn };
enum class SendBackReason { notNow, notClear };
enum class AskWithdrawnReason { askerWithdrew, askerCompleted };

template <>
struct WireNames<TaskAskActorKind>
{
    static constexpr std::pair<TaskAskActorKind, const char *> names[] = {
        {TaskAskActorKind::agent, "agent"}, {TaskAskActorKind::connection, "connection"}};
};
template <>
struct WireNames<AskPlacement>
{
    static constexpr std::pair<AskPlacement, const char *> names[] = {
        {AskPlacement::backlog, "backlog"},
        {AskPlacement::quickWin, "quick_win"},
        {AskPlacement::today, "today"}};
};
template <>
struct WireNames<AskState>
{
    static constexpr std::pair<AskState, const char *> names[] = {
        {AskState::open, "open"},
        {AskState::answered, "answered"},
        {AskState::sentBack, "sent_back"},
        {AskState::withdrawn, "withdrawn"}};
};
template <>
struct WireNames<SendBackReason>
{
    static constexpr std::pair<SendBackReason, const char *> names[] = {
        {SendBackReason::notNow, "not_now"}, {SendBackReason::notClear, "not_clear"}};
};
template <>
struct WireNames<AskWithdrawnReason>
{
    static constexpr std::pair<AskWithdrawnReason, const char *> names[] = {
        {AskWithdrawnReason::askerWithdrew, "asker_withdrew"},
        {AskWithdrawnReason::askerCompleted, "asker_completed"}};
};

// One row of the service's "task_asks" table: what an agent or connection
// asks of the person about one task. Time texts are held as received.
struct TaskAsk
{
    static inline const QString currentSchema = QStringLiteral("pacted.ask/1");

    QUuid id;
    QUuid ownerUserId;
    std::optional<QUuid> organizationId;
    QUuid taskId;
    TaskAskActorKind askedByKind = TaskAskActorKind::agent;
    QUuid askedById;
    QString askedByName;
    std::optional<QUuid> jobRunId;
    QString schema;
    QString ask;
    QString doneLooksLike;
    std::optional<qint64> estMinutes;
    std::optional<QString> neededBy;
    AskPlacement placementGranted = AskPlacement::backlog;
    std::vector<QUuid> resourceNoteIds;
    QStringList resourceUrls;
    AskState state = AskState::open;
    std::optional<SendBackReason> sentBackReason;
    std::optional<AskWithdrawnReason> withdrawnReason;
    qint64 reaskCount = 0;
    QString idempotencyKey;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> closedAt;

    PACTED_RECORD_CODING(TaskAsk)
};
PACTED_RECORD_HASH(TaskAsk)

} // namespace pacted
