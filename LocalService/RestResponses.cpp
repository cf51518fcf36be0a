#include "LocalService/RestParts.h"

#include <algorithm>

#include <sqlite3.h>

namespace pacted::localservice {

namespace rest {

HttpResponse invalidInput(const char* typeName, const std::string& text, const char* code)
{
    return postgrestError(400, QString::fromLatin1(code),
                          QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(QLatin1String(typeName), q(text)));
}

HttpResponse rlsRefusal(const Caller& caller, const Table& table)
{
    return postgrestError(caller.isUser() ? 403 : 401, QStringLiteral("42501"),
                          QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(q(table.name)));
}

HttpResponse missingTable(const std::string& name)
{
    return postgrestError(404, QStringLiteral("PGRST205"),
                          QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(q(name)));
}

HttpResponse missingColumn(const Table& table, const std::string& column)
{
    return postgrestError(400, QStringLiteral("42703"),
                          QStringLiteral("column %1.%2 does not exist").arg(q(table.name), q(column)));
}

HttpResponse unknownPayloadColumn(const Table& table, const std::string& column)
{
    return postgrestError(400, QStringLiteral("PGRST204"),
                          QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(q(column), q(table.name)));
}

HttpResponse invalidJson(const QString& message)
{
    return postgrestError(400, QStringLiteral("PGRST102"), message);
}

HttpResponse parseError(const QString& message, const QString& details)
{
    return postgrestError(400, QStringLiteral("PGRST100"), message,
                          details.isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(details.toStdString()));
}

HttpResponse singleObjectRefusal(size_t rows)
{
    return postgrestError(406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                          QStringLiteral("The result contains %1 rows").arg(rows).toStdString());
}

std::string keyText(const std::vector<std::string>& cols, const nlohmann::json& row)
{
    std::string names, values;
    for (size_t i = 0; i < cols.size(); ++i) {
        names += (i ? ", " : "") + cols[i];
        const auto& v = row.contains(cols[i]) ? row[cols[i]] : nlohmann::json(nullptr);
        values += (i ? ", " : "") + (v.is_null() ? std::string("null") : scalarText(v));
    }
    return "Key (" + names + ")=(" + values + ")";
}

HttpResponse sqlFailure(const Table& table, const SqlError& e, const nlohmann::json& row)
{
    switch (e.code) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return postgrestError(409, QStringLiteral("23505"),
                              QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(q(table.name)),
                              keyText(table.primaryKey, row) + " already exists.");
    case SQLITE_CONSTRAINT_UNIQUE: {
        for (const auto& u : table.unique)
            if (e.message.contains(q(table.name + "." + u.columns.front())))
                return postgrestError(409, QStringLiteral("23505"),
                                      QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(q(u.name)),
                                      keyText(u.columns, row) + " already exists.");
        return postgrestError(409, QStringLiteral("23505"), QStringLiteral("duplicate key value violates unique constraint"));
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return postgrestError(409, QStringLiteral("23503"),
                              QStringLiteral("insert or update on table \"%1\" violates foreign key constraint").arg(q(table.name)));
    case SQLITE_CONSTRAINT_NOTNULL:
        return postgrestError(400, QStringLiteral("23502"),
                              QStringLiteral("null value in column violates not-null constraint (%1)").arg(e.message));
    case SQLITE_CONSTRAINT_CHECK:
        return postgrestError(400, QStringLiteral("23514"), QStringLiteral("new row for relation \"%1\" violates check constraint").arg(q(table.name)));
    default:
        return postgrestError(500, QStringLiteral("XX000"), e.message);
    }
}

QByteArray contentRange(int64_t offset, size_t count, std::optional<int64_t> total)
{
    const QByteArray t = total ? QByteArray::number(qint64(*total)) : QByteArray("*");
    if (count == 0)
        return "*/" + t;
    return QByteArray::number(qint64(offset)) + '-' + QByteArray::number(qint64(offset + int64_t(count) - 1)) + '/' + t;
}

} // namespace rest

using namespace rest;

HttpResponse RestService::read(const HttpRequest& request, const Caller& caller, const Table& table)
{
    auto select = parseSelect(request.queryValue(QStringLiteral("select")).toStdString());
    if (!select)
        return select.error();
    bool hasFilters = false;
    auto where = whereOf(ctx_, table, request, &hasFilters);
    if (!where)
        return where.error();
    auto order = orderOf(ctx_, table, request.queryValue(QStringLiteral("order")));
    if (!order)
        return order.error();
    auto paging = pagingOf(request, ctx_.maxRows);
    if (!paging)
        return paging.error();
    const Prefer prefer = preferOf(request);
    int64_t total = 0;
    Reader reader(ctx_, caller);
    auto rows = reader.rows(table, *select, *where, *order, paging->limit, paging->offset,
                            prefer.count.empty() ? nullptr : &total);
    if (!rows)
        return rows.error();
    if (wantsSingleObject(request)) {
        if (rows->size() != 1)
            return singleObjectRefusal(rows->size());
        HttpResponse r = HttpResponse::json(200, (*rows)[0]);
        r.setHeader("Content-Type", "application/vnd.pgrst.object+json; charset=utf-8");
        return r;
    }
    const std::optional<int64_t> counted = prefer.count.empty() ? std::nullopt : std::optional<int64_t>(total);
    // With a count, a page past the end is refused and a page short of the whole is partial.
    int status = 200;
    if (counted && paging->offset > *counted) {
        HttpResponse refusal = postgrestError(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
                                              QStringLiteral("An offset of %1 was requested, but there are only %2 rows.")
                                                  .arg(paging->offset).arg(*counted).toStdString());
        refusal.setHeader("Content-Range", "*/" + QByteArray::number(qint64(*counted)));
        return refusal;
    }
    if (counted && int64_t(rows->size()) < *counted)
        status = 206;
    HttpResponse r = HttpResponse::json(status, *rows);
    r.setHeader("Content-Range", contentRange(paging->offset, rows->size(), counted));
    return r;
}

HttpResponse RestService::write(const HttpRequest& request, const Caller& caller, const Table& table)
{
    const Prefer prefer = preferOf(request);
    auto select = parseSelect(request.queryValue(QStringLiteral("select")).toStdString());
    if (!select)
        return select.error();
    for (const auto& item : *select)
        if (!item.embed && !item.star && (!table.column(item.name) || !isVisible(ctx_, table, item.name)))
            return missingColumn(table, item.name);

    nlohmann::json payload;
    if (request.method != "DELETE") {
        payload = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
        if (payload.is_discarded() || !(payload.is_object() || payload.is_array()))
            return invalidJson();
    }

    SqlTransaction tx(ctx_.db);
    if (!tx.ok())
        return postgrestError(503, QStringLiteral("XX000"), QStringLiteral("database is busy"));
    std::vector<RowChange> changes;
    RestResult written;
    int successStatus = 200;

    if (request.method == "POST") {
        successStatus = 201;
        nlohmann::json rows = payload.is_array() ? payload : nlohmann::json::array({payload});
        for (const auto& r : rows)
            if (!r.is_object())
                return invalidJson(QStringLiteral("All object keys must match"));
        WriteOptions options;
        if (request.hasQuery(QStringLiteral("columns"))) {
            // Only the named columns are taken; keys outside them are ignored.
            std::set<std::string> keep;
            for (QString c : request.queryValue(QStringLiteral("columns")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                c = c.trimmed();
                if (c.startsWith(QLatin1Char('"')) && c.endsWith(QLatin1Char('"')))
                    c = c.mid(1, c.size() - 2);
                if (!table.column(c.toStdString()) || !isVisible(ctx_, table, c.toStdString()))
                    return unknownPayloadColumn(table, c.toStdString());
                keep.insert(c.toStdString());
            }
            // A named column missing from a row is null, or its default with missing=default;
            // the columns left unnamed take their defaults.
            const bool namedTakeDefaults = prefer.missing == "default";
            options.missingAsDefault = true;
            for (auto& r : rows) {
                nlohmann::json kept = nlohmann::json::object();
                for (const auto& k : keep) {
                    if (r.contains(k))
                        kept[k] = r[k];
                    else if (!namedTakeDefaults)
                        kept[k] = nullptr;
                }
                r = kept;
            }
        } else if (rows.size() > 1) {
            std::set<std::string> first;
            for (const auto& [k, v] : rows[0].items())
                first.insert(k);
            for (const auto& r : rows) {
                std::set<std::string> keys;
                for (const auto& [k, v] : r.items())
                    keys.insert(k);
                if (keys != first)
                    return invalidJson(QStringLiteral("All object keys must match"));
            }
        }
        if (prefer.resolution == "merge-duplicates" || prefer.resolution == "ignore-duplicates") {
            options.upsert = true;
            options.ignoreDuplicates = prefer.resolution == "ignore-duplicates";
        }
        if (request.hasQuery(QStringLiteral("on_conflict"))) {
            for (const QString& c : request.queryValue(QStringLiteral("on_conflict")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const std::string col = c.trimmed().toStdString();
                if (!table.column(col) || !isVisible(ctx_, table, col))
                    return missingColumn(table, col);
                options.onConflict.push_back(col);
            }
        }
        written = insertRows(caller, table.name, rows, options, changes);
    } else {
        bool hasFilters = false;
        auto where = whereOf(ctx_, table, request, &hasFilters);
        if (!where)
            return where.error();
        if (!hasFilters)
            return postgrestError(400, QStringLiteral("21000"),
                                  QStringLiteral("%1 requires a WHERE clause").arg(request.method == "PATCH" ? "UPDATE" : "DELETE"));
        if (request.method == "PATCH") {
            if (!payload.is_object())
                return invalidJson();
            written = updateRows(caller, table.name, payload, where->sql, where->params, changes);
        } else {
            Where w = *where;
            restrictToOwner(caller, table, w, true);
            auto keys = keysWhere(ctx_, table, w);
            if (!keys)
                return keys.error();
            nlohmann::json out = nlohmann::json::array();
            for (const auto& key : *keys) {
                const auto existing = storedRow(ctx_, table, key);
                if (!existing)
                    continue;
                std::vector<SqlValue> params;
                const std::string del = "DELETE FROM " + quoteIdentifier(table.name) + " WHERE " + keyCondition(table, params, key);
                auto d = ctx_.db.prepare(del);
                if (!d)
                    return postgrestError(500, QStringLiteral("XX000"), d.error().message);
                bindAll(*d, params);
                if (auto r = d->run(); !r)
                    return sqlFailure(table, r.error(), *existing);
                out.push_back(visibleRow(ctx_, table, *existing));
                changes.push_back(changeOf(ctx_, table, "DELETE", nlohmann::json::object(), keyColumns(table, *existing), *existing));
            }
            written = out;
        }
    }
    if (!written)
        return written.error();

    // Project the written rows through the select list (embeds read after the write).
    nlohmann::json body = nlohmann::json::array();
    if (prefer.returnMode == "representation") {
        Reader reader(ctx_, Caller{Caller::Role::service, {}, {}});
        for (const auto& row : *written) {
            bool plain = true;
            for (const auto& item : *select)
                plain = plain && !item.embed;
            if (plain) {
                nlohmann::json projected = nlohmann::json::object();
                for (const auto& item : *select) {
                    if (item.star)
                        projected.update(row);
                    else
                        projected[item.alias] = row.value(item.name, nlohmann::json());
                }
                body.push_back(projected);
            } else {
                Where where;
                for (const auto& k : table.primaryKey) {
                    auto v = toStored(table, *table.column(k), row.value(k, nlohmann::json()));
                    where.params.push_back(v ? *v : SqlValue());
                    where.sql += (where.sql.empty() ? "" : " AND ") + quoteIdentifier(k) + " = ?" + std::to_string(where.params.size());
                }
                auto found = reader.rows(table, *select, where, std::string(), 1, 0);
                if (!found)
                    return found.error();
                for (auto& f : *found)
                    body.push_back(f);
            }
        }
    }
    const bool single = wantsSingleObject(request);
    if (single && written->size() != 1)
        return singleObjectRefusal(written->size());   // the transaction rolls back
    if (auto r = tx.commit(); !r)
        return sqlFailure(table, r.error(), nlohmann::json::object());
    publish(changes);

    HttpResponse response;
    if (prefer.returnMode == "representation") {
        response = single ? HttpResponse::json(successStatus, body[0]) : HttpResponse::json(successStatus, body);
        response.setHeader("Preference-Applied", "return=representation");
    } else {
        response = HttpResponse::empty(request.method == "POST" ? 201 : 204);
    }
    if (!prefer.resolution.empty() && request.method == "POST")
        response.setHeader("Preference-Applied", QByteArray::fromStdString("resolution=" + prefer.resolution));
    response.setHeader("Content-Range", request.method == "POST" ? QByteArray("*/*")
                                                                  : contentRange(0, written->size(), std::nullopt));
    return response;
}

HttpResponse RestService::callRpc(const HttpRequest& request, const Caller& caller, const std::string& name)
{
    nlohmann::json args = nlohmann::json::object();
    if (request.method == "POST") {
        if (!request.body.trimmed().isEmpty()) {
            args = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
            if (args.is_discarded() || !args.is_object())
                return invalidJson();
        }
    } else if (request.method == "GET") {
        for (const auto& [k, v] : request.query)
            if (!reservedParams().count(k))
                args[k.toStdString()] = v.toStdString();
    } else {
        return postgrestError(405, QStringLiteral("PGRST101"), QStringLiteral("Only GET and POST are allowed for functions"));
    }
    const auto it = rpcs_.find(name);
    bool argsFit = it != rpcs_.end();
    if (argsFit)
        for (const auto& a : it->second.requiredArgs)
            argsFit = argsFit && args.contains(a);
    if (!argsFit) {
        std::string list;
        for (const auto& [k, v] : args.items())
            list += (list.empty() ? "" : ", ") + k;
        return postgrestError(404, QStringLiteral("PGRST202"),
                              QStringLiteral("Could not find the function public.%1(%2) in the schema cache").arg(q(name), q(list)));
    }
    SqlTransaction tx(ctx_.db);
    RpcCall call{request, caller, args, *this};
    RestResult result = it->second.handler(call);
    if (!result)
        return result.error();
    if (auto r = tx.commit(); !r)
        return postgrestError(500, QStringLiteral("XX000"), r.error().message);
    nlohmann::json value = *result;
    if (value.is_array()) {
        // A procedure that answers rows is ordered and paged like a table.
        const QString order = request.queryValue(QStringLiteral("order"));
        if (!order.isEmpty()) {
            const QStringList parts = order.split(QLatin1Char(',')).value(0).split(QLatin1Char('.'));
            const std::string col = parts.value(0).toStdString();
            const bool desc = parts.contains(QStringLiteral("desc"));
            std::stable_sort(value.begin(), value.end(), [&](const nlohmann::json& a, const nlohmann::json& b) {
                const auto& x = a.is_object() ? a.value(col, nlohmann::json()) : nlohmann::json();
                const auto& y = b.is_object() ? b.value(col, nlohmann::json()) : nlohmann::json();
                return desc ? y < x : x < y;
            });
        }
        auto paging = pagingOf(request, ctx_.maxRows);
        if (!paging)
            return paging.error();
        nlohmann::json page = nlohmann::json::array();
        for (int64_t i = paging->offset; i < int64_t(value.size()) && int64_t(page.size()) < paging->limit; ++i)
            page.push_back(value[size_t(i)]);
        const int64_t total = int64_t(value.size());
        HttpResponse r = HttpResponse::json(200, page);
        r.setHeader("Content-Range", contentRange(paging->offset, page.size(),
                                                  preferOf(request).count.empty() ? std::nullopt
                                                                                  : std::optional<int64_t>(total)));
        return r;
    }
    return HttpResponse::json(200, value);
}

} // namespace pacted::localservice
