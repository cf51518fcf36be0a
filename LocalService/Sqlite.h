#pragma once
// A thin RAII layer over the SQLite C API: one connection, prepared statements with
// bound parameters, and the extended result code of the last failure.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tl/expected.hpp>

struct sqlite3;
struct sqlite3_stmt;

namespace pacted::localservice {

struct SqlError {
    int code = 0;          // extended result code
    QString message;
};

class SqlStatement;

class SqlDatabase {
public:
    SqlDatabase() = default;
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // Opens a file (created when missing) or, for an empty path, a private in-memory database.
    tl::expected<void, SqlError> open(const QString& path);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    tl::expected<void, SqlError> exec(const std::string& sql);
    tl::expected<SqlStatement, SqlError> prepare(const std::string& sql);
    int64_t changes() const;
    SqlError lastError() const;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// One prepared statement; parameters are bound by 1-based index.
class SqlStatement {
public:
    SqlStatement() = default;
    SqlStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&& other) noexcept;
    ~SqlStatement();

    void bindNull(int index);
    void bind(int index, int64_t value);
    void bind(int index, double value);
    void bind(int index, const std::string& text);
    void bindBlob(int index, const QByteArray& bytes);

    // true when a row is available, false when done.
    tl::expected<bool, SqlError> step();
    tl::expected<void, SqlError> run();   // step until done

    int columnCount() const;
    int columnType(int index) const;      // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    bool isNull(int index) const;
    int64_t integer(int index) const;
    double real(int index) const;
    std::string text(int index) const;
    QByteArray blob(int index) const;

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs a transaction that rolls back unless committed.
class SqlTransaction {
public:
    explicit SqlTransaction(SqlDatabase& db);
    ~SqlTransaction();
    tl::expected<void, SqlError> commit();
    bool ok() const { return began_; }

private:
    SqlDatabase& db_;
    bool began_ = false;
    bool done_ = false;
};

// Double-quotes an identifier that the caller has already checked against the schema.
std::string quoteIdentifier(const std::string& name);

} // namespace pacted::localservice
