// "/api/lifts": a logged lift is stored with its one-rep-max estimate and whether it beats
// the person's best for that exercise, and a lift goal's target is changed; both answer
// the goal's progress when a goal of the person is named.

#include "LocalService/ApiRoutes.h"
#include "LocalService/Rest.h"
#include "LocalService/ServiceRoutes.h"

#include <cmath>

namespace pacted::localservice {

namespace {

std::string lowered(const nlohmann::json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).toLower().toStdString() : std::string();
}

// Brzycki below 37 repetitions, Epley from 37 on, the load itself for one repetition.
double estimate(double kg, int64_t reps)
{
    if (reps < 2)
        return kg;
    if (reps < 37)
        return std::round(kg * 36.0 / (37.0 - double(reps)) * 10) / 10;
    return std::round(kg * (1 + double(reps) / 30.0) * 10) / 10;
}

HttpResponse restFailure(const HttpResponse &error) { return error; }

// The goal's progress from the person's best estimate for the goal's lifts.
std::optional<nlohmann::json> goalProgress(RestService &rest, const Caller &caller, const std::string &goalID)
{
    auto goals = rest.findRows(caller, "goals", {{"id", goalID}});
    if (!goals || goals->empty())
        return std::nullopt;
    const auto &goal = (*goals)[0];
    auto lifts = rest.findRows(caller, "lifts", {{"goal_id", goalID}});
    std::optional<double> best;
    if (lifts)
        for (const auto &lift : *lifts)
            if (lift["e1rm"].is_number())
                best = std::max(best.value_or(0.0), lift["e1rm"].get<double>());
    nlohmann::json progress = {{"goal_id", goal["id"]},
                               {"baseline_value", goal.value("baseline_value", nlohmann::json(nullptr))},
                               {"target_value", goal.value("target_value", nlohmann::json(nullptr))},
                               {"best_e1rm", best ? nlohmann::json(*best) : nlohmann::json(nullptr)},
                               {"goal_progress", nullptr}};
    const auto &base = progress["baseline_value"];
    const auto &target = progress["target_value"];
    if (best && base.is_number() && target.is_number() && target.get<double>() != base.get<double>()) {
        const double share = (*best - base.get<double>()) / (target.get<double>() - base.get<double>());
        progress["goal_progress"] = std::clamp(share, 0.0, 1.0);
    }
    return progress;
}

} // namespace

void registerLiftRoutes(ApiRoutes &routes, ServiceParts parts)
{
    RestService &rest = parts.rest;
    routes.add(
        "POST", QStringLiteral("/api/lifts"),
        [&rest](const ApiCall &call) {
            const auto &b = call.body;
            if (!b.is_object() || !b["exercise"].is_string() || !b["weight_kg"].is_number() || !b["reps"].is_number_integer()
                || b["weight_kg"].get<double>() <= 0 || b["reps"].get<int64_t>() < 1
                || QString::fromStdString(b["exercise"].get<std::string>()).trimmed().isEmpty())
                return apiError(400, QStringLiteral("exercise, weight_kg and reps are required"));
            const auto exercise = QString::fromStdString(b["exercise"].get<std::string>()).trimmed().toStdString();
            const double kg = b["weight_kg"].get<double>();
            const int64_t reps = b["reps"].get<int64_t>();
            const double e1rm = estimate(kg, reps);
            auto earlier = rest.findRows(call.caller, "lifts", {{"exercise", exercise}});
            if (!earlier)
                return restFailure(earlier.error());
            bool isPr = true;
            for (const auto &lift : *earlier)
                if (lift["e1rm"].is_number() && lift["e1rm"].get<double>() >= e1rm)
                    isPr = false;
            nlohmann::json row = {{"user_id", call.caller.userId}, {"exercise", exercise}, {"weight_kg", kg},
                                  {"reps", reps},                   {"e1rm", e1rm},       {"is_pr", isPr}};
            const auto goalID = lowered(b.value("goal_id", nlohmann::json(nullptr)));
            if (!goalID.empty()) {
                auto goal = rest.findRows(call.caller, "goals", {{"id", goalID}});
                if (!goal || goal->empty())
                    return apiError(404, QStringLiteral("goal not found"));
                row["goal_id"] = goalID;
            }
            std::vector<RowChange> changes;
            auto stored = rest.insertRows(call.caller, "lifts", nlohmann::json::array({row}), {}, changes);
            if (!stored)
                return restFailure(stored.error());
            rest.publish(changes);
            nlohmann::json answer = {{"ok", true}, {"lift", (*stored)[0]}, {"is_pr", isPr}};
            if (!goalID.empty())
                if (auto progress = goalProgress(rest, call.caller, goalID))
                    answer["goal"] = *progress;
            return HttpResponse::json(201, answer);
        },
        true);
    routes.add(
        "PATCH", QStringLiteral("/api/lifts"),
        [&rest](const ApiCall &call) {
            const auto &b = call.body;
            if (!b.is_object() || !b["goal_id"].is_string() || !b["target_value"].is_number()
                || !std::isfinite(b["target_value"].get<double>()) || b["target_value"].get<double>() <= 0)
                return apiError(400, QStringLiteral("goal_id and a positive target_value are required"));
            const auto goalID = lowered(b["goal_id"]);
            std::vector<RowChange> changes;
            auto updated = rest.updateRows(call.caller, "goals", {{"target_value", b["target_value"]}}, "\"id\" = ?1",
                                           {SqlValue(goalID)}, changes);
            if (!updated)
                return restFailure(updated.error());
            if (updated->empty())
                return apiError(404, QStringLiteral("goal not found"));
            rest.publish(changes);
            nlohmann::json answer = {{"ok", true}};
            if (auto progress = goalProgress(rest, call.caller, goalID))
                answer["goal"] = *progress;
            return HttpResponse::json(200, answer);
        },
        true);
}

} // namespace pacted::localservice
