#include "LocalService/Rest.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <set>

#include <sqlite3.h>

namespace pacted::localservice {

namespace {

constexpr int64_t kMaxRows = 1000;

using Errorable = tl::expected<void, HttpResponse>;

QString q(const std::string& s) { return QString::fromStdString(s); }

HttpResponse invalidInput(const char* typeName, const std::string& text, const char* code = "22P02")
{
    return postgrestError(400, QString::fromLatin1(code),
                          QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(QLatin1String(typeName), q(text)));
}

std::string scalarText(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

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

HttpResponse invalidJson(const QString& message = QStringLiteral("Empty or invalid json"))
{
    return postgrestError(400, QStringLiteral("PGRST102"), message);
}

HttpResponse parseError(const QString& message, const QString& details = {})
{
    return postgrestError(400, QStringLiteral("PGRST100"), message,
                          details.isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(details.toStdString()));
}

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

bool isVisible(const ServiceContext& ctx, const Table& t, const std::string& c) { return ctx.columnVisible(t.name, c); }

// ---- select lists -------------------------------------------------------------------

struct SelectItem {
    std::string alias;                      // key in the answer
    std::string name;                       // column or embedded table
    std::string hint;                       // after "!"
    bool embed = false;
    bool star = false;
    std::vector<SelectItem> children;       // of an embed
};

std::vector<std::string> splitTopLevel(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted) {
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            else if (c == sep && depth == 0) {
                parts.push_back(cur);
                cur.clear();
                continue;
            }
        }
        cur += c;
    }
    parts.push_back(cur);
    return parts;
}

tl::expected<std::vector<SelectItem>, HttpResponse> parseSelect(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t'; }), text.end());
    std::vector<SelectItem> items;
    if (text.empty())
        text = "*";
    for (const std::string& raw : splitTopLevel(text, ',')) {
        if (raw.empty())
            return tl::unexpected(parseError(QStringLiteral("\"failed to parse select parameter (%1)\"").arg(q(text))));
        SelectItem item;
        std::string body = raw;
        const auto paren = body.find('(');
        if (paren != std::string::npos) {
            if (body.back() != ')')
                return tl::unexpected(parseError(QStringLiteral("\"failed to parse select parameter (%1)\"").arg(q(text))));
            auto sub = parseSelect(body.substr(paren + 1, body.size() - paren - 2));
            if (!sub)
                return tl::unexpected(sub.error());
            item.children = std::move(*sub);
            item.embed = true;
            body = body.substr(0, paren);
        }
        const auto colon = body.find(':');
        if (colon != std::string::npos && body.compare(colon, 2, "::") != 0) {
            item.alias = body.substr(0, colon);
            body = body.substr(colon + 1);
        }
        const auto cast = body.find("::");
        if (cast != std::string::npos)
            body = body.substr(0, cast);
        const auto bang = body.find('!');
        if (bang != std::string::npos) {
            item.hint = body.substr(bang + 1);
            body = body.substr(0, bang);
        }
        item.name = body;
        item.star = body == "*";
        if (item.alias.empty())
            item.alias = item.name;
        items.push_back(std::move(item));
    }
    return items;
}

// ---- filters ------------------------------------------------------------------------

struct Where {
    std::string sql;
    std::vector<SqlValue> params;
};

tl::expected<SqlValue, HttpResponse> filterValue(const Table& table, const Column& column, const QString& text)
{
    if (column.type == ColumnType::jsonb || column.type == ColumnType::textArray || column.type == ColumnType::uuidArray
        || column.type == ColumnType::bigintArray) {
        auto parsed = nlohmann::json::parse(text.toStdString(), nullptr, false);
        if (parsed.is_discarded())
            return SqlValue(text.toStdString());
        return SqlValue(parsed.dump());
    }
    return toStored(table, column, nlohmann::json(text.toStdString()));
}

std::vector<QString> parseInList(const QString& text, bool* ok)
{
    std::vector<QString> out;
    *ok = text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')'));
    if (!*ok)
        return out;
    const QString inner = text.mid(1, text.size() - 2);
    if (inner.isEmpty())
        return out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (c == QLatin1Char('\\') && i + 1 < inner.size()) {
            cur += inner[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// Inside a logic tree a value may be written in double quotes (to hold "," or "()"):
// "title.eq.\"a,b\"" compares with a,b. Lists keep their quotes for parseInList.
QString unquoted(const QString& opAndValue)
{
    const qsizetype dot = opAndValue.indexOf(QLatin1Char('.'), opAndValue.startsWith(QLatin1String("not.")) ? 4 : 0);
    if (dot < 0)
        return opAndValue;
    QString value = opAndValue.mid(dot + 1);
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
        value = value.mid(1, value.size() - 2);
        value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        return opAndValue.left(dot + 1) + value;
    }
    return opAndValue;
}

class FilterBuilder {
public:
    FilterBuilder(const ServiceContext& ctx, const Table& table) : ctx_(ctx), table_(table) {}

    // One "column=op.value" condition.
    Errorable leaf(const std::string& column, const QString& expr, Where& out)
    {
        QString e = expr;
        bool negate = false;
        if (e.startsWith(QLatin1String("not."))) {
            negate = true;
            e = e.mid(4);
        }
        const qsizetype dot = e.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return tl::unexpected(parseError(QStringLiteral("\"failed to parse filter (%1)\" (line 1, column %2)").arg(expr).arg(expr.size() + 1)));
        const QString op = e.left(dot);
        const QString value = e.mid(dot + 1);
        const Column* col = table_.column(column);
        if (!col || !isVisible(ctx_, table_, column))
            return tl::unexpected(missingColumn(table_, column));
        const std::string c = quoteIdentifier(column);
        std::string sql;
        static const std::map<QString, std::string> comparisons = {
            {QStringLiteral("eq"), "="}, {QStringLiteral("neq"), "<>"}, {QStringLiteral("gt"), ">"},
            {QStringLiteral("gte"), ">="}, {QStringLiteral("lt"), "<"}, {QStringLiteral("lte"), "<="}};
        if (auto it = comparisons.find(op); it != comparisons.end()) {
            auto v = filterValue(table_, *col, value);
            if (!v)
                return tl::unexpected(v.error());
            out.params.push_back(*v);
            sql = c + " " + it->second + " ?" + std::to_string(out.params.size());
        } else if (op == QLatin1String("like") || op == QLatin1String("ilike")) {
            QString pattern = value;
            pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
            out.params.push_back(pattern.toStdString());
            sql = (op == QLatin1String("like") ? "(" + c + " GLOB ?" + std::to_string(out.params.size()) + ")"
                                               : "(" + c + " LIKE ?" + std::to_string(out.params.size()) + ")");
            if (op == QLatin1String("like")) {
                // GLOB is case-sensitive like LIKE in PostgreSQL; translate the wildcards.
                QString glob = value;
                glob.replace(QLatin1Char('*'), QLatin1Char('%'));
                std::string g;
                for (QChar ch : glob) {
                    if (ch == QLatin1Char('%'))
                        g += '*';
                    else if (ch == QLatin1Char('_'))
                        g += '?';
                    else if (ch == QLatin1Char('[') || ch == QLatin1Char('*') || ch == QLatin1Char('?'))
                        g += std::string("[") + char(ch.unicode()) + "]";
                    else
                        g += QString(ch).toStdString();
                }
                out.params.back() = g;
            }
        } else if (op == QLatin1String("is")) {
            const QString v = value.toLower();
            if (v == QLatin1String("null"))
                sql = c + " IS NULL";
            else if (v == QLatin1String("true"))
                sql = c + " IS 1";
            else if (v == QLatin1String("false"))
                sql = c + " IS 0";
            else if (v == QLatin1String("unknown"))
                sql = c + " IS NULL";
            else
                return tl::unexpected(parseError(QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 4)").arg(expr)));
        } else if (op == QLatin1String("in")) {
            bool ok = false;
            const auto values = parseInList(value, &ok);
            if (!ok)
                return tl::unexpected(parseError(QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 4)").arg(expr)));
            if (values.empty()) {
                sql = "0";
            } else {
                sql = c + " IN (";
                for (size_t i = 0; i < values.size(); ++i) {
                    auto v = filterValue(table_, *col, values[i]);
                    if (!v)
                        return tl::unexpected(v.error());
                    out.params.push_back(*v);
                    sql += (i ? ", ?" : "?") + std::to_string(out.params.size());
                }
                sql += ")";
            }
        } else {
            return tl::unexpected(parseError(QStringLiteral("\"failed to parse filter (%1)\" (line 1, column %2)")
                                                 .arg(expr).arg(op.size() + 1)));
        }
        out.sql = negate ? "NOT (" + sql + ")" : sql;
        return {};
    }

    // "(a.eq.1,b.gt.2,and(c.eq.3,d.is.null))" joined by `join`.
    Errorable group(const QString& text, const std::string& join, bool negate, Where& out)
    {
        const QString t = text.trimmed();
        if (!t.startsWith(QLatin1Char('(')) || !t.endsWith(QLatin1Char(')')))
            return tl::unexpected(parseError(QStringLiteral("\"failed to parse logic tree (%1)\" (line 1, column 1)").arg(text)));
        std::vector<std::string> parts;
        for (const std::string& part : splitTopLevel(t.mid(1, t.size() - 2).toStdString(), ',')) {
            Where w;
            w.params = out.params;
            const QString p = q(part);
            bool neg = false;
            QString body = p;
            if (body.startsWith(QLatin1String("not."))) {
                neg = true;
                body = body.mid(4);
            }
            if (body.startsWith(QLatin1String("or(")) || body.startsWith(QLatin1String("and("))) {
                const bool isOr = body.startsWith(QLatin1String("or("));
                if (auto r = group(body.mid(isOr ? 2 : 3), isOr ? " OR " : " AND ", neg, w); !r)
                    return r;
            } else {
                const qsizetype dot = p.indexOf(QLatin1Char('.'));
                if (dot < 0)
                    return tl::unexpected(parseError(QStringLiteral("\"failed to parse logic tree (%1)\" (line 1, column 1)").arg(text)));
                if (auto r = leaf(p.left(dot).toStdString(), unquoted(p.mid(dot + 1)), w); !r)
                    return r;
            }
            parts.push_back(w.sql);
            out.params = std::move(w.params);
        }
        std::string sql = "(";
        for (size_t i = 0; i < parts.size(); ++i)
            sql += (i ? join : "") + parts[i];
        sql += ")";
        out.sql = negate ? "NOT " + sql : sql;
        return {};
    }

private:
    const ServiceContext& ctx_;
    const Table& table_;
};

const std::set<QString>& reservedParams()
{
    static const std::set<QString> r = {QStringLiteral("select"), QStringLiteral("order"), QStringLiteral("limit"),
                                        QStringLiteral("offset"), QStringLiteral("on_conflict"), QStringLiteral("columns"),
                                        QStringLiteral("apikey")};
    return r;
}

tl::expected<Where, HttpResponse> whereOf(const ServiceContext& ctx, const Table& table, const HttpRequest& request,
                                          bool* hasFilters)
{
    Where where;
    std::vector<std::string> parts;
    FilterBuilder builder(ctx, table);
    *hasFilters = false;
    for (const auto& [key, value] : request.query) {
        if (reservedParams().count(key))
            continue;
        Where w;
        w.params = where.params;
        if (key == QLatin1String("or") || key == QLatin1String("and") || key == QLatin1String("not.or")
            || key == QLatin1String("not.and")) {
            const bool isOr = key.endsWith(QLatin1String("or"));
            if (auto r = builder.group(value, isOr ? " OR " : " AND ", key.startsWith(QLatin1String("not.")), w); !r)
                return tl::unexpected(r.error());
        } else {
            if (key.contains(QLatin1Char('.')))
                return tl::unexpected(parseError(QStringLiteral("filters on embedded resources are not supported here")));
            if (auto r = builder.leaf(key.toStdString(), value, w); !r)
                return tl::unexpected(r.error());
        }
        *hasFilters = true;
        parts.push_back(w.sql);
        where.params = std::move(w.params);
    }
    for (size_t i = 0; i < parts.size(); ++i)
        where.sql += (i ? " AND " : "") + parts[i];
    return where;
}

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

tl::expected<std::string, HttpResponse> orderOf(const ServiceContext& ctx, const Table& table, const QString& text)
{
    if (text.isEmpty())
        return std::string();
    std::string out;
    for (const QString& term : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = term.split(QLatin1Char('.'));
        const std::string column = parts.value(0).toStdString();
        if (!table.column(column) || !isVisible(ctx, table, column))
            return tl::unexpected(missingColumn(table, column));
        bool desc = false;
        std::optional<bool> nullsFirst;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString p = parts[i];
            if (p == QLatin1String("asc"))
                desc = false;
            else if (p == QLatin1String("desc"))
                desc = true;
            else if (p == QLatin1String("nullsfirst"))
                nullsFirst = true;
            else if (p == QLatin1String("nullslast"))
                nullsFirst = false;
            else
                return tl::unexpected(parseError(QStringLiteral("\"failed to parse order (%1)\" (line 1, column %2)").arg(text).arg(1)));
        }
        // PostgreSQL puts nulls last ascending and first descending unless told.
        const bool first = nullsFirst.value_or(desc);
        out += (out.empty() ? "" : ", ") + quoteIdentifier(column) + (desc ? " DESC" : " ASC") + (first ? " NULLS FIRST" : " NULLS LAST");
    }
    return out;
}

struct Prefer {
    std::string returnMode = "minimal";
    std::string resolution;
    std::string count;
    std::string missing;
    bool returnGiven = false;
};

Prefer preferOf(const HttpRequest& request)
{
    Prefer p;
    for (const auto& [k, v] : request.headers) {
        if (k != "prefer")
            continue;
        for (const QByteArray& raw : v.split(',')) {
            const QByteArray item = raw.trimmed();
            const qsizetype eq = item.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = item.left(eq).trimmed();
            const std::string value = item.mid(eq + 1).trimmed().toStdString();
            if (key == "return") {
                p.returnMode = value;
                p.returnGiven = true;
            } else if (key == "resolution")
                p.resolution = value;
            else if (key == "count")
                p.count = value;
            else if (key == "missing")
                p.missing = value;
        }
    }
    return p;
}

bool wantsSingleObject(const HttpRequest& request)
{
    return request.header("accept").contains("application/vnd.pgrst.object+json");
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

} // namespace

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

// ---- service ------------------------------------------------------------------------

namespace {

class Reader {
public:
    Reader(const ServiceContext& ctx, const Caller& caller) : ctx_(ctx), caller_(caller) {}

    // Rows of `table` matching `where`, projected through `select`, with embeds resolved.
    tl::expected<nlohmann::json, HttpResponse> rows(const Table& table, const std::vector<SelectItem>& select, Where where,
                                                    const std::string& order, int64_t limit, int64_t offset,
                                                    int64_t* total = nullptr)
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

private:
    tl::expected<nlohmann::json, HttpResponse> project(const Table& table, const nlohmann::json& full,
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

    tl::expected<nlohmann::json, HttpResponse> embed(const Table& parent, const nlohmann::json& row, const SelectItem& item)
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

    const ServiceContext& ctx_;
    const Caller& caller_;
};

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

} // namespace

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
        return postgrestError(401, QStringLiteral("PGRST301"), caller.error());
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

namespace {

struct Paging {
    int64_t limit = kMaxRows;
    int64_t offset = 0;
};

tl::expected<Paging, HttpResponse> pagingOf(const HttpRequest& request)
{
    Paging p;
    bool ok = true;
    if (request.hasQuery(QStringLiteral("limit"))) {
        const qint64 l = request.queryValue(QStringLiteral("limit")).toLongLong(&ok);
        if (!ok || l < 0)
            return tl::unexpected(parseError(QStringLiteral("\"failed to parse limit\"")));
        p.limit = std::min<int64_t>(l, kMaxRows);
    }
    if (request.hasQuery(QStringLiteral("offset"))) {
        const qint64 o = request.queryValue(QStringLiteral("offset")).toLongLong(&ok);
        if (!ok || o < 0)
            return tl::unexpected(parseError(QStringLiteral("\"failed to parse offset\"")));
        p.offset = o;
    }
    const QByteArray range = request.header("range");
    if (!range.isEmpty()) {
        QByteArray r = range;
        if (r.startsWith("items="))
            r = r.mid(6);
        const QList<QByteArray> parts = r.split('-');
        const qint64 from = parts.value(0).toLongLong(&ok);
        if (ok) {
            p.offset = from;
            bool okTo = false;
            const qint64 to = parts.value(1).toLongLong(&okTo);
            if (okTo && to >= from)
                p.limit = std::min<int64_t>(std::min<int64_t>(p.limit, to - from + 1), kMaxRows);
        }
    }
    return p;
}

QByteArray contentRange(int64_t offset, size_t count, std::optional<int64_t> total)
{
    const QByteArray t = total ? QByteArray::number(qint64(*total)) : QByteArray("*");
    if (count == 0)
        return "*/" + t;
    return QByteArray::number(qint64(offset)) + '-' + QByteArray::number(qint64(offset + int64_t(count) - 1)) + '/' + t;
}

} // namespace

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
    auto paging = pagingOf(request);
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
    HttpResponse r = HttpResponse::json(200, *rows);
    r.setHeader("Content-Range", contentRange(paging->offset, rows->size(),
                                              prefer.count.empty() ? std::nullopt : std::optional<int64_t>(total)));
    return r;
}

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

namespace {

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

} // namespace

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
            // A named column missing from a row is null, or its default with missing=default.
            options.missingAsDefault = prefer.missing == "default";
            for (auto& r : rows) {
                nlohmann::json kept = nlohmann::json::object();
                for (const auto& k : keep) {
                    if (r.contains(k))
                        kept[k] = r[k];
                    else if (!options.missingAsDefault)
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
        auto paging = pagingOf(request);
        if (!paging)
            return paging.error();
        nlohmann::json page = nlohmann::json::array();
        for (int64_t i = paging->offset; i < int64_t(value.size()) && int64_t(page.size()) < paging->limit; ++i)
            page.push_back(value[size_t(i)]);
        value = page;
    }
    return HttpResponse::json(200, value);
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
