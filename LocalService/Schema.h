#pragma once
// The service's tables, read from one schema file: columns with types, nullability and
// defaults, primary and unique keys, foreign keys, checks and the column that names each
// row's owner. Every identifier that reaches SQL comes from here.

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace pacted::localservice {

enum class ColumnType { uuid, text, bigint, doublePrecision, boolean, jsonb, timestamptz, date, textArray, uuidArray, bigintArray };

struct Column {
    std::string name;
    ColumnType type = ColumnType::text;
    bool nullable = true;
    std::optional<std::string> defaultExpr;   // now(), gen_random_uuid(), or a JSON literal
    bool touchOnUpdate = false;               // set to now() on every update (updated_at)
};

struct ForeignKey {
    std::string name;
    std::vector<std::string> columns;
    std::string table;
    std::vector<std::string> references;
    std::string onDelete;                     // "cascade", "set null" or "" (restrict)
};

struct Check {
    std::string name;
    std::string column;
    std::vector<nlohmann::json> allowed;      // the value must be one of these (or null)
};

struct UniqueKey {
    std::string name;
    std::vector<std::string> columns;
};

struct Table {
    std::string name;
    std::string owner;                        // the column holding the owner's user id; empty: shared table
    std::vector<Column> columns;
    std::vector<std::string> primaryKey;
    std::vector<UniqueKey> unique;
    std::vector<ForeignKey> foreignKeys;
    std::vector<Check> checks;

    const Column* column(const std::string& name) const;
};

class Schema {
public:
    static tl::expected<Schema, QString> parse(const QByteArray& text);
    static tl::expected<Schema, QString> builtIn();

    const Table* table(const std::string& name) const;
    const std::vector<Table>& tables() const { return tables_; }
    const std::vector<std::string>& buckets() const { return buckets_; }
    // SQL that creates every table (idempotent).
    std::vector<std::string> createStatements() const;

private:
    std::vector<Table> tables_;
    std::vector<std::string> buckets_;
};

const char* postgresTypeName(ColumnType type);

} // namespace pacted::localservice
