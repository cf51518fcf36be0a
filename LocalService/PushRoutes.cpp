#include "LocalService/PushRoutes.h"

#include "LocalService/ApiRoutes.h"
#include "LocalService/Rest.h"

namespace pacted::localservice {

namespace {

std::optional<std::string> refusal(const nlohmann::json& b)
{
    if (!b.is_object())
        return "body must be an object";
    for (const char* key : {"token", "platform", "environment"}) {
        if (!b.contains(key) || !b[key].is_string() || b[key].get<std::string>().empty())
            return std::string(key) + " is required";
    }
    const std::string env = b["environment"].get<std::string>();
    if (env != "sandbox" && env != "production")
        return "environment must be sandbox or production";
    if (!b.contains("binding_version") || !b["binding_version"].is_number_integer() || b["binding_version"].get<qint64>() < 1)
        return "binding_version must be a positive integer";
    return std::nullopt;
}

HttpResponse mutate(const ApiCall& call, RestService& rest, bool bind)
{
    if (const auto reason = refusal(call.body))
        return HttpResponse::json(400, {{"ok", false}, {"error", *reason}});
    const std::string token = call.body["token"].get<std::string>();
    const qint64 version = call.body["binding_version"].get<qint64>();
    // The token's record across accounts: read as the service itself.
    Caller service;
    service.role = Caller::Role::service;
    const auto existing = rest.findRows(service, "push_device_bindings", {{"token", token}});
    nlohmann::json row = existing && existing->is_array() && !existing->empty() ? (*existing)[0] : nlohmann::json();
    if (!row.is_null() && row.contains("binding_version") && row["binding_version"].is_number_integer()
        && row["binding_version"].get<qint64>() >= version)
        return HttpResponse::json(200, {{"ok", true}, {"applied", false}});
    nlohmann::json next = {{"token", token},
                           {"platform", call.body["platform"]},
                           {"environment", call.body["environment"]},
                           {"binding_version", version}};
    if (bind) {
        next["user_id"] = call.caller.userId;
    } else {
        // An unbind clears the binding only when it is the caller's; the version still counts.
        const bool mine = !row.is_null() && row.contains("user_id") && row["user_id"].is_string()
                          && row["user_id"].get<std::string>() == call.caller.userId;
        next["user_id"] = mine || row.is_null() ? nlohmann::json(nullptr) : row["user_id"];
    }
    std::vector<RowChange> changes;
    RestService::WriteOptions options;
    options.upsert = true;
    options.onConflict = {"token"};
    if (!rest.insertRows(service, "push_device_bindings", nlohmann::json::array({next}), options, changes))
        return HttpResponse::json(500, {{"ok", false}, {"error", "the binding could not be stored"}});
    return HttpResponse::json(200, {{"ok", true}, {"applied", true}});
}

} // namespace

void registerPushRoutes(ApiRoutes& routes, RestService& rest)
{
    routes.add("POST", QStringLiteral("/api/push/register"), [&rest](const ApiCall& call) { return mutate(call, rest, true); });
    routes.add("DELETE", QStringLiteral("/api/push/register"), [&rest](const ApiCall& call) { return mutate(call, rest, false); });
}

} // namespace pacted::localservice
