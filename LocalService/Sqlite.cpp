#include "LocalService/Sqlite.h"

#include <sqlite3.h>

namespace pacted::localservice {

namespace {
SqlError errorOf(sqlite3* db, int rc)
{
    SqlError e;
    e.code = db ? sqlite3_extended_errcode(db) : rc;
    e.message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    return e;
}
} // namespace

SqlDatabase::~SqlDatabase() { close(); }

tl::expected<void, SqlError> SqlDatabase::open(const QString& path)
{
    close();
    const QByteArray name = path.isEmpty() ? QByteArray(":memory:") : path.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        SqlError e = errorOf(db_, rc);
        close();
        return tl::unexpected(e);
    }
    sqlite3_extended_result_codes(db_, 1);
    if (auto r = exec("PRAGMA foreign_keys = ON"); !r)
        return r;
    if (!path.isEmpty()) {
        if (auto r = exec("PRAGMA journal_mode = WAL"); !r)
            return r;
    }
    return {};
}

void SqlDatabase::close()
{
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

tl::expected<void, SqlError> SqlDatabase::exec(const std::string& sql)
{
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
    if (msg)
        sqlite3_free(msg);
    if (rc != SQLITE_OK)
        return tl::unexpected(errorOf(db_, rc));
    return {};
}

tl::expected<SqlStatement, SqlError> SqlDatabase::prepare(const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        return tl::unexpected(errorOf(db_, rc));
    return SqlStatement(db_, stmt);
}

int64_t SqlDatabase::changes() const { return sqlite3_changes64(db_); }

SqlError SqlDatabase::lastError() const { return errorOf(db_, SQLITE_ERROR); }

SqlStatement::SqlStatement(SqlStatement&& other) noexcept : db_(other.db_), stmt_(other.stmt_)
{
    other.stmt_ = nullptr;
}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept
{
    if (this != &other) {
        if (stmt_)
            sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

SqlStatement::~SqlStatement()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

void SqlStatement::bindNull(int index) { sqlite3_bind_null(stmt_, index); }
void SqlStatement::bind(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
void SqlStatement::bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }
void SqlStatement::bind(int index, const std::string& text)
{
    sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}
void SqlStatement::bindBlob(int index, const QByteArray& bytes)
{
    sqlite3_bind_blob(stmt_, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

tl::expected<bool, SqlError> SqlStatement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return tl::unexpected(errorOf(db_, rc));
}

tl::expected<void, SqlError> SqlStatement::run()
{
    for (;;) {
        auto r = step();
        if (!r)
            return tl::unexpected(r.error());
        if (!*r)
            return {};
    }
}

int SqlStatement::columnCount() const { return sqlite3_column_count(stmt_); }
int SqlStatement::columnType(int index) const { return sqlite3_column_type(stmt_, index); }
bool SqlStatement::isNull(int index) const { return columnType(index) == SQLITE_NULL; }
int64_t SqlStatement::integer(int index) const { return sqlite3_column_int64(stmt_, index); }
double SqlStatement::real(int index) const { return sqlite3_column_double(stmt_, index); }
std::string SqlStatement::text(int index) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    const int n = sqlite3_column_bytes(stmt_, index);
    return p ? std::string(p, size_t(n)) : std::string();
}
QByteArray SqlStatement::blob(int index) const
{
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
    const int n = sqlite3_column_bytes(stmt_, index);
    return p ? QByteArray(p, n) : QByteArray();
}

SqlTransaction::SqlTransaction(SqlDatabase& db) : db_(db)
{
    began_ = bool(db_.exec("BEGIN IMMEDIATE"));
}

SqlTransaction::~SqlTransaction()
{
    if (began_ && !done_)
        (void)db_.exec("ROLLBACK");
}

tl::expected<void, SqlError> SqlTransaction::commit()
{
    done_ = true;
    return db_.exec("COMMIT");
}

std::string quoteIdentifier(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace pacted::localservice
