#pragma once
// State shared by the parts of the local service: settings, the database, the schema,
// keys, the clock, the schema-behind switches and the change feed for realtime.

#include "LocalService/Http.h"
#include "LocalService/Schema.h"
#include "LocalService/Sqlite.h"

#include <QString>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace pacted::localservice {

struct LocalServiceOptions {
    quint16 port = 0;
    QString dataDir;                  // empty: keep everything in memory
    QByteArray controlToken;          // empty: no control plane
    QByteArray jwtSecret;             // empty: a random secret (kept in the data folder when there is one)
    qint64 accessTokenLifetimeSeconds = 3600;
    QString certificatePath;          // HTTPS when both are given
    QString keyPath;
    QString schemaPath;               // empty: the built-in schema
    qint64 maxBodyBytes = 1024 * 1024;
    qint64 maxUploadBytes = 50 * 1024 * 1024;
    bool requireApiKey = true;
    bool quiet = false;               // no log lines on stderr
};

// Why a request's token was not taken.
struct CallerRefusal {
    QString message;
    bool expired = false;         // a good signature whose time has passed
};

struct Caller {
    enum class Role { none, anon, authenticated, service };
    Role role = Role::none;
    std::string userId;               // lower-case UUID text for authenticated callers
    std::string email;
    bool isUser() const { return role == Role::authenticated; }
    bool bypassesRowSecurity() const { return role == Role::service; }
};

// One row change, after it was stored.
struct RowChange {
    std::string table;
    std::string type;                 // "INSERT", "UPDATE", "DELETE"
    nlohmann::json record;            // new row (INSERT, UPDATE)
    nlohmann::json oldRecord;         // old row keys (UPDATE, DELETE)
    std::string owner;                // lower-case user id of the row
    QString commitTimestamp;
};

class ServiceContext {
public:
    LocalServiceOptions options;
    mutable SqlDatabase db;
    Schema schema;
    QByteArray jwtSecret;
    QByteArray anonKey;
    QByteArray serviceKey;
    QString issuer;                   // base URL + "/auth/v1"
    QString storageRoot;              // folder of stored objects
    qint64 clockOffsetMs = 0;         // moved by the control plane to age tokens and links
    qint64 maxRows = 1000;            // the most rows one read answers (PostgREST's max-rows)

    // Tables and columns that the control plane makes look missing.
    std::set<std::string> hiddenTables;
    std::map<std::string, std::set<std::string>> hiddenColumns;

    std::function<void(const RowChange&)> changeSink;

    qint64 nowMs() const;
    qint64 nowSeconds() const { return nowMs() / 1000; }
    // Internet date-time in UTC with microseconds trimmed of trailing zeros and "+00:00".
    QString nowTimestamp() const;

    bool tableVisible(const std::string& table) const;
    bool columnVisible(const std::string& table, const std::string& column) const;

    // Resolves the caller from the bearer (or the apikey when there is no bearer).
    // A token that fails verification gives its failure text.
    tl::expected<Caller, CallerRefusal> callerOf(const HttpRequest& request) const;
    // Checks the apikey header or query value; an error answer when it is missing or wrong.
    std::optional<HttpResponse> checkApiKey(const HttpRequest& request) const;

    void log(const QString& line) const;
    void emitChange(const RowChange& change) const;
};

QString formatTimestamp(qint64 msSinceEpoch, int microseconds = 0);
// Reads a timestamp in any ISO 8601 form and writes it in the stored form; nullopt when unreadable.
std::optional<QString> normalizeTimestamp(const QString& text);
std::optional<QString> normalizeUuid(const QString& text);
QString randomUuid();

} // namespace pacted::localservice
