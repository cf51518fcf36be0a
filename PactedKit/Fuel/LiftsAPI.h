#pragma once

// The service's lift route: log one lift (optionally for a lift goal) and set a lift
// goal's target weight. Each call goes to "/api/lifts" with the signed-in account's
// bearer token; nothing is retried or written to the API error log.

#include "PactedKit/Records/Lift.h"
#include "PactedKit/ServiceAPI/CaptureAPI.h"

namespace pacted {

struct LiftGoalProgress
{
    QUuid goalId;
    std::optional<double> bestE1rm;
    std::optional<double> baselineValue;
    std::optional<double> targetValue;
    std::optional<double> goalProgress;

    static Decoded<LiftGoalProgress> fromJson(const nlohmann::json &json);
    bool operator==(const LiftGoalProgress &) const = default;
};

struct LiftLogResponse
{
    bool ok = false;
    Lift lift;
    bool isPr = false;
    std::optional<LiftGoalProgress> goal;

    static Decoded<LiftLogResponse> fromJson(const nlohmann::json &json);
    bool operator==(const LiftLogResponse &) const = default;
};

struct LiftTargetResponse
{
    bool ok = false;
    std::optional<LiftGoalProgress> goal;

    static Decoded<LiftTargetResponse> fromJson(const nlohmann::json &json);
};

namespace LiftsAPI {
inline const QString path = QStringLiteral("/api/lifts");
// The log body: "exercise", "weight_kg", "reps", and "goal_id" only with a goal.
nlohmann::ordered_json logBody(const QString &exercise, double weightKg, qint64 reps, const std::optional<QUuid> &goalId);
nlohmann::ordered_json targetBody(const QUuid &goalId, double target);
// The answer's data, or the failure: no base URL, no sign-in, transport, 401, other status.
QCoro::Task<APIResult<QByteArray>> send(QString path, QByteArray method, nlohmann::ordered_json body);
QCoro::Task<APIResult<LiftLogResponse>> logLift(QString exercise, double weightKg, qint64 reps, std::optional<QUuid> goalId);
// An answer that does not decode gives no goal rather than a failure.
QCoro::Task<APIResult<std::optional<LiftGoalProgress>>> setTarget(QUuid goalId, double target);
} // namespace LiftsAPI

} // namespace pacted
