#include "PactedKit/Sync/TaskPersonIntentRepository.h"

#include "PactedKit/Config/FeatureFlag.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Sync/TimedRequest.h"
#include "PactedKit/WriteQueue/WriteQueue.h"

namespace pacted {

namespace {

nlohmann::json uuidOrNull(const std::optional<QUuid> &id)
{
    return id ? nlohmann::json(wire::toUtf8(wire::uuidText(*id))) : nlohmann::json(nullptr);
}

PendingWrite intentWrite(const QUuid &taskID, const QString &field, nlohmann::json payload)
{
    return PendingWrite::make(QUuid::createUuid(), TaskPersonIntentRepository::table, WriteOp::taskPersonIntent,
                              WriteMatch{{QStringLiteral("id"), wire::uuidText(taskID)},
                                         {QStringLiteral("field"), field}},
                              std::nullopt, std::nullopt, std::move(payload), QDateTime::currentDateTimeUtc());
}

} // namespace

nlohmann::json TaskEstimatePersonArguments::toJson() const
{
    return {{"p_task_id", wire::toUtf8(wire::uuidText(taskID))},
            {"p_est_minutes", estMinutes ? nlohmann::json(*estMinutes) : nlohmann::json(nullptr)},
            {"p_require_current", requireCurrent}};
}

nlohmann::json TaskGoalPersonArguments::toJson() const
{
    return {{"p_task_id", wire::toUtf8(wire::uuidText(taskID))},
            {"p_goal_id", uuidOrNull(goalID)},
            {"p_require_current", requireCurrent}};
}

namespace TaskPersonIntentRepository {

PendingWrite estimateWrite(const QUuid &taskID, std::optional<qint64> minutes)
{
    return intentWrite(taskID, QStringLiteral("estimate"), TaskEstimatePersonArguments{taskID, minutes, true}.toJson());
}

PendingWrite goalWrite(const QUuid &taskID, std::optional<QUuid> goalID)
{
    return intentWrite(taskID, QStringLiteral("goal"), TaskGoalPersonArguments{taskID, goalID, true}.toJson());
}

void enqueueEstimate(const QUuid &taskID, std::optional<qint64> minutes, WriteQueue &queue, bool enabled)
{
    if (enabled)
        queue.enqueue(estimateWrite(taskID, minutes));
}

void enqueueGoalLink(const QUuid &taskID, std::optional<QUuid> goalID, WriteQueue &queue, bool enabled)
{
    if (enabled)
        queue.enqueue(goalWrite(taskID, goalID));
}

QCoro::Task<tl::expected<bool, WriteSendError>> send(PendingWrite write)
{
    using R = tl::expected<bool, WriteSendError>;
    if (write.table != table || write.op != WriteOp::taskPersonIntent || !write.match)
        co_return R(sendFailure(InvalidIntentWrite{}));
    const auto field = write.match->find(QStringLiteral("field"));
    if (field == write.match->end()
        || (field->second != QLatin1String("estimate") && field->second != QLatin1String("goal")))
        co_return R(sendFailure(InvalidIntentWrite{}));
    if (!write.payload || !write.payload->is_object() || write.payload->empty())
        co_return R(sendFailure(InvalidIntentWrite{}));
    const auto require = write.payload->find("p_require_current");
    if (require == write.payload->end() || !require->is_boolean() || !require->get<bool>())
        co_return R(sendFailure(InvalidIntentWrite{}));

    const bool estimate = field->second == QLatin1String("estimate");
    if (!isEffectivelyEnabled(estimate ? FeatureFlag::dayCurationV1 : FeatureFlag::top3GoalProgressV1))
        co_return R(sendFailure(IntentFlagDisabled{}));

    const QString function = estimate ? estimateFunction : goalFunction;
    TimedRequest timer(QStringLiteral("POST"), QStringLiteral("/rest/v1/rpc/") + function);
    auto answer = co_await Supa::client().rpc(function, *write.payload).executeJson();
    if (!answer)
        co_return R(sendFailure(timer.failed(answer.error())));
    if (!answer->is_boolean())
        co_return R(sendFailure(timer.failed(backend::DecodingError{QStringLiteral("expected a boolean answer")})));
    co_return R(answer->get<bool>());
}

} // namespace TaskPersonIntentRepository

} // namespace pacted
