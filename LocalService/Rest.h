#pragma once
// The PostgREST subset under /rest/v1: reads with column lists, embeds, filters, order and
// paging; inserts, upserts, updates and deletes with return preferences; row ownership by
// the token's subject; remote procedures registered in C++; PostgREST's error codes.

#include "LocalService/Context.h"

#include <variant>

namespace pacted::localservice {

using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;
using RestResult = tl::expected<nlohmann::json, HttpResponse>;

class RestService;

struct RpcCall {
    const HttpRequest& request;
    const Caller& caller;
    const nlohmann::json& args;     // the named arguments (an object)
    RestService& rest;
};

// A procedure answers a JSON value (a list of rows is ordered and paged like a table read)
// or an error answer.
using RpcHandler = std::function<RestResult(const RpcCall&)>;

// Work the service does after a row is inserted (as a database trigger would), inside the
// same transaction: a failure refuses the insert.
using RowTrigger = std::function<tl::expected<void, HttpResponse>(RestService&, const nlohmann::json& row,
                                                                  std::vector<RowChange>& changes)>;

class RestService {
public:
    explicit RestService(ServiceContext& context);

    tl::expected<void, QString> initTables();
    HttpResponse handle(const HttpRequest& request);
    void registerRpc(const std::string& name, std::vector<std::string> requiredArgs, RpcHandler handler);
    void registerAfterInsert(const std::string& table, RowTrigger trigger);
    ServiceContext& context() { return ctx_; }
    void clear();

    // Row operations for procedures and the control plane; every check of the table
    // routes applies (ownership unless the caller is the service role).
    struct WriteOptions {
        bool upsert = false;
        bool ignoreDuplicates = false;
        std::vector<std::string> onConflict;      // empty: the primary key
        bool missingAsDefault = true;             // absent keys take the column default
    };
    RestResult insertRows(const Caller& caller, const std::string& table, const nlohmann::json& rows,
                          const WriteOptions& options, std::vector<RowChange>& changes);
    RestResult updateRows(const Caller& caller, const std::string& table, const nlohmann::json& patch,
                          const std::string& whereSql, const std::vector<SqlValue>& whereParams,
                          std::vector<RowChange>& changes);
    // The caller's rows of a table matching column = value pairs (all rows for the service role).
    RestResult findRows(const Caller& caller, const std::string& table,
                        const std::vector<std::pair<std::string, nlohmann::json>>& equal);
    void publish(const std::vector<RowChange>& changes);

    HttpResponse seed(const nlohmann::json& body);
    HttpResponse controlRows(const std::string& table);

private:
    struct Rpc {
        std::vector<std::string> requiredArgs;
        RpcHandler handler;
    };
    HttpResponse read(const HttpRequest& request, const Caller& caller, const Table& table);
    HttpResponse write(const HttpRequest& request, const Caller& caller, const Table& table);
    HttpResponse callRpc(const HttpRequest& request, const Caller& caller, const std::string& name);

    ServiceContext& ctx_;
    std::map<std::string, Rpc> rpcs_;
    std::map<std::string, std::vector<RowTrigger>> afterInsert_;
};

// Conversion between JSON values and stored values for one column.
tl::expected<SqlValue, HttpResponse> toStored(const Table& table, const Column& column, const nlohmann::json& value);
nlohmann::json fromStored(const Column& column, const SqlStatement& statement, int index);

} // namespace pacted::localservice
