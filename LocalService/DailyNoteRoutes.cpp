// "/api/notes/daily": the canonical daily note of a day for the caller. The body's
// "dailyKey" names the day; without one the service's today (its UTC date) is
// meant. The day's oldest note is the canonical one; a day without a note gets
// one, empty, so that every device settles on the same row.

#include "LocalService/ApiRoutes.h"
#include "LocalService/Rest.h"
#include "LocalService/ServiceRoutes.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>

namespace pacted::localservice {

void registerDailyNoteRoutes(ApiRoutes &routes, RestService &rest)
{
    routes.add("POST", QStringLiteral("/api/notes/daily"), [&rest](const ApiCall &call) {
        const auto &b = call.body;
        if (!b.is_object())
            return apiError(400, QStringLiteral("a JSON object is required"));
        std::string day = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate).toStdString();
        if (b.contains("dailyKey") && !b["dailyKey"].is_null()) {
            static const QRegularExpression dayKey(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
            if (!b["dailyKey"].is_string()
                || !dayKey.match(QString::fromStdString(b["dailyKey"].get<std::string>())).hasMatch())
                return apiError(400, QStringLiteral("dailyKey must be a yyyy-MM-dd day key"));
            day = b["dailyKey"].get<std::string>();
        }
        auto existing = rest.findRows(call.caller, "notes", {{"daily_key", day}});
        if (!existing)
            return existing.error();
        if (!existing->empty()) {
            nlohmann::json oldest = (*existing)[0];
            for (const auto &row : *existing)
                if (row.value("created_at", std::string()) < oldest.value("created_at", std::string()))
                    oldest = row;
            return HttpResponse::json(200, {{"note", oldest}});
        }
        std::vector<RowChange> changes;
        const nlohmann::json row = {{"user_id", call.caller.userId}, {"daily_key", day}, {"source", "manual"}, {"body", ""}};
        auto stored = rest.insertRows(call.caller, "notes", nlohmann::json::array({row}), {}, changes);
        if (!stored)
            return stored.error();
        rest.publish(changes);
        return HttpResponse::json(200, {{"note", (*stored)[0]}});
    });
}

} // namespace pacted::localservice
