#pragma once

// Person intents: a person's own change of a task's estimate or goal link, queued as a
// write and sent to the service's procedure for that field while its feature flag is on.

#include "PactedKit/Sync/WriteSendError.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QCoro/QCoroTask>

#include <QtCore/QUuid>

#include <optional>

namespace pacted {

class WriteQueue;

struct TaskEstimatePersonArguments
{
    QUuid taskID;
    std::optional<qint64> estMinutes;
    bool requireCurrent = true;
    nlohmann::json toJson() const;
};

struct TaskGoalPersonArguments
{
    QUuid taskID;
    std::optional<QUuid> goalID;
    bool requireCurrent = true;
    nlohmann::json toJson() const;
};

namespace TaskPersonIntentRepository {

inline const QString table = QStringLiteral("task_person_intent");
inline const QString estimateFunction = QStringLiteral("set_task_estimate_by_person_v1");
inline const QString goalFunction = QStringLiteral("set_task_goal_link_by_person_v1");

PendingWrite estimateWrite(const QUuid &taskID, std::optional<qint64> minutes);
PendingWrite goalWrite(const QUuid &taskID, std::optional<QUuid> goalID);
void enqueueEstimate(const QUuid &taskID, std::optional<qint64> minutes, WriteQueue &queue, bool enabled);
void enqueueGoalLink(const QUuid &taskID, std::optional<QUuid> goalID, WriteQueue &queue, bool enabled);

// Checks the intent, refuses it while its field's flag is off, and calls the field's
// procedure; gives the procedure's boolean answer.
QCoro::Task<tl::expected<bool, WriteSendError>> send(PendingWrite write);

} // namespace TaskPersonIntentRepository

} // namespace pacted
