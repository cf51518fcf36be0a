#include "LocalService/RestParts.h"

#include <algorithm>

namespace pacted::localservice::rest {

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

namespace {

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

} // namespace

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

tl::expected<Paging, HttpResponse> pagingOf(const HttpRequest& request, int64_t maxRows)
{
    Paging p;
    p.limit = maxRows;
    bool ok = true;
    if (request.hasQuery(QStringLiteral("limit"))) {
        const qint64 l = request.queryValue(QStringLiteral("limit")).toLongLong(&ok);
        if (!ok || l < 0)
            return tl::unexpected(parseError(QStringLiteral("\"failed to parse limit\"")));
        p.limit = std::min<int64_t>(l, maxRows);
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
                p.limit = std::min<int64_t>(std::min<int64_t>(p.limit, to - from + 1), maxRows);
        }
    }
    return p;
}

} // namespace pacted::localservice::rest
