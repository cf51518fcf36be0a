#include "LocalService/BugReportRoutes.h"

#include "LocalService/ApiRoutes.h"
#include "LocalService/Rest.h"

#include <QUuid>

#include <set>

namespace pacted::localservice {

namespace {

constexpr size_t maxBodyCharacters = 4000;
constexpr size_t maxExpectedCharacters = 1000;

bool isOneOf(const nlohmann::json& value, const std::set<std::string>& allowed)
{
    return value.is_string() && allowed.count(value.get<std::string>()) > 0;
}

size_t characters(const std::string& utf8) { return size_t(QString::fromStdString(utf8).size()); }

// The reason a report is refused, or nothing when it is well formed.
std::optional<std::string> refusal(const nlohmann::json& r, const std::string& userId)
{
    if (!r.is_object())
        return "report must be an object";
    const auto id = r.find("clientReportId");
    if (id == r.end() || !id->is_string() || QUuid(QString::fromStdString(id->get<std::string>())).isNull())
        return "clientReportId must be a UUID";
    if (!r.contains("source") || !isOneOf(r["source"], {"ios", "mac", "web"}))
        return "unknown source";
    if (!r.contains("trigger") || !isOneOf(r["trigger"], {"shake", "settings", "floating", "screenshot", "other", "sidebar"}))
        return "unknown trigger";
    if (!r.contains("category") || !isOneOf(r["category"], {"wrong_data", "sync", "frozen", "layout", "ai_result", "other"}))
        return "unknown category";
    const auto body = r.find("body");
    if (body == r.end() || !body->is_string() || QString::fromStdString(body->get<std::string>()).trimmed().isEmpty())
        return "body must not be empty";
    if (characters(body->get<std::string>()) > maxBodyCharacters)
        return "body is too long";
    if (const auto expected = r.find("expected"); expected != r.end()) {
        if (!expected->is_string() || characters(expected->get<std::string>()) > maxExpectedCharacters)
            return "expected must be text of at most 1000 characters";
    }
    if (const auto diagnostics = r.find("includeDiagnostics"); diagnostics != r.end() && !diagnostics->is_boolean())
        return "includeDiagnostics must be a Boolean";
    const auto meta = r.find("meta");
    if (meta == r.end() || !meta->is_object())
        return "meta must be an object";
    for (const auto& item : meta->items()) {
        if (!item.value().is_string())
            return "meta values must be text";
    }
    if (const auto attachments = r.find("attachments"); attachments != r.end()) {
        if (!attachments->is_array())
            return "attachments must be an array";
        for (const auto& a : *attachments) {
            if (!a.is_object() || !a.contains("kind") || !isOneOf(a["kind"], {"screenshot", "image", "video"})
                || !a.contains("storagePath") || !a["storagePath"].is_string() || !a.contains("mime")
                || !a["mime"].is_string() || !a.contains("bytes") || !a["bytes"].is_number_integer())
                return "malformed attachment";
            if (a["storagePath"].get<std::string>().rfind(userId + "/", 0) != 0)
                return "attachment is not in your folder";
        }
    }
    return std::nullopt;
}

} // namespace

void registerBugReportRoutes(ApiRoutes& routes, RestService& rest)
{
    routes.add("POST", QStringLiteral("/api/bug-reports"), [&rest](const ApiCall& call) {
        const std::string userId = QString::fromStdString(call.caller.userId).toLower().toStdString();
        if (const auto reason = refusal(call.body, userId))
            return HttpResponse::json(400, {{"ok", false}, {"error", *reason}});
        const std::string clientId =
            QUuid(QString::fromStdString(call.body["clientReportId"].get<std::string>())).toString(QUuid::WithoutBraces).toStdString();
        const auto existing = rest.findRows(call.caller, "bug_reports", {{"client_report_id", clientId}});
        if (existing && existing->is_array() && !existing->empty())
            return HttpResponse::json(200, {{"ok", true}, {"id", (*existing)[0]["id"]}});
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        const nlohmann::json row = {{"id", id},
                                    {"user_id", call.caller.userId},
                                    {"client_report_id", clientId},
                                    {"category", call.body["category"]},
                                    {"trigger", call.body["trigger"]},
                                    {"source", call.body["source"]},
                                    {"body", call.body["body"]},
                                    {"report", call.body}};
        std::vector<RowChange> changes;
        const auto inserted = rest.insertRows(call.caller, "bug_reports", nlohmann::json::array({row}),
                                              RestService::WriteOptions{}, changes);
        if (!inserted)
            return HttpResponse::json(500, {{"ok", false}, {"error", "the report could not be stored"}});
        return HttpResponse::json(200, {{"ok", true}, {"id", id}});
    });
}

} // namespace pacted::localservice
