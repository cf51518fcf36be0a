// The habit health procedures: a rule write fenced by the revision the writer last read
// and the owner it acts for, and the undo of an automatic check-in, as the hosted
// service answers them.

#include "LocalService/Procedures.h"

#include "LocalService/Rest.h"

#include <QtCore/QTimeZone>

#include <cmath>

namespace pacted::localservice {

namespace {

RestResult refused(int status, const char *code, const QString &message)
{
    return tl::unexpected(postgrestError(status, QString::fromLatin1(code), message));
}

std::string lowered(const nlohmann::json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).toLower().toStdString() : std::string();
}

bool isZoneName(const nlohmann::json &value)
{
    if (!value.is_string())
        return false;
    const auto name = QString::fromStdString(value.get<std::string>());
    return !name.isEmpty() && QTimeZone(name.toUtf8()).isValid()
           && (name == QLatin1String("UTC") || name == QLatin1String("GMT") || name.contains(QLatin1Char('/')));
}

// The row cut to the columns the request's select list names (all of them without one).
nlohmann::json selected(const RpcCall &call, const nlohmann::json &row)
{
    const auto select = call.request.queryValue(QStringLiteral("select"));
    if (select.isEmpty() || select == QLatin1String("*"))
        return row;
    nlohmann::json out = nlohmann::json::object();
    for (const auto &column : select.split(QLatin1Char(','))) {
        const auto key = column.trimmed().toStdString();
        out[key] = row.contains(key) ? row[key] : nlohmann::json(nullptr);
    }
    return out;
}

// Refusals: another account (42501), a value out of range (22023), a revision other than
// the stored one (PT409 with status 409).
RestResult putHabitHealthRule(const RpcCall &call)
{
    if (!call.caller.isUser())
        return refused(call.caller.role == Caller::Role::anon ? 401 : 403, "42501",
                       QStringLiteral("permission denied for function put_habit_health_rule"));
    const auto &a = call.args;
    if (lowered(a["p_expected_owner_id"]) != call.caller.userId)
        return refused(403, "42501", QStringLiteral("rule owner mismatch"));
    static const std::set<std::string> metrics{"asleep_min", "active_kcal", "workout_min"};
    const bool valid = a["p_habit_id"].is_string() && a["p_metric"].is_string()
                       && metrics.count(a["p_metric"].get<std::string>()) && a["p_threshold"].is_number()
                       && std::isfinite(a["p_threshold"].get<double>()) && a["p_threshold"].get<double>() > 0
                       && a["p_enabled"].is_boolean() && isZoneName(a["p_timezone"])
                       && a["p_first_weekday"].is_number_integer() && a["p_first_weekday"].get<int64_t>() >= 1
                       && a["p_first_weekday"].get<int64_t>() <= 7 && a["p_expected_revision"].is_number_integer()
                       && a["p_expected_revision"].get<int64_t>() >= 0
                       && a["p_expected_revision"].get<int64_t>() < 9007199254740991LL;
    if (!valid)
        return refused(400, "22023", QStringLiteral("invalid habit health rule"));
    const auto habitID = lowered(a["p_habit_id"]);
    auto habit = call.rest.findRows(call.caller, "habits", {{"id", habitID}});
    if (!habit)
        return habit;
    if (habit->empty())
        return refused(403, "42501", QStringLiteral("habit not owned by caller"));
    auto existing = call.rest.findRows(call.caller, "habit_health_rules", {{"habit_id", habitID}});
    if (!existing)
        return existing;
    const int64_t stored = existing->empty() ? 0 : (*existing)[0].value("revision", int64_t(0));
    const int64_t expected = a["p_expected_revision"].get<int64_t>();
    if (stored != expected)
        return refused(409, "PT409", QStringLiteral("habit health rule revision changed"));

    const auto now = call.rest.context().nowTimestamp().toStdString();
    const bool enabled = a["p_enabled"].get<bool>();
    const bool wasEnabled = !existing->empty() && (*existing)[0].value("enabled", false);
    nlohmann::json row = {{"habit_id", habitID},
                          {"user_id", call.caller.userId},
                          {"metric", a["p_metric"]},
                          {"threshold", a["p_threshold"].get<double>()},
                          {"enabled", enabled},
                          {"revision", expected + 1},
                          {"timezone", a["p_timezone"]},
                          {"first_weekday", a["p_first_weekday"]},
                          {"updated_at", now}};
    row["enabled_at"] = enabled && !wasEnabled ? nlohmann::json(now)
                                               : (existing->empty() ? nlohmann::json(now) : (*existing)[0]["enabled_at"]);
    std::vector<RowChange> changes;
    RestService::WriteOptions upsert;
    upsert.upsert = true;
    auto written = call.rest.insertRows(call.caller, "habit_health_rules", nlohmann::json::array({row}), upsert, changes);
    if (!written)
        return written;
    call.rest.publish(changes);
    return selected(call, (*written)[0]);
}

// True when the receipt was an applied automatic check-in of the caller: the receipt is
// then suppressed and the day's log it marked is no longer done.
RestResult undoHabitHealthCheckin(const RpcCall &call)
{
    if (!call.caller.isUser())
        return refused(call.caller.role == Caller::Role::anon ? 401 : 403, "42501",
                       QStringLiteral("permission denied for function undo_habit_health_checkin"));
    const auto &a = call.args;
    if (lowered(a["p_expected_owner_id"]) != call.caller.userId)
        return refused(403, "42501", QStringLiteral("receipt owner mismatch"));
    const auto receiptID = lowered(a["p_receipt_id"]);
    if (receiptID.empty())
        return refused(400, "22023", QStringLiteral("p_receipt_id is required"));
    auto receipt = call.rest.findRows(call.caller, "habit_health_receipts", {{"id", receiptID}});
    if (!receipt)
        return receipt;
    if (receipt->empty() || (*receipt)[0].value("outcome", std::string()) != "applied")
        return nlohmann::json(false);
    std::vector<RowChange> changes;
    auto marked = call.rest.updateRows(call.caller, "habit_health_receipts", {{"outcome", "suppressed"}}, "\"id\" = ?1",
                                       {SqlValue(receiptID)}, changes);
    if (!marked)
        return marked;
    auto unchecked = call.rest.updateRows(call.caller, "habit_logs", {{"done", false}}, "\"health_receipt_id\" = ?1",
                                          {SqlValue(receiptID)}, changes);
    if (!unchecked)
        return unchecked;
    call.rest.publish(changes);
    return nlohmann::json(true);
}

} // namespace

void registerHabitHealthProcedures(RestService &rest)
{
    rest.registerRpc("put_habit_health_rule",
                     {"p_habit_id", "p_metric", "p_threshold", "p_enabled", "p_timezone", "p_first_weekday",
                      "p_expected_revision", "p_expected_owner_id"},
                     putHabitHealthRule);
    rest.registerRpc("undo_habit_health_checkin", {"p_receipt_id", "p_expected_owner_id"}, undoHabitHealthCheckin);
}

} // namespace pacted::localservice
