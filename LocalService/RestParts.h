#pragma once
// The pieces the /rest/v1 service is built from, shared by its source files:
// query parsing (RestQuery.cpp), SQL building and stored rows (RestSql.cpp), row
// ownership and the row operations (RestOwnership.cpp), and the answers (RestResponses.cpp).

#include "LocalService/Rest.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pacted::localservice::rest {

constexpr int64_t kMaxRows = 1000;

using Errorable = tl::expected<void, HttpResponse>;

inline QString q(const std::string& s) { return QString::fromStdString(s); }
inline std::string scalarText(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }
inline bool isVisible(const ServiceContext& ctx, const Table& t, const std::string& c) { return ctx.columnVisible(t.name, c); }

// ---- answers ------------------------------------------------------------------------

HttpResponse invalidInput(const char* typeName, const std::string& text, const char* code = "22P02");
HttpResponse rlsRefusal(const Caller& caller, const Table& table);
HttpResponse missingTable(const std::string& name);
HttpResponse missingColumn(const Table& table, const std::string& column);
HttpResponse unknownPayloadColumn(const Table& table, const std::string& column);
HttpResponse invalidJson(const QString& message = QStringLiteral("Empty or invalid json"));
HttpResponse parseError(const QString& message, const QString& details = {});
HttpResponse singleObjectRefusal(size_t rows);
HttpResponse sqlFailure(const Table& table, const SqlError& e, const nlohmann::json& row);
std::string keyText(const std::vector<std::string>& cols, const nlohmann::json& row);
QByteArray contentRange(int64_t offset, size_t count, std::optional<int64_t> total);

// ---- query parsing ------------------------------------------------------------------

struct SelectItem {
    std::string alias;                      // key in the answer
    std::string name;                       // column or embedded table
    std::string hint;                       // after "!"
    bool embed = false;
    bool star = false;
    std::vector<SelectItem> children;       // of an embed
};

struct Where {
    std::string sql;
    std::vector<SqlValue> params;
};

struct Prefer {
    std::string returnMode = "minimal";
    std::string resolution;
    std::string count;
    std::string missing;
    bool returnGiven = false;
};

struct Paging {
    int64_t limit = kMaxRows;
    int64_t offset = 0;
};

std::vector<std::string> splitTopLevel(const std::string& text, char sep);
tl::expected<std::vector<SelectItem>, HttpResponse> parseSelect(std::string text);
const std::set<QString>& reservedParams();
tl::expected<Where, HttpResponse> whereOf(const ServiceContext& ctx, const Table& table, const HttpRequest& request,
                                          bool* hasFilters);
tl::expected<std::string, HttpResponse> orderOf(const ServiceContext& ctx, const Table& table, const QString& text);
Prefer preferOf(const HttpRequest& request);
bool wantsSingleObject(const HttpRequest& request);
// The rows a read asks for, never more than `maxRows`.
tl::expected<Paging, HttpResponse> pagingOf(const HttpRequest& request, int64_t maxRows);

// ---- SQL building and stored rows ---------------------------------------------------

void bindAll(SqlStatement& s, const std::vector<SqlValue>& values);
std::string columnList(const std::vector<std::string>& cols);

// Reads one stored row (every column, ownership not applied) by its primary key.
std::optional<nlohmann::json> storedRow(const ServiceContext& ctx, const Table& table, const std::vector<SqlValue>& key);
nlohmann::json visibleRow(const ServiceContext& ctx, const Table& table, const nlohmann::json& row);
std::vector<SqlValue> keyOf(const Table& table, const std::map<std::string, SqlValue>& values);
nlohmann::json keyColumns(const Table& table, const nlohmann::json& row);
// A column's default; "now()" is the statement's time, the same for every column of it.
SqlValue defaultValue(const std::string& now, const Table& table, const Column& column);
// The checks PostgreSQL makes on a row before storing it, with its messages.
Errorable checkRow(const ServiceContext& ctx, const Table& table, const std::map<std::string, SqlValue>& values,
                   const nlohmann::json& row);
std::optional<std::vector<SqlValue>> conflictingKey(const ServiceContext& ctx, const Table& table,
                                                     const std::vector<std::string>& cols,
                                                     const std::map<std::string, SqlValue>& values);
// The payload's columns in stored form; PGRST204 for a column the table lacks.
tl::expected<std::map<std::string, SqlValue>, HttpResponse> storedPayload(const ServiceContext& ctx, const Table& table,
                                                                           const nlohmann::json& row);
// Primary keys of the rows matching a condition.
tl::expected<std::vector<std::vector<SqlValue>>, HttpResponse> keysWhere(const ServiceContext& ctx, const Table& table,
                                                                          const Where& where);
std::string keyCondition(const Table& table, std::vector<SqlValue>& params, const std::vector<SqlValue>& key);
// Replaces the given columns of one stored row (and stamps its touched columns), after the
// row as it would be stored passes the table's checks. Answers the row as stored.
tl::expected<nlohmann::json, HttpResponse> updateStoredRow(const ServiceContext& ctx, const Table& table,
                                                           const nlohmann::json& existing, const std::vector<SqlValue>& key,
                                                           const std::map<std::string, SqlValue>& given,
                                                           const nlohmann::json& payload);

class Reader {
public:
    Reader(const ServiceContext& ctx, const Caller& caller) : ctx_(ctx), caller_(caller) {}

    // Rows of `table` matching `where`, projected through `select`, with embeds resolved.
    tl::expected<nlohmann::json, HttpResponse> rows(const Table& table, const std::vector<SelectItem>& select, Where where,
                                                    const std::string& order, int64_t limit, int64_t offset,
                                                    int64_t* total = nullptr);

private:
    tl::expected<nlohmann::json, HttpResponse> project(const Table& table, const nlohmann::json& full,
                                                       const std::vector<SelectItem>& select);
    tl::expected<nlohmann::json, HttpResponse> embed(const Table& parent, const nlohmann::json& row, const SelectItem& item);

    const ServiceContext& ctx_;
    const Caller& caller_;
};

// ---- row ownership ------------------------------------------------------------------

// Adds the owner condition unless the caller is the service role.
void restrictToOwner(const Caller& caller, const Table& table, Where& where, bool forWrite);
std::string ownerText(const nlohmann::json& row, const Table& table);
// A change for realtime; `stored` is the whole row (the new one, or the deleted one), whose
// owner decides who hears of it.
RowChange changeOf(const ServiceContext& ctx, const Table& table, const char* type, const nlohmann::json& record,
                   const nlohmann::json& old, const nlohmann::json& stored);

} // namespace pacted::localservice::rest
