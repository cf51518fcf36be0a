#include "LocalService/Procedures.h"

#include "LocalService/Rest.h"

#include <QDate>

namespace pacted::localservice {

namespace {

RestResult refuse(const RpcCall& call, const char* name)
{
    return tl::unexpected(postgrestError(call.caller.role == Caller::Role::anon ? 401 : 403, QStringLiteral("42501"),
                                         QStringLiteral("permission denied for function %1").arg(QLatin1String(name))));
}

RestResult invalidArgument(const QString& message)
{
    return tl::unexpected(postgrestError(400, QStringLiteral("22023"), message));
}

// Upserts the person's daily note of one day: the note that already holds the day keeps
// its id; otherwise a new note takes the candidate id. Answers the note's id.
RestResult upsertDailyNoteDraft(const RpcCall& call)
{
    if (!call.caller.isUser())
        return refuse(call, "upsert_daily_note_draft");
    const auto& a = call.args;
    if (!a["p_daily_key"].is_string() || !a["p_candidate_id"].is_string())
        return invalidArgument(QStringLiteral("p_candidate_id and p_daily_key are required"));
    std::vector<RowChange> changes;
    auto existing = call.rest.findRows(call.caller, "notes", {{"daily_key", a["p_daily_key"]}});
    if (!existing)
        return existing;
    nlohmann::json patch = {{"body", a["p_body"].is_string() ? a["p_body"] : nlohmann::json("")}};
    if (!a["p_content"].is_null())
        patch["content"] = a["p_content"];
    RestResult result;
    if (!existing->empty()) {
        const std::string id = (*existing)[0]["id"].get<std::string>();
        result = call.rest.updateRows(call.caller, "notes", patch, "\"id\" = ?1", {SqlValue(id)}, changes);
    } else {
        nlohmann::json row = patch;
        row["id"] = a["p_candidate_id"];
        row["user_id"] = call.caller.userId;
        row["daily_key"] = a["p_daily_key"];
        row["source"] = "daily";
        result = call.rest.insertRows(call.caller, "notes", nlohmann::json::array({row}), {}, changes);
    }
    if (!result)
        return result;
    call.rest.publish(changes);
    return result->empty() ? nlohmann::json(nullptr) : (*result)[0]["id"];
}

// Sets one column of the person's task. Answers false when the task (or, with
// p_require_current, an open task) is not there, or when a goal to link is not the person's.
RestResult setTaskField(const RpcCall& call, const char* name, const char* argument, const char* column, bool isGoal)
{
    if (!call.caller.isUser())
        return refuse(call, name);
    const auto& a = call.args;
    if (!a["p_task_id"].is_string() || !(a[argument].is_null() || (isGoal ? a[argument].is_string() : a[argument].is_number_integer())))
        return invalidArgument(QStringLiteral("%1 needs p_task_id and %2").arg(QLatin1String(name), QLatin1String(argument)));
    auto task = call.rest.findRows(call.caller, "tasks", {{"id", a["p_task_id"]}});
    if (!task)
        return task;
    if (task->empty())
        return nlohmann::json(false);
    if (a.value("p_require_current", false) && (*task)[0].value("done", false))
        return nlohmann::json(false);
    if (isGoal && a[argument].is_string()) {
        auto goal = call.rest.findRows(call.caller, "goals", {{"id", a[argument]}});
        if (!goal)
            return goal;
        if (goal->empty())
            return nlohmann::json(false);
    }
    std::vector<RowChange> changes;
    auto updated = call.rest.updateRows(call.caller, "tasks", {{column, a[argument]}}, "\"id\" = ?1",
                                        {SqlValue((*task)[0]["id"].get<std::string>())}, changes);
    if (!updated)
        return updated;
    call.rest.publish(changes);
    return nlohmann::json(!updated->empty());
}

// One row per day with any record from p_from to p_to (at most 400 days): counts of the
// habits done, the tasks completed and the focus minutes of the day.
RestResult recordDays(const RpcCall& call)
{
    if (!call.caller.isUser())
        return refuse(call, "record_days");
    const auto& a = call.args;
    const QDate from = QDate::fromString(QString::fromStdString(a.value("p_from", std::string())), Qt::ISODate);
    const QDate to = QDate::fromString(QString::fromStdString(a.value("p_to", std::string())), Qt::ISODate);
    if (!from.isValid() || !to.isValid() || from > to || from.daysTo(to) > 400)
        return invalidArgument(QStringLiteral("record_days needs p_from and p_to as days, at most 400 apart"));
    if (!a["p_user_id"].is_string() || QString::fromStdString(a["p_user_id"].get<std::string>()).toLower().toStdString() != call.caller.userId)
        return refuse(call, "record_days");
    nlohmann::json out = nlohmann::json::array();
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        const std::string key = day.toString(Qt::ISODate).toStdString();
        auto habits = call.rest.findRows(call.caller, "habit_logs", {{"date", key}, {"done", true}});
        auto tasks = call.rest.findRows(call.caller, "tasks", {{"completed_day", key}, {"done", true}});
        auto focus = call.rest.findRows(call.caller, "focus_sessions", {{"day", key}});
        if (!habits || !tasks || !focus)
            return tl::unexpected(postgrestError(500, QStringLiteral("XX000"), QStringLiteral("record_days failed")));
        int64_t minutes = 0;
        for (const auto& f : *focus)
            minutes += f.value("minutes", nlohmann::json(0)).is_number_integer() ? f["minutes"].get<int64_t>() : 0;
        if (habits->empty() && tasks->empty() && minutes == 0)
            continue;
        out.push_back({{"day", key}, {"habits", habits->size()}, {"tasks", tasks->size()}, {"focus", minutes},
                       {"agent_accepted", 0}, {"pending", false}, {"approximate", false}});
    }
    return out;
}

// The service's processing of a cloud-AI consent mutation, in insertion order: when the
// mutation's expected revision is the profile's current one (0 when it has none), the
// profile's consent columns change, its revision goes up by one and the mutation is
// marked applied; otherwise it is marked processed but not applied.
tl::expected<void, HttpResponse> applyConsentMutation(RestService& rest, const nlohmann::json& row, std::vector<RowChange>& changes)
{
    const Caller service{Caller::Role::service, {}, {}};
    const nlohmann::json userId = row["user_id"];
    auto profiles = rest.findRows(service, "profiles", {{"id", userId}});
    if (!profiles)
        return tl::unexpected(profiles.error());
    if (profiles->empty()) {
        auto created = rest.insertRows(service, "profiles", nlohmann::json::array({{{"id", userId}}}), {}, changes);
        if (!created)
            return tl::unexpected(created.error());
        profiles = created;
    }
    const nlohmann::json& profile = (*profiles)[0];
    const int64_t current = profile.value("cloud_ai_consent_revision", nlohmann::json(0)).is_number_integer()
                                ? profile["cloud_ai_consent_revision"].get<int64_t>()
                                : 0;
    const bool applies = row["expected_revision"].is_number_integer() && row["expected_revision"].get<int64_t>() == current;
    if (applies) {
        nlohmann::json patch = {{"cloud_ai_consent_revision", current + 1}, {"cloud_ai_consent_last_mutation_id", row["id"]}};
        if (row["intent"] == "grant") {
            patch["cloud_ai_consent_version"] = row["consent_version"].is_null() ? nlohmann::json(1) : row["consent_version"];
            patch["cloud_ai_consented_at"] = row["requested_at"];
            patch["cloud_ai_consent_revoked_at"] = nullptr;
            patch["on_device_only"] = false;
        } else {
            patch["cloud_ai_consent_revoked_at"] = row["requested_at"];
        }
        auto updated = rest.updateRows(service, "profiles", patch, "\"id\" = ?1", {SqlValue(userId.get<std::string>())}, changes);
        if (!updated)
            return tl::unexpected(updated.error());
    }
    nlohmann::json processed = {{"applied", applies}, {"processed_at", rest.context().nowTimestamp().toStdString()}};
    auto marked = rest.updateRows(service, "cloud_ai_consent_mutations", processed, "\"id\" = ?1", {SqlValue(row["id"].get<std::string>())}, changes);
    if (!marked)
        return tl::unexpected(marked.error());
    return {};
}

} // namespace

void registerProcedures(RestService& rest)
{
    rest.registerAfterInsert("cloud_ai_consent_mutations", applyConsentMutation);
    rest.registerRpc("upsert_daily_note_draft", {"p_candidate_id", "p_daily_key", "p_body", "p_content"}, upsertDailyNoteDraft);
    rest.registerRpc("set_task_estimate_by_person_v1", {"p_task_id", "p_est_minutes", "p_require_current"}, [](const RpcCall& call) {
        return setTaskField(call, "set_task_estimate_by_person_v1", "p_est_minutes", "est_minutes", false);
    });
    rest.registerRpc("set_task_goal_link_by_person_v1", {"p_task_id", "p_goal_id", "p_require_current"}, [](const RpcCall& call) {
        return setTaskField(call, "set_task_goal_link_by_person_v1", "p_goal_id", "goal_id", true);
    });
    rest.registerRpc("record_days", {"p_user_id", "p_from", "p_to"}, recordDays);
    registerHabitHealthProcedures(rest);
}

} // namespace pacted::localservice
