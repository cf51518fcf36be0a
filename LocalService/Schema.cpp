#include "LocalService/Schema.h"

#include "LocalService/Sqlite.h"

#include <QFile>
#include <QRegularExpression>

static void initLocalServiceResources() { Q_INIT_RESOURCE(LocalService); }

namespace pacted::localservice {

const Column* Table::column(const std::string& name) const
{
    for (const auto& c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

const char* postgresTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::uuid: return "uuid";
    case ColumnType::text: return "text";
    case ColumnType::bigint: return "int8";
    case ColumnType::doublePrecision: return "float8";
    case ColumnType::boolean: return "bool";
    case ColumnType::jsonb: return "jsonb";
    case ColumnType::timestamptz: return "timestamptz";
    case ColumnType::date: return "date";
    case ColumnType::textArray: return "_text";
    case ColumnType::uuidArray: return "_uuid";
    case ColumnType::bigintArray: return "_int8";
    }
    return "text";
}

namespace {

std::optional<ColumnType> typeNamed(const std::string& t)
{
    static const std::map<std::string, ColumnType> types = {
        {"uuid", ColumnType::uuid}, {"text", ColumnType::text}, {"bigint", ColumnType::bigint},
        {"double", ColumnType::doublePrecision}, {"boolean", ColumnType::boolean}, {"jsonb", ColumnType::jsonb},
        {"timestamptz", ColumnType::timestamptz}, {"date", ColumnType::date}, {"text[]", ColumnType::textArray},
        {"uuid[]", ColumnType::uuidArray}, {"bigint[]", ColumnType::bigintArray}};
    const auto it = types.find(t);
    if (it == types.end())
        return std::nullopt;
    return it->second;
}

bool validIdentifier(const std::string& s)
{
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return re.match(QString::fromStdString(s)).hasMatch();
}

// "name type [not null] [default EXPR] [touch]"
tl::expected<Column, QString> parseColumn(const std::string& definition)
{
    const QStringList words = QString::fromStdString(definition).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return tl::unexpected(QStringLiteral("column needs a name and a type: %1").arg(QString::fromStdString(definition)));
    Column c;
    c.name = words[0].toStdString();
    if (!validIdentifier(c.name))
        return tl::unexpected(QStringLiteral("bad column name %1").arg(words[0]));
    const auto type = typeNamed(words[1].toStdString());
    if (!type)
        return tl::unexpected(QStringLiteral("unknown type %1").arg(words[1]));
    c.type = *type;
    for (qsizetype i = 2; i < words.size(); ++i) {
        const QString w = words[i];
        if (w == QLatin1String("not") && i + 1 < words.size() && words[i + 1] == QLatin1String("null")) {
            c.nullable = false;
            ++i;
        } else if (w == QLatin1String("default") && i + 1 < words.size()) {
            c.defaultExpr = words[++i].toStdString();
        } else if (w == QLatin1String("touch")) {
            c.touchOnUpdate = true;
        } else {
            return tl::unexpected(QStringLiteral("unknown column word %1 in %2").arg(w, QString::fromStdString(definition)));
        }
    }
    return c;
}

std::vector<std::string> stringList(const nlohmann::ordered_json& j)
{
    std::vector<std::string> out;
    if (j.is_array())
        for (const auto& v : j)
            if (v.is_string())
                out.push_back(v.get<std::string>());
    return out;
}

const char* sqliteType(ColumnType type)
{
    switch (type) {
    case ColumnType::bigint:
    case ColumnType::boolean: return "INTEGER";
    case ColumnType::doublePrecision: return "REAL";
    default: return "TEXT";
    }
}

} // namespace

tl::expected<Schema, QString> Schema::parse(const QByteArray& text)
{
    const auto doc = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (!doc.is_object() || !doc.contains("tables") || !doc["tables"].is_object())
        return tl::unexpected(QStringLiteral("schema: expected an object with \"tables\""));
    Schema schema;
    schema.buckets_ = stringList(doc.value("buckets", nlohmann::ordered_json::array()));
    for (const auto& [name, definition] : doc["tables"].items()) {
        Table t;
        t.name = name;
        if (!validIdentifier(t.name))
            return tl::unexpected(QStringLiteral("schema: bad table name %1").arg(QString::fromStdString(name)));
        // "owner": null makes a shared table: signed-in people read every row, only the
        // service role writes.
        if (definition.contains("owner") && definition["owner"].is_null())
            t.owner.clear();
        else
            t.owner = definition.value("owner", std::string("user_id"));
        for (const auto& col : definition.value("columns", nlohmann::ordered_json::array())) {
            auto c = parseColumn(col.get<std::string>());
            if (!c)
                return tl::unexpected(QStringLiteral("schema: %1: %2").arg(QString::fromStdString(name), c.error()));
            t.columns.push_back(*c);
        }
        t.primaryKey = stringList(definition.value("primary_key", nlohmann::ordered_json::array({"id"})));
        for (const auto& u : definition.value("unique", nlohmann::ordered_json::array()))
            t.unique.push_back({u.value("name", std::string()), stringList(u["columns"])});
        for (const auto& f : definition.value("foreign_keys", nlohmann::ordered_json::array()))
            t.foreignKeys.push_back({f.value("name", std::string()), stringList(f["columns"]), f.value("table", std::string()),
                                     stringList(f["references"]), f.value("on_delete", std::string())});
        for (const auto& c : definition.value("checks", nlohmann::ordered_json::array())) {
            Check check{c.value("name", std::string()), c.value("column", std::string()), {}};
            for (const auto& v : c["in"])
                check.allowed.push_back(nlohmann::json::parse(v.dump()));
            t.checks.push_back(check);
        }
        // Every named column must exist.
        std::vector<std::string> named = t.primaryKey;
        if (!t.owner.empty())
            named.push_back(t.owner);
        for (const auto& u : t.unique)
            named.insert(named.end(), u.columns.begin(), u.columns.end());
        for (const auto& f : t.foreignKeys)
            named.insert(named.end(), f.columns.begin(), f.columns.end());
        for (const auto& c : t.checks)
            named.push_back(c.column);
        for (const auto& n : named)
            if (!t.column(n))
                return tl::unexpected(QStringLiteral("schema: %1 names unknown column %2")
                                          .arg(QString::fromStdString(name), QString::fromStdString(n)));
        schema.tables_.push_back(std::move(t));
    }
    for (const auto& t : schema.tables_)
        for (const auto& f : t.foreignKeys) {
            const Table* ref = schema.table(f.table);
            if (!ref)
                return tl::unexpected(QStringLiteral("schema: %1 references unknown table %2")
                                          .arg(QString::fromStdString(t.name), QString::fromStdString(f.table)));
            for (const auto& r : f.references)
                if (!ref->column(r))
                    return tl::unexpected(QStringLiteral("schema: %1 references unknown column %2.%3")
                                              .arg(QString::fromStdString(t.name), QString::fromStdString(f.table),
                                                   QString::fromStdString(r)));
        }
    return schema;
}

tl::expected<Schema, QString> Schema::builtIn()
{
    initLocalServiceResources();
    QFile file(QStringLiteral(":/localservice/schema.json"));
    if (!file.open(QIODevice::ReadOnly))
        return tl::unexpected(QStringLiteral("schema: built-in schema.json is missing"));
    return parse(file.readAll());
}

const Table* Schema::table(const std::string& name) const
{
    for (const auto& t : tables_)
        if (t.name == name)
            return &t;
    return nullptr;
}

std::vector<std::string> Schema::createStatements() const
{
    std::vector<std::string> out;
    for (const auto& t : tables_) {
        std::string sql = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(t.name) + " (";
        bool first = true;
        for (const auto& c : t.columns) {
            if (!first)
                sql += ", ";
            first = false;
            sql += quoteIdentifier(c.name) + " " + sqliteType(c.type);
            if (!c.nullable)
                sql += " NOT NULL";
        }
        const auto list = [](const std::vector<std::string>& cols) {
            std::string s;
            for (size_t i = 0; i < cols.size(); ++i)
                s += (i ? ", " : "") + quoteIdentifier(cols[i]);
            return s;
        };
        sql += ", PRIMARY KEY (" + list(t.primaryKey) + ")";
        for (const auto& u : t.unique)
            sql += ", UNIQUE (" + list(u.columns) + ")";
        for (const auto& f : t.foreignKeys) {
            sql += ", FOREIGN KEY (" + list(f.columns) + ") REFERENCES " + quoteIdentifier(f.table) + " (" + list(f.references) + ")";
            if (f.onDelete == "cascade")
                sql += " ON DELETE CASCADE";
            else if (f.onDelete == "set null")
                sql += " ON DELETE SET NULL";
        }
        sql += ")";
        out.push_back(sql);
    }
    return out;
}

} // namespace pacted::localservice
