#pragma once

// PostgREST requests under /rest/v1.
//
//   client.from("tasks").select("id,title,subtasks(id,title)")
//         .eq("user_id", uid).gt("updated_at", "2026-01-31T08:15:00+00:00")
//         .order("updated_at", true, /*nullsFirst*/ false)
//         .range(0, 999).executeRows();
//   client.from("tasks").upsert(row, "id", Returning::Representation).execute();
//   client.from("notes").update(patch, Returning::Representation).eq("id", id).is("deleted_at", "null").select("id").executeRows();
//   client.rpc("record_days", args).order("day").range(0, 999).executeRows();
//
// What reaches the service:
//   select   GET  ?select=<columns without blanks>
//   insert   POST body row or [rows]; Prefer: return=...
//            (arrays add ?columns="a","b" and Prefer missing=default, so a row
//            without a column gets the column's default)
//   upsert   POST ?on_conflict=<cols>; Prefer: resolution=merge-duplicates|ignore-duplicates[,return=...]
//   update   PATCH body row; Prefer: return=...
//   remove   DELETE; Prefer: return=...
//   rpc      POST /rpc/<name> body args
//   filters  <column>=<op>.<value> (eq, neq, gt, gte, lt, lte, is, in.(a,b), or=(..))
//   order    order=<col>.asc|desc[.nullsfirst|.nullslast] (several joined by ",")
//   limit    limit=<n>; range(from,to) -> offset=<from>&limit=<to-from+1>
//   single   Accept: application/vnd.pgrst.object+json
//   select() on a write adds ?select=... and Prefer return=representation.
// Every query name and value is percent-encoded, "+" included.
//
// Answers: a 2xx answer is the response; a non-2xx answer whose body is a JSON
// object with a string "message" is a PostgrestError {code, message, details,
// hint, status}; any other non-2xx answer is an HttpError.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

#include "PactedKit/Backend/BackendError.h"
#include "PactedKit/Backend/HttpCore.h"
#include "PactedKit/Backend/QueryString.h"

namespace pacted::backend {

class BackendClient;

enum class Returning { Minimal, Representation };

struct PostgrestResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // The body as JSON; a discarded value when it is empty or not JSON.
    nlohmann::json json() const;
};

class PostgrestFilterBuilder {
public:
    PostgrestFilterBuilder(BackendClient *client, QByteArray method, QUrl url);

    PostgrestFilterBuilder &eq(const QString &column, const QString &value) { return filter(column, "eq", value); }
    PostgrestFilterBuilder &neq(const QString &column, const QString &value) { return filter(column, "neq", value); }
    PostgrestFilterBuilder &gt(const QString &column, const QString &value) { return filter(column, "gt", value); }
    PostgrestFilterBuilder &gte(const QString &column, const QString &value) { return filter(column, "gte", value); }
    PostgrestFilterBuilder &lt(const QString &column, const QString &value) { return filter(column, "lt", value); }
    PostgrestFilterBuilder &lte(const QString &column, const QString &value) { return filter(column, "lte", value); }
    // is.null, is.true, is.false
    PostgrestFilterBuilder &is(const QString &column, const QString &value) { return filter(column, "is", value); }
    PostgrestFilterBuilder &isNull(const QString &column) { return filter(column, "is", QStringLiteral("null")); }
    // in.(a,b,"c,d"): values holding "," "(" or ")" are double-quoted.
    PostgrestFilterBuilder &in(const QString &column, const QStringList &values);
    // or=(a.eq.1,b.is.null); with a referenced table: <table>.or=(...).
    PostgrestFilterBuilder &orFilter(const QString &filters, const QString &referencedTable = {});
    // Any operator: <column>=<op>.<value>.
    PostgrestFilterBuilder &filter(const QString &column, const QString &op, const QString &value);

    // `nullsFirst`: none leaves the service's default placement; a referenced
    // table orders an embedded resource.
    PostgrestFilterBuilder &order(const QString &column, bool ascending = true,
                                  std::optional<bool> nullsFirst = std::nullopt, const QString &referencedTable = {});
    PostgrestFilterBuilder &limit(qint64 count, const QString &referencedTable = {});
    // Rows `from` to `to`, both included, counted from 0.
    PostgrestFilterBuilder &range(qint64 from, qint64 to, const QString &referencedTable = {});
    // Ask for one object instead of an array (fails unless exactly one row matches).
    PostgrestFilterBuilder &single();
    // On a write: return the written rows with these columns.
    PostgrestFilterBuilder &select(const QString &columns = QStringLiteral("*"));

    // The request as it will be sent (without the client's auth headers).
    HttpRequest request() const;

    QCoro::Task<Result<PostgrestResponse>> execute() const;
    // The answer as JSON of any shape (DecodingError when it is not JSON; an
    // empty body gives null).
    QCoro::Task<Result<nlohmann::json>> executeJson() const;
    // The answer as a JSON array (DecodingError for anything else).
    QCoro::Task<Result<nlohmann::json>> executeRows() const;

private:
    friend class PostgrestQueryBuilder;
    friend class BackendClient;
    void addPrefer(const QString &preference);

    QPointer<BackendClient> m_client;
    QByteArray m_method;
    QUrl m_url;
    QueryItems m_query;
    QStringList m_prefer;
    HttpHeaders m_headers;
    std::optional<nlohmann::json> m_body;
};

class PostgrestQueryBuilder {
public:
    PostgrestQueryBuilder(BackendClient *client, const QString &table);

    // GET with ?select=<columns> (blanks outside double quotes removed).
    PostgrestFilterBuilder select(const QString &columns = QStringLiteral("*")) const;
    // POST; an array inserts several rows in one request.
    PostgrestFilterBuilder insert(const nlohmann::json &values, std::optional<Returning> returning = std::nullopt) const;
    // `onConflict`: comma-separated columns (empty: the primary key);
    // `ignoreDuplicates` asks for resolution=ignore-duplicates instead of merge-duplicates.
    PostgrestFilterBuilder upsert(const nlohmann::json &values, const QString &onConflict = {},
                                  std::optional<Returning> returning = std::nullopt, bool ignoreDuplicates = false) const;
    PostgrestFilterBuilder update(const nlohmann::json &values, std::optional<Returning> returning = std::nullopt) const;
    PostgrestFilterBuilder remove(std::optional<Returning> returning = std::nullopt) const;

private:
    QPointer<BackendClient> m_client;
    QUrl m_url;
};

// Maps a finished PostgREST request to a response or the typed error.
Result<PostgrestResponse> readPostgrestAnswer(const HttpResponse &response);
// Removes blanks outside double quotes from a select list.
QString cleanSelectList(const QString &columns);

} // namespace pacted::backend
