#include "LocalService/RestParts.h"

#include <QDate>

#include <cmath>

#include <sqlite3.h>

namespace pacted::localservice {

using namespace rest;

// ---- value conversion ---------------------------------------------------------------

tl::expected<SqlValue, HttpResponse> toStored(const Table& table, const Column& column, const nlohmann::json& value)
{
    (void)table;
    if (value.is_null())
        return SqlValue();
    switch (column.type) {
    case ColumnType::uuid: {
        const std::string text = scalarText(value);
        const auto u = value.is_string() ? normalizeUuid(q(text)) : std::nullopt;
        if (!u)
            return tl::unexpected(invalidInput("uuid", text));
        return SqlValue(u->toStdString());
    }
    case ColumnType::text:
        return SqlValue(scalarText(value));
    case ColumnType::bigint:
        if (value.is_number_integer())
            return SqlValue(value.get<int64_t>());
        if (value.is_string()) {
            bool ok = false;
            const qint64 n = q(value.get<std::string>()).trimmed().toLongLong(&ok);
            if (ok)
                return SqlValue(int64_t(n));
        }
        return tl::unexpected(invalidInput("bigint", scalarText(value)));
    case ColumnType::doublePrecision:
        if (value.is_number())
            return SqlValue(value.get<double>());
        if (value.is_string()) {
            bool ok = false;
            const double d = q(value.get<std::string>()).trimmed().toDouble(&ok);
            if (ok)
                return SqlValue(d);
        }
        return tl::unexpected(invalidInput("double precision", scalarText(value)));
    case ColumnType::boolean:
        if (value.is_boolean())
            return SqlValue(int64_t(value.get<bool>() ? 1 : 0));
        if (value.is_string()) {
            const QString s = q(value.get<std::string>()).trimmed().toLower();
            if (s == QLatin1String("true") || s == QLatin1String("t"))
                return SqlValue(int64_t(1));
            if (s == QLatin1String("false") || s == QLatin1String("f"))
                return SqlValue(int64_t(0));
        }
        return tl::unexpected(invalidInput("boolean", scalarText(value)));
    case ColumnType::jsonb:
        return SqlValue(value.dump());
    case ColumnType::timestamptz: {
        const auto t = value.is_string() ? normalizeTimestamp(q(value.get<std::string>())) : std::nullopt;
        if (!t)
            return tl::unexpected(invalidInput("timestamp with time zone", scalarText(value), "22007"));
        return SqlValue(t->toStdString());
    }
    case ColumnType::date: {
        const QString s = value.is_string() ? q(value.get<std::string>()).trimmed() : QString();
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (!d.isValid() || (s.size() > 10 && s[10] != QLatin1Char('T') && s[10] != QLatin1Char(' ')))
            return tl::unexpected(invalidInput("date", scalarText(value), "22007"));
        return SqlValue(d.toString(Qt::ISODate).toStdString());
    }
    case ColumnType::textArray:
    case ColumnType::uuidArray:
    case ColumnType::bigintArray: {
        if (!value.is_array())
            return tl::unexpected(postgrestError(400, QStringLiteral("22P02"),
                                                 QStringLiteral("malformed array literal: \"%1\"").arg(q(scalarText(value)))));
        nlohmann::json out = nlohmann::json::array();
        for (const auto& e : value) {
            if (e.is_null()) {
                out.push_back(nullptr);
            } else if (column.type == ColumnType::textArray) {
                out.push_back(scalarText(e));
            } else if (column.type == ColumnType::uuidArray) {
                const auto u = e.is_string() ? normalizeUuid(q(e.get<std::string>())) : std::nullopt;
                if (!u)
                    return tl::unexpected(invalidInput("uuid", scalarText(e)));
                out.push_back(u->toStdString());
            } else {
                if (!e.is_number_integer())
                    return tl::unexpected(invalidInput("bigint", scalarText(e)));
                out.push_back(e.get<int64_t>());
            }
        }
        return SqlValue(out.dump());
    }
    }
    return SqlValue(scalarText(value));
}

nlohmann::json fromStored(const Column& column, const SqlStatement& s, int index)
{
    if (s.isNull(index))
        return nullptr;
    switch (column.type) {
    case ColumnType::bigint:
        return s.integer(index);
    case ColumnType::doublePrecision: {
        const double d = s.real(index);
        // PostgreSQL writes a whole double without a fraction.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
            return int64_t(d);
        return d;
    }
    case ColumnType::boolean:
        return s.integer(index) != 0;
    case ColumnType::jsonb:
    case ColumnType::textArray:
    case ColumnType::uuidArray:
    case ColumnType::bigintArray: {
        auto j = nlohmann::json::parse(s.text(index), nullptr, false);
        return j.is_discarded() ? nlohmann::json(nullptr) : j;
    }
    default:
        return s.text(index);
    }
}

namespace rest {

namespace {

void bindValue(SqlStatement& s, int index, const SqlValue& v)
{
    if (std::holds_alternative<std::monostate>(v))
        s.bindNull(index);
    else if (const auto* i = std::get_if<int64_t>(&v))
        s.bind(index, *i);
    else if (const auto* d = std::get_if<double>(&v))
        s.bind(index, *d);
    else
        s.bind(index, std::get<std::string>(v));
}

} // namespace

void bindAll(SqlStatement& s, const std::vector<SqlValue>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        bindValue(s, int(i + 1), values[i]);
}

std::string columnList(const std::vector<std::string>& cols)
{
    std::string out;
    for (size_t i = 0; i < cols.size(); ++i)
        out += (i ? ", " : "") + quoteIdentifier(cols[i]);
    return out;
}

tl::expected<nlohmann::json, HttpResponse> Reader::rows(const Table& table, const std::vector<SelectItem>& select, Where where,
                                                        const std::string& order, int64_t limit, int64_t offset,
                                                        int64_t* total)
{
    // Columns needed: the projected ones plus the keys that embeds join on.
    std::vector<const Column*> cols;
    for (const auto& c : table.columns)
        if (isVisible(ctx_, table, c.name))
            cols.push_back(&c);
    for (const auto& item : select) {
        if (item.embed || item.star)
            continue;
        if (!table.column(item.name) || !isVisible(ctx_, table, item.name))
            return tl::unexpected(missingColumn(table, item.name));
    }
    restrictToOwner(caller_, table, where, false);
    std::string sql = "SELECT ";
    for (size_t i = 0; i < cols.size(); ++i)
        sql += (i ? ", " : "") + quoteIdentifier(cols[i]->name);
    sql += " FROM " + quoteIdentifier(table.name);
    if (!where.sql.empty())
        sql += " WHERE " + where.sql;
    if (total) {
        std::string countSql = "SELECT COUNT(*) FROM " + quoteIdentifier(table.name) + (where.sql.empty() ? "" : " WHERE " + where.sql);
        auto cs = ctx_.db.prepare(countSql);
        if (!cs)
            return tl::unexpected(postgrestError(500, QStringLiteral("XX000"), cs.error().message));
        bindAll(*cs, where.params);
        if (auto r = cs->step(); r && *r)
            *total = cs->integer(0);
    }
    if (!order.empty())
        sql += " ORDER BY " + order;
    else
        sql += " ORDER BY rowid";
    sql += " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
    auto st = ctx_.db.prepare(sql);
    if (!st)
        return tl::unexpected(postgrestError(500, QStringLiteral("XX000"), st.error().message));
    bindAll(*st, where.params);
    nlohmann::json out = nlohmann::json::array();
    for (;;) {
        auto r = st->step();
        if (!r)
            return tl::unexpected(postgrestError(500, QStringLiteral("XX000"), r.error().message));
        if (!*r)
            break;
        nlohmann::json full = nlohmann::json::object();
        for (size_t i = 0; i < cols.size(); ++i)
            full[cols[i]->name] = fromStored(*cols[i], *st, int(i));
        auto projected = project(table, full, select);
        if (!projected)
            return tl::unexpected(projected.error());
        out.push_back(std::move(*projected));
    }
    return out;
}

tl::expected<nlohmann::json, HttpResponse> Reader::project(const Table& table, const nlohmann::json& full,
                                                           const std::vector<SelectItem>& select)
{
    nlohmann::ordered_json ordered = nlohmann::ordered_json::object();
    nlohmann::json out = nlohmann::json::object();
    for (const auto& item : select) {
        if (item.star) {
            for (const auto& [k, v] : full.items())
                out[k] = v;
        } else if (!item.embed) {
            out[item.alias] = full[item.name];
        } else {
            auto embedded = embed(table, full, item);
            if (!embedded)
                return tl::unexpected(embedded.error());
            out[item.alias] = std::move(*embedded);
        }
    }
    return out;
}

tl::expected<nlohmann::json, HttpResponse> Reader::embed(const Table& parent, const nlohmann::json& row, const SelectItem& item)
{
    const Table* target = ctx_.tableVisible(item.name) ? ctx_.schema.table(item.name) : nullptr;
    const auto noRelation = [&] {
        return postgrestError(400, QStringLiteral("PGRST200"),
                              QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                                  .arg(q(parent.name), q(item.name)));
    };
    if (!target)
        return tl::unexpected(noRelation());
    const auto hintFits = [&](const ForeignKey& fk) {
        return item.hint.empty() || item.hint == fk.name || (fk.columns.size() == 1 && item.hint == fk.columns[0]);
    };
    // One-to-many: the target holds a key referencing the parent.
    for (const auto& fk : target->foreignKeys) {
        if (fk.table != parent.name || !hintFits(fk))
            continue;
        Where where;
        for (size_t i = 0; i < fk.columns.size(); ++i) {
            auto v = toStored(*target, *target->column(fk.columns[i]), row.value(fk.references[i], nlohmann::json()));
            if (!v)
                return tl::unexpected(v.error());
            where.params.push_back(*v);
            where.sql += (i ? " AND " : "") + quoteIdentifier(fk.columns[i]) + " = ?" + std::to_string(where.params.size());
        }
        return rows(*target, item.children, where, std::string(), kMaxRows, 0);
    }
    // Many-to-one: the parent holds a key referencing the target.
    for (const auto& fk : parent.foreignKeys) {
        if (fk.table != target->name || !hintFits(fk))
            continue;
        Where where;
        for (size_t i = 0; i < fk.columns.size(); ++i) {
            const auto& v = row.value(fk.columns[i], nlohmann::json());
            if (v.is_null())
                return nlohmann::json(nullptr);
            auto sv = toStored(*target, *target->column(fk.references[i]), v);
            if (!sv)
                return tl::unexpected(sv.error());
            where.params.push_back(*sv);
            where.sql += (i ? " AND " : "") + quoteIdentifier(fk.references[i]) + " = ?" + std::to_string(where.params.size());
        }
        auto found = rows(*target, item.children, where, std::string(), 1, 0);
        if (!found)
            return tl::unexpected(found.error());
        return found->empty() ? nlohmann::json(nullptr) : (*found)[0];
    }
    return tl::unexpected(noRelation());
}


// Reads one stored row (every column, ownership not applied) by its primary key.
std::optional<nlohmann::json> storedRow(const ServiceContext& ctx, const Table& table, const std::vector<SqlValue>& key)
{
    std::string sql = "SELECT ";
    for (size_t i = 0; i < table.columns.size(); ++i)
        sql += (i ? ", " : "") + quoteIdentifier(table.columns[i].name);
    sql += " FROM " + quoteIdentifier(table.name) + " WHERE ";
    for (size_t i = 0; i < table.primaryKey.size(); ++i)
        sql += (i ? " AND " : "") + quoteIdentifier(table.primaryKey[i]) + " = ?" + std::to_string(i + 1);
    auto st = ctx.db.prepare(sql);
    if (!st)
        return std::nullopt;
    bindAll(*st, key);
    auto r = st->step();
    if (!r || !*r)
        return std::nullopt;
    nlohmann::json row = nlohmann::json::object();
    for (size_t i = 0; i < table.columns.size(); ++i)
        row[table.columns[i].name] = fromStored(table.columns[i], *st, int(i));
    return row;
}

nlohmann::json visibleRow(const ServiceContext& ctx, const Table& table, const nlohmann::json& row)
{
    nlohmann::json out = nlohmann::json::object();
    for (const auto& c : table.columns)
        if (isVisible(ctx, table, c.name) && row.contains(c.name))
            out[c.name] = row[c.name];
    return out;
}

std::vector<SqlValue> keyOf(const Table& table, const std::map<std::string, SqlValue>& values)
{
    std::vector<SqlValue> key;
    for (const auto& k : table.primaryKey) {
        const auto it = values.find(k);
        key.push_back(it == values.end() ? SqlValue() : it->second);
    }
    return key;
}

// A column's default; "now()" is the statement's time, the same for every column of it.
SqlValue defaultValue(const std::string& now, const Table& table, const Column& column)
{
    if (!column.defaultExpr)
        return SqlValue();
    const std::string& d = *column.defaultExpr;
    if (d == "now()")
        return SqlValue(now);
    if (d == "gen_random_uuid()")
        return SqlValue(randomUuid().toStdString());
    auto parsed = nlohmann::json::parse(d, nullptr, false);
    auto v = toStored(table, column, parsed.is_discarded() ? nlohmann::json(d) : parsed);
    return v ? *v : SqlValue();
}

// The checks PostgreSQL makes on a row before storing it, with its messages.
Errorable checkRow(const ServiceContext& ctx, const Table& table, const std::map<std::string, SqlValue>& values,
                   const nlohmann::json& row)
{
    for (const auto& c : table.columns) {
        const auto it = values.find(c.name);
        if (!c.nullable && (it == values.end() || std::holds_alternative<std::monostate>(it->second)))
            return tl::unexpected(postgrestError(400, QStringLiteral("23502"),
                                                 QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                                                     .arg(q(c.name), q(table.name))));
    }
    for (const auto& check : table.checks) {
        const auto it = values.find(check.column);
        if (it == values.end() || std::holds_alternative<std::monostate>(it->second))
            continue;
        const nlohmann::json given = row.contains(check.column) ? row[check.column] : nlohmann::json(nullptr);
        bool allowed = false;
        for (const auto& a : check.allowed) {
            auto stored = toStored(table, *table.column(check.column), a);
            if (stored && *stored == it->second)
                allowed = true;
        }
        if (!allowed)
            return tl::unexpected(postgrestError(400, QStringLiteral("23514"),
                                                 QStringLiteral("new row for relation \"%1\" violates check constraint \"%2\"")
                                                     .arg(q(table.name), q(check.name))));
    }
    for (const auto& fk : table.foreignKeys) {
        std::vector<SqlValue> key;
        bool anyNull = false;
        for (const auto& col : fk.columns) {
            const auto it = values.find(col);
            if (it == values.end() || std::holds_alternative<std::monostate>(it->second))
                anyNull = true;
            else
                key.push_back(it->second);
        }
        if (anyNull)
            continue;
        std::string sql = "SELECT 1 FROM " + quoteIdentifier(fk.table) + " WHERE ";
        for (size_t i = 0; i < fk.references.size(); ++i)
            sql += (i ? " AND " : "") + quoteIdentifier(fk.references[i]) + " = ?" + std::to_string(i + 1);
        auto st = ctx.db.prepare(sql);
        if (!st)
            return tl::unexpected(postgrestError(500, QStringLiteral("XX000"), st.error().message));
        bindAll(*st, key);
        auto r = st->step();
        if (!r || !*r)
            return tl::unexpected(postgrestError(409, QStringLiteral("23503"),
                                                 QStringLiteral("insert or update on table \"%1\" violates foreign key constraint \"%2\"")
                                                     .arg(q(table.name), q(fk.name)),
                                                 keyText(fk.columns, row) + " is not present in table \"" + fk.table + "\"."));
    }
    return {};
}

std::optional<std::vector<SqlValue>> conflictingKey(const ServiceContext& ctx, const Table& table,
                                                     const std::vector<std::string>& cols,
                                                     const std::map<std::string, SqlValue>& values)
{
    std::string sql = "SELECT " + columnList(table.primaryKey) + " FROM " + quoteIdentifier(table.name) + " WHERE ";
    std::vector<SqlValue> params;
    for (size_t i = 0; i < cols.size(); ++i) {
        const auto it = values.find(cols[i]);
        if (it == values.end() || std::holds_alternative<std::monostate>(it->second))
            return std::nullopt;   // a null never conflicts
        params.push_back(it->second);
        sql += (i ? " AND " : "") + quoteIdentifier(cols[i]) + " = ?" + std::to_string(i + 1);
    }
    auto st = ctx.db.prepare(sql);
    if (!st)
        return std::nullopt;
    bindAll(*st, params);
    auto r = st->step();
    if (!r || !*r)
        return std::nullopt;
    std::vector<SqlValue> key;
    for (size_t i = 0; i < table.primaryKey.size(); ++i) {
        if (st->columnType(int(i)) == SQLITE_INTEGER)
            key.push_back(st->integer(int(i)));
        else if (st->columnType(int(i)) == SQLITE_FLOAT)
            key.push_back(st->real(int(i)));
        else
            key.push_back(st->text(int(i)));
    }
    return key;
}

nlohmann::json keyColumns(const Table& table, const nlohmann::json& row)
{
    nlohmann::json out = nlohmann::json::object();
    for (const auto& k : table.primaryKey)
        out[k] = row.value(k, nlohmann::json());
    return out;
}


// The payload's columns in stored form; PGRST204 for a column the table lacks.
tl::expected<std::map<std::string, SqlValue>, HttpResponse> storedPayload(const ServiceContext& ctx, const Table& table,
                                                                           const nlohmann::json& row)
{
    std::map<std::string, SqlValue> given;
    for (const auto& [key, value] : row.items()) {
        const Column* c = table.column(key);
        if (!c || !isVisible(ctx, table, key))
            return tl::unexpected(unknownPayloadColumn(table, key));
        auto v = toStored(table, *c, value);
        if (!v)
            return tl::unexpected(v.error());
        given[key] = *v;
    }
    return given;
}

std::vector<SqlValue> keyAt(const SqlStatement& st, size_t count)
{
    std::vector<SqlValue> key;
    for (size_t i = 0; i < count; ++i)
        key.push_back(st.columnType(int(i)) == SQLITE_INTEGER ? SqlValue(st.integer(int(i))) : SqlValue(st.text(int(i))));
    return key;
}

// Primary keys of the rows matching a condition.
tl::expected<std::vector<std::vector<SqlValue>>, HttpResponse> keysWhere(const ServiceContext& ctx, const Table& table,
                                                                          const Where& where)
{
    std::string sql = "SELECT " + columnList(table.primaryKey) + " FROM " + quoteIdentifier(table.name);
    if (!where.sql.empty())
        sql += " WHERE " + where.sql;
    auto st = ctx.db.prepare(sql);
    if (!st)
        return tl::unexpected(postgrestError(500, QStringLiteral("XX000"), st.error().message));
    bindAll(*st, where.params);
    std::vector<std::vector<SqlValue>> keys;
    for (;;) {
        auto r = st->step();
        if (!r || !*r)
            break;
        keys.push_back(keyAt(*st, table.primaryKey.size()));
    }
    return keys;
}

std::string keyCondition(const Table& table, std::vector<SqlValue>& params, const std::vector<SqlValue>& key)
{
    std::string sql;
    for (size_t i = 0; i < table.primaryKey.size(); ++i) {
        params.push_back(key[i]);
        sql += (i ? " AND " : "") + quoteIdentifier(table.primaryKey[i]) + " = ?" + std::to_string(params.size());
    }
    return sql;
}

// Replaces the given columns of one stored row (and stamps its touched columns), after the
// row as it would be stored passes the table's checks. Answers the row as stored.
tl::expected<nlohmann::json, HttpResponse> updateStoredRow(const ServiceContext& ctx, const Table& table,
                                                           const nlohmann::json& existing, const std::vector<SqlValue>& key,
                                                           const std::map<std::string, SqlValue>& given,
                                                           const nlohmann::json& payload)
{
    std::map<std::string, SqlValue> check;
    for (const auto& c : table.columns) {
        auto v = toStored(table, c, existing.value(c.name, nlohmann::json()));
        check[c.name] = v ? *v : SqlValue();
    }
    for (const auto& [k, v] : given)
        check[k] = v;
    if (auto r = checkRow(ctx, table, check, payload); !r)
        return tl::unexpected(r.error());
    const std::string now = ctx.nowTimestamp().toStdString();
    std::string set;
    std::vector<SqlValue> params;
    for (const auto& c : table.columns) {
        const auto it = given.find(c.name);
        if (it == given.end() && !c.touchOnUpdate)
            continue;
        params.push_back(c.touchOnUpdate ? SqlValue(now) : it->second);
        set += (set.empty() ? "" : ", ") + quoteIdentifier(c.name) + " = ?" + std::to_string(params.size());
    }
    const std::string sql = "UPDATE " + quoteIdentifier(table.name) + " SET " + set + " WHERE " + keyCondition(table, params, key);
    auto st = ctx.db.prepare(sql);
    if (!st)
        return tl::unexpected(postgrestError(500, QStringLiteral("XX000"), st.error().message));
    bindAll(*st, params);
    if (auto r = st->run(); !r)
        return tl::unexpected(sqlFailure(table, r.error(), payload));
    std::vector<SqlValue> newKey;
    for (size_t i = 0; i < table.primaryKey.size(); ++i) {
        const auto it = given.find(table.primaryKey[i]);
        newKey.push_back(it != given.end() ? it->second : key[i]);
    }
    const auto stored = storedRow(ctx, table, newKey);
    if (!stored)
        return tl::unexpected(postgrestError(500, QStringLiteral("XX000"), QStringLiteral("updated row vanished")));
    return *stored;
}

} // namespace rest

} // namespace pacted::localservice
