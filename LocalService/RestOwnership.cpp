#include "LocalService/RestParts.h"

#include <sqlite3.h>

namespace pacted::localservice {

namespace rest {

// Adds the owner condition unless the caller is the service role.
void restrictToOwner(const Caller& caller, const Table& table, Where& where, bool forWrite)
{
    if (caller.bypassesRowSecurity())
        return;
    std::string cond;
    if (table.owner.empty()) {
        // A shared table: every signed-in person reads it; nobody but the service writes.
        if (caller.isUser() && !forWrite)
            return;
        cond = "0";
    } else if (caller.isUser()) {
        where.params.push_back(caller.userId);
        cond = quoteIdentifier(table.owner) + " = ?" + std::to_string(where.params.size());
    } else {
        cond = "0";
    }
    where.sql = where.sql.empty() ? cond : "(" + where.sql + ") AND " + cond;
}

std::string ownerText(const nlohmann::json& row, const Table& table)
{
    const auto& v = row.contains(table.owner) ? row[table.owner] : nlohmann::json(nullptr);
    return v.is_string() ? v.get<std::string>() : std::string();
}

// A change for realtime; `stored` is the whole row (the new one, or the deleted one), whose
// owner decides who hears of it.
RowChange changeOf(const ServiceContext& ctx, const Table& table, const char* type, const nlohmann::json& record,
                   const nlohmann::json& old, const nlohmann::json& stored)
{
    RowChange c;
    c.table = table.name;
    c.type = type;
    c.record = record;
    c.oldRecord = old;
    c.owner = ownerText(stored, table);
    c.commitTimestamp = ctx.nowTimestamp();
    return c;
}

} // namespace rest

using namespace rest;

RestResult RestService::findRows(const Caller& caller, const std::string& tableName,
                                 const std::vector<std::pair<std::string, nlohmann::json>>& equal)
{
    const Table* table = ctx_.schema.table(tableName);
    if (!table)
        return tl::unexpected(missingTable(tableName));
    Where where;
    for (const auto& [col, value] : equal) {
        const Column* c = table->column(col);
        if (!c)
            return tl::unexpected(missingColumn(*table, col));
        auto v = toStored(*table, *c, value);
        if (!v)
            return tl::unexpected(v.error());
        where.params.push_back(*v);
        where.sql += (where.sql.empty() ? "" : " AND ") + quoteIdentifier(col) + " = ?" + std::to_string(where.params.size());
    }
    Reader reader(ctx_, caller);
    std::vector<SelectItem> star(1);
    star[0].star = true;
    star[0].name = star[0].alias = "*";
    return reader.rows(*table, star, where, std::string(), kMaxRows, 0);
}

RestResult RestService::insertRows(const Caller& caller, const std::string& tableName, const nlohmann::json& rows,
                                   const WriteOptions& options, std::vector<RowChange>& changes)
{
    const Table* tp = ctx_.schema.table(tableName);
    if (!tp)
        return tl::unexpected(missingTable(tableName));
    const Table& table = *tp;
    if (!caller.isUser() && !caller.bypassesRowSecurity())
        return tl::unexpected(rlsRefusal(caller, table));
    const std::string now = ctx_.nowTimestamp().toStdString();
    std::vector<std::string> conflict = options.onConflict.empty() ? table.primaryKey : options.onConflict;
    if (options.upsert) {
        std::set<std::string> wanted(conflict.begin(), conflict.end());
        bool matchesKey = std::set<std::string>(table.primaryKey.begin(), table.primaryKey.end()) == wanted;
        for (const auto& u : table.unique)
            matchesKey = matchesKey || std::set<std::string>(u.columns.begin(), u.columns.end()) == wanted;
        if (!matchesKey)
            return tl::unexpected(postgrestError(400, QStringLiteral("42P10"),
                                                 QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT columns")));
    }
    nlohmann::json out = nlohmann::json::array();
    for (const auto& row : rows) {
        auto payload = storedPayload(ctx_, table, row);
        if (!payload)
            return tl::unexpected(payload.error());
        const std::map<std::string, SqlValue>& given = *payload;
        if (!caller.bypassesRowSecurity()) {
            const auto it = given.find(table.owner);
            if (it == given.end() || it->second != SqlValue(caller.userId))
                return tl::unexpected(rlsRefusal(caller, table));
        }
        std::map<std::string, SqlValue> values;
        for (const auto& c : table.columns) {
            const auto it = given.find(c.name);
            if (it != given.end())
                values[c.name] = it->second;
            else
                values[c.name] = options.missingAsDefault ? defaultValue(now, table, c) : SqlValue();
        }
        std::optional<std::vector<SqlValue>> existingKey;
        if (options.upsert)
            existingKey = conflictingKey(ctx_, table, conflict, values);
        if (existingKey) {
            if (options.ignoreDuplicates)
                continue;   // DO NOTHING: the stored row stays, whoever owns it
            const auto existing = storedRow(ctx_, table, *existingKey);
            if (!existing)
                return tl::unexpected(postgrestError(500, QStringLiteral("XX000"), QStringLiteral("conflicting row vanished")));
            if (!caller.bypassesRowSecurity() && ownerText(*existing, table) != caller.userId)
                return tl::unexpected(postgrestError(caller.isUser() ? 403 : 401, QStringLiteral("42501"),
                                                     QStringLiteral("new row violates row-level security policy (USING expression) for table \"%1\"")
                                                         .arg(q(table.name))));
            // Merge: the given columns replace the stored ones; the rest stay.
            auto stored = updateStoredRow(ctx_, table, *existing, *existingKey, given, row);
            if (!stored)
                return tl::unexpected(stored.error());
            out.push_back(visibleRow(ctx_, table, *stored));
            changes.push_back(changeOf(ctx_, table, "UPDATE", visibleRow(ctx_, table, *stored), keyColumns(table, *existing), *stored));
            continue;
        }
        if (auto r = checkRow(ctx_, table, values, row); !r)
            return tl::unexpected(r.error());
        std::vector<std::string> cols;
        std::vector<SqlValue> params;
        for (const auto& c : table.columns) {
            cols.push_back(c.name);
            params.push_back(values[c.name]);
        }
        std::string sql = "INSERT INTO " + quoteIdentifier(table.name) + " (" + columnList(cols) + ") VALUES (";
        for (size_t i = 0; i < params.size(); ++i)
            sql += (i ? ", ?" : "?") + std::to_string(i + 1);
        sql += ")";
        auto st = ctx_.db.prepare(sql);
        if (!st)
            return tl::unexpected(postgrestError(500, QStringLiteral("XX000"), st.error().message));
        bindAll(*st, params);
        if (auto r = st->run(); !r) {
            if (options.ignoreDuplicates && (r.error().code == SQLITE_CONSTRAINT_PRIMARYKEY || r.error().code == SQLITE_CONSTRAINT_UNIQUE))
                continue;
            return tl::unexpected(sqlFailure(table, r.error(), row));
        }
        if (const auto stored = storedRow(ctx_, table, keyOf(table, values))) {
            out.push_back(visibleRow(ctx_, table, *stored));
            changes.push_back(changeOf(ctx_, table, "INSERT", visibleRow(ctx_, table, *stored), nlohmann::json::object(), *stored));
            if (const auto it = afterInsert_.find(table.name); it != afterInsert_.end())
                for (const auto& trigger : it->second)
                    if (auto r = trigger(*this, *stored, changes); !r)
                        return tl::unexpected(r.error());
        }
    }
    return out;
}

RestResult RestService::updateRows(const Caller& caller, const std::string& tableName, const nlohmann::json& patch,
                                   const std::string& whereSql, const std::vector<SqlValue>& whereParams,
                                   std::vector<RowChange>& changes)
{
    const Table* tp = ctx_.schema.table(tableName);
    if (!tp)
        return tl::unexpected(missingTable(tableName));
    const Table& table = *tp;
    auto payload = storedPayload(ctx_, table, patch);
    if (!payload)
        return tl::unexpected(payload.error());
    const std::map<std::string, SqlValue>& given = *payload;
    Where where{whereSql, whereParams};
    restrictToOwner(caller, table, where, true);
    // The rows to change, read first so that each change can be checked and reported.
    auto keys = keysWhere(ctx_, table, where);
    if (!keys)
        return tl::unexpected(keys.error());
    nlohmann::json out = nlohmann::json::array();
    if (given.empty())
        return out;
    if (!caller.bypassesRowSecurity()) {
        const auto it = given.find(table.owner);
        if (it != given.end() && it->second != SqlValue(caller.userId))
            return tl::unexpected(rlsRefusal(caller, table));
    }
    for (const auto& key : *keys) {
        const auto existing = storedRow(ctx_, table, key);
        if (!existing)
            continue;
        auto stored = updateStoredRow(ctx_, table, *existing, key, given, patch);
        if (!stored)
            return tl::unexpected(stored.error());
        out.push_back(visibleRow(ctx_, table, *stored));
        changes.push_back(changeOf(ctx_, table, "UPDATE", visibleRow(ctx_, table, *stored), keyColumns(table, *existing), *stored));
    }
    return out;
}

} // namespace pacted::localservice
