#include "LocalService/EventRoutes.h"

#include "LocalService/ApiRoutes.h"
#include "LocalService/Rest.h"

#include <QDateTime>
#include <set>
#include <QUuid>

namespace pacted::localservice {

namespace {

// The stored row of a well-formed event, or nothing.
std::optional<nlohmann::json> eventRow(const nlohmann::json& item, const std::string& userId)
{
    if (!item.is_object())
        return std::nullopt;
    const auto id = item.find("id");
    const auto name = item.find("name");
    const auto props = item.find("props");
    const auto ts = item.find("ts");
    if (id == item.end() || !id->is_string() || name == item.end() || !name->is_string() ||
        name->get<std::string>().empty() || ts == item.end() || !ts->is_string())
        return std::nullopt;
    const QUuid uuid(QString::fromStdString(id->get<std::string>()));
    const QDateTime at = QDateTime::fromString(QString::fromStdString(ts->get<std::string>()), Qt::ISODate);
    if (uuid.isNull() || !at.isValid())
        return std::nullopt;
    nlohmann::json row = {{"id", uuid.toString(QUuid::WithoutBraces).toStdString()},
                          {"user_id", userId},
                          {"name", name->get<std::string>()},
                          {"props", nlohmann::json::object()},
                          {"ts", at.toUTC().toString(Qt::ISODate).toStdString()}};
    if (props != item.end()) {
        if (!props->is_object())
            return std::nullopt;
        for (auto it = props->begin(); it != props->end(); ++it) {
            if (!it.value().is_string())
                return std::nullopt;
            row["props"][it.key()] = it.value();
        }
    }
    if (const auto source = item.find("source"); source != item.end()) {
        if (!source->is_string())
            return std::nullopt;
        row["source"] = *source;
    }
    return row;
}

} // namespace

void registerEventRoutes(ApiRoutes& routes, RestService& rest)
{
    routes.add("POST", QStringLiteral("/api/events"), [&rest](const ApiCall& call) {
        const auto events = call.body.is_object() ? call.body.find("events") : call.body.end();
        if (!call.body.is_object() || events == call.body.end() || !events->is_array())
            return HttpResponse::json(400, {{"ok", false}, {"error", "events must be an array"}});
        nlohmann::json results = nlohmann::json::array();
        for (const auto& item : *events) {
            const auto row = eventRow(item, call.caller.userId);
            const std::string id = item.is_object() && item.contains("id") && item["id"].is_string()
                                       ? item["id"].get<std::string>()
                                       : std::string();
            if (!row) {
                if (!id.empty())
                    results.push_back({{"id", id}, {"status", "rejected"}});
                continue;
            }
            const auto existing = rest.findRows(call.caller, "product_events", {{"id", (*row)["id"]}});
            if (existing && existing->is_array() && !existing->empty()) {
                results.push_back({{"id", id}, {"status", "deduplicated"}});
                continue;
            }
            std::vector<RowChange> changes;
            const auto inserted = rest.insertRows(call.caller, "product_events", nlohmann::json::array({*row}),
                                                  RestService::WriteOptions{}, changes);
            results.push_back({{"id", id}, {"status", inserted ? "inserted" : "rejected"}});
        }
        return HttpResponse::json(200, {{"ok", true}, {"results", results}});
    });

    routes.add("POST", QStringLiteral("/api/assistant/habit-builder/funnel"), [&rest](const ApiCall& call) {
        static const std::set<std::string> stages{"shown", "opened", "proposal_rendered"};
        static const std::set<std::string> doorways{"plan", "deepLink", "commandPalette", "appMenu"};
        const auto& body = call.body;
        const nlohmann::json journey = body.is_object() ? body.value("journey", nlohmann::json()) : nlohmann::json();
        const std::string stage = body.is_object() && body.contains("stage") && body["stage"].is_string()
                                      ? body["stage"].get<std::string>()
                                      : std::string();
        const std::string doorway = journey.is_object() && journey.contains("doorway") && journey["doorway"].is_string()
                                        ? journey["doorway"].get<std::string>()
                                        : std::string();
        const QUuid journeyID = journey.is_object() && journey.contains("id") && journey["id"].is_string()
                                    ? QUuid(QString::fromStdString(journey["id"].get<std::string>()))
                                    : QUuid();
        if (!stages.count(stage) || !doorways.count(doorway) || journeyID.isNull())
            return apiError(400, QStringLiteral("journey and stage are required"));
        nlohmann::json row = {{"user_id", call.caller.userId},
                              {"journey_id", journeyID.toString(QUuid::WithoutBraces).toStdString()},
                              {"doorway", doorway},
                              {"stage", stage}};
        if (journey.contains("goalId") && journey["goalId"].is_string())
            row["goal_id"] = journey["goalId"];
        std::vector<RowChange> changes;
        const auto inserted = rest.insertRows(call.caller, "habit_builder_funnel_stages", nlohmann::json::array({row}),
                                              RestService::WriteOptions{}, changes);
        if (!inserted)
            return apiError(500, QStringLiteral("stage not stored"));
        return HttpResponse::json(200, {{"ok", true}});
    });
}

} // namespace pacted::localservice
