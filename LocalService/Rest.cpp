#include "LocalService/RestParts.h"

#include <set>

namespace pacted::localservice {

using namespace rest;

RestService::RestService(ServiceContext& context) : ctx_(context) {}

tl::expected<void, QString> RestService::initTables()
{
    for (const auto& sql : ctx_.schema.createStatements())
        if (auto r = ctx_.db.exec(sql); !r)
            return tl::unexpected(r.error().message);
    // A data folder made with an older schema gains the columns added since.
    for (const auto& t : ctx_.schema.tables()) {
        std::set<std::string> present;
        auto info = ctx_.db.prepare("SELECT name FROM pragma_table_info(?1)");
        if (!info)
            return tl::unexpected(info.error().message);
        info->bind(1, t.name);
        while (true) {
            auto r = info->step();
            if (!r || !*r)
                break;
            present.insert(info->text(0));
        }
        for (const auto& c : t.columns)
            if (!present.count(c.name))
                if (auto r = ctx_.db.exec("ALTER TABLE " + quoteIdentifier(t.name) + " ADD COLUMN " + quoteIdentifier(c.name)); !r)
                    return tl::unexpected(r.error().message);
    }
    return {};
}

void RestService::clear()
{
    (void)ctx_.db.exec("PRAGMA foreign_keys = OFF");
    for (const auto& t : ctx_.schema.tables())
        (void)ctx_.db.exec("DELETE FROM " + quoteIdentifier(t.name));
    (void)ctx_.db.exec("PRAGMA foreign_keys = ON");
}

void RestService::registerRpc(const std::string& name, std::vector<std::string> requiredArgs, RpcHandler handler)
{
    rpcs_[name] = Rpc{std::move(requiredArgs), std::move(handler)};
}

void RestService::registerAfterInsert(const std::string& table, RowTrigger trigger)
{
    afterInsert_[table].push_back(std::move(trigger));
}

void RestService::publish(const std::vector<RowChange>& changes)
{
    for (const auto& c : changes)
        ctx_.emitChange(c);
}

HttpResponse RestService::handle(const HttpRequest& request)
{
    const auto caller = ctx_.callerOf(request);
    if (!caller)
        // PostgREST tells an expired token from one it cannot decode or verify.
        return postgrestError(401, caller.error().expired ? QStringLiteral("PGRST303") : QStringLiteral("PGRST301"),
                              caller.error().message);
    Caller who = *caller;
    if (who.role == Caller::Role::none)
        who.role = Caller::Role::anon;
    const QString rest = request.path.mid(QStringLiteral("/rest/v1").size());
    if (rest.isEmpty() || rest == QLatin1String("/"))
        return HttpResponse::json(200, {{"swagger", "2.0"}, {"info", {{"title", "pacted local service"}}}});
    if (rest.startsWith(QLatin1String("/rpc/")))
        return callRpc(request, who, rest.mid(5).toStdString());
    const std::string name = rest.mid(1).toStdString();
    if (!ctx_.tableVisible(name))
        return missingTable(name);
    const Table& table = *ctx_.schema.table(name);
    if (request.method == "GET" || request.method == "HEAD")
        return read(request, who, table);
    if (request.method == "POST" || request.method == "PATCH" || request.method == "DELETE")
        return write(request, who, table);
    return postgrestError(405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
}

HttpResponse RestService::seed(const nlohmann::json& body)
{
    if (!body.is_object() || !body.contains("rows") || !body["rows"].is_object())
        return HttpResponse::json(400, {{"error", "expected {\"rows\": {table: [rows]}}"}});
    const Caller service{Caller::Role::service, {}, {}};
    SqlTransaction tx(ctx_.db);
    std::vector<RowChange> changes;
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [table, rows] : body["rows"].items())
        if (!ctx_.schema.table(table))
            return missingTable(table);
    // Parents before children: the schema file lists tables in that order.
    for (const auto& t : ctx_.schema.tables()) {
        if (!body["rows"].contains(t.name))
            continue;
        const std::string& table = t.name;
        const nlohmann::json& rows = body["rows"][table];
        WriteOptions options;
        options.upsert = true;
        auto r = insertRows(service, table, rows.is_array() ? rows : nlohmann::json::array({rows}), options, changes);
        if (!r)
            return r.error();
        out[table] = *r;
    }
    if (auto r = tx.commit(); !r)
        return HttpResponse::json(500, {{"error", r.error().message.toStdString()}});
    if (body.value("notify", false))
        publish(changes);
    return HttpResponse::json(200, out);
}

HttpResponse RestService::controlRows(const std::string& table)
{
    const Table* t = ctx_.schema.table(table);
    if (!t)
        return HttpResponse::json(404, {{"error", "no such table"}});
    std::string sql = "SELECT ";
    for (size_t i = 0; i < t->columns.size(); ++i)
        sql += (i ? ", " : "") + quoteIdentifier(t->columns[i].name);
    sql += " FROM " + quoteIdentifier(t->name) + " ORDER BY rowid";
    auto st = ctx_.db.prepare(sql);
    if (!st)
        return HttpResponse::json(500, {{"error", st.error().message.toStdString()}});
    nlohmann::json out = nlohmann::json::array();
    for (;;) {
        auto r = st->step();
        if (!r || !*r)
            break;
        nlohmann::json row = nlohmann::json::object();
        for (size_t i = 0; i < t->columns.size(); ++i)
            row[t->columns[i].name] = fromStored(t->columns[i], *st, int(i));
        out.push_back(row);
    }
    return HttpResponse::json(200, out);
}

} // namespace pacted::localservice
