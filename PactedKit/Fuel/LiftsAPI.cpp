#include "PactedKit/Fuel/LiftsAPI.h"

namespace pacted {

namespace {
template <class T>
Decoded<std::optional<T>> optionalField(const nlohmann::json &json, const char *key)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return std::optional<T>();
    auto value = Codec<T>::decode(*found);
    if (!value)
        return tl::unexpected(value.error().prefixed(QString::fromLatin1(key)));
    return std::optional<T>(*value);
}

template <class T>
Decoded<T> requiredField(const nlohmann::json &json, const char *key)
{
    const auto found = json.find(key);
    if (found == json.end())
        return decodingFailure(QStringLiteral("missing"), QString::fromLatin1(key));
    auto value = Codec<T>::decode(*found);
    if (!value)
        return tl::unexpected(value.error().prefixed(QString::fromLatin1(key)));
    return value;
}

#define PACTED_TAKE(out, expr)                                                                                         \
    do {                                                                                                               \
        auto taken_ = (expr);                                                                                          \
        if (!taken_)                                                                                                   \
            return tl::unexpected(taken_.error());                                                                     \
        out = std::move(*taken_);                                                                                      \
    } while (false)
} // namespace

Decoded<LiftGoalProgress> LiftGoalProgress::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    LiftGoalProgress progress;
    PACTED_TAKE(progress.goalId, requiredField<QUuid>(json, "goal_id"));
    PACTED_TAKE(progress.bestE1rm, optionalField<double>(json, "best_e1rm"));
    PACTED_TAKE(progress.baselineValue, optionalField<double>(json, "baseline_value"));
    PACTED_TAKE(progress.targetValue, optionalField<double>(json, "target_value"));
    PACTED_TAKE(progress.goalProgress, optionalField<double>(json, "goal_progress"));
    return progress;
}

Decoded<LiftLogResponse> LiftLogResponse::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    LiftLogResponse response;
    PACTED_TAKE(response.ok, requiredField<bool>(json, "ok"));
    if (!json.contains("lift"))
        return decodingFailure(QStringLiteral("missing"), QStringLiteral("lift"));
    PACTED_TAKE(response.lift, Lift::fromJson(json["lift"]));
    if (json.contains("goal") && !json["goal"].is_null()) {
        LiftGoalProgress goal;
        PACTED_TAKE(goal, LiftGoalProgress::fromJson(json["goal"]));
        response.goal = goal;
    }
    PACTED_TAKE(response.isPr, requiredField<bool>(json, "is_pr"));
    return response;
}

Decoded<LiftTargetResponse> LiftTargetResponse::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    LiftTargetResponse response;
    PACTED_TAKE(response.ok, requiredField<bool>(json, "ok"));
    if (json.contains("goal") && !json["goal"].is_null()) {
        LiftGoalProgress goal;
        PACTED_TAKE(goal, LiftGoalProgress::fromJson(json["goal"]));
        response.goal = goal;
    }
    return response;
}

#undef PACTED_TAKE

namespace LiftsAPI {

nlohmann::ordered_json logBody(const QString &exercise, double weightKg, qint64 reps, const std::optional<QUuid> &goalId)
{
    nlohmann::ordered_json body;
    body["exercise"] = exercise.toStdString();
    body["weight_kg"] = nlohmann::ordered_json(wire::encodeDouble(weightKg));
    body["reps"] = reps;
    if (goalId)
        body["goal_id"] = wire::uuidText(*goalId).toStdString();
    return body;
}

nlohmann::ordered_json targetBody(const QUuid &goalId, double target)
{
    nlohmann::ordered_json body;
    body["goal_id"] = wire::uuidText(goalId).toStdString();
    body["target_value"] = nlohmann::ordered_json(wire::encodeDouble(target));
    return body;
}

QCoro::Task<APIResult<QByteArray>> send(QString route, QByteArray method, nlohmann::ordered_json body)
{
    auto request = co_await CaptureAPI::request(route);
    if (!request)
        co_return tl::unexpected(request.error());
    request->method = method;
    request->timeoutSeconds = 60;
    request->body = QByteArray::fromStdString(body.dump());
    auto answer = co_await PactedURLSession::shared().data(*request);
    if (!answer)
        co_return tl::unexpected(ServiceFailure(answer.error()));
    const int status = answer->response.status;
    if (status <= 0)
        co_return tl::unexpected(ServiceFailure(CaptureAPIError::badStatus(-1)));
    if (status == 401)
        co_return tl::unexpected(ServiceFailure(CaptureAPIError::unauthorized()));
    if (status < 200 || status > 299)
        co_return tl::unexpected(ServiceFailure(CaptureAPIError::badStatus(status)));
    co_return answer->body;
}

QCoro::Task<APIResult<LiftLogResponse>> logLift(QString exercise, double weightKg, qint64 reps, std::optional<QUuid> goalId)
{
    auto body = logBody(exercise, weightKg, reps, goalId);
    const QByteArray method("POST");
    auto data = co_await send(path, method, std::move(body));
    if (!data)
        co_return tl::unexpected(data.error());
    const auto json = nlohmann::json::parse(data->toStdString(), nullptr, false);
    auto decoded = LiftLogResponse::fromJson(json);
    if (json.is_discarded() || !decoded)
        co_return tl::unexpected(ServiceFailure(CaptureAPIError::decoding()));
    co_return *decoded;
}

QCoro::Task<APIResult<std::optional<LiftGoalProgress>>> setTarget(QUuid goalId, double target)
{
    auto body = targetBody(goalId, target);
    const QByteArray method("PATCH");
    auto data = co_await send(path, method, std::move(body));
    if (!data)
        co_return tl::unexpected(data.error());
    const auto json = nlohmann::json::parse(data->toStdString(), nullptr, false);
    const auto decoded = LiftTargetResponse::fromJson(json);
    if (json.is_discarded() || !decoded)
        co_return std::optional<LiftGoalProgress>();
    co_return decoded->goal;
}

} // namespace LiftsAPI

} // namespace pacted
