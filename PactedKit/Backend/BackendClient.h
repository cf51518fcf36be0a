#pragma once

// A client for the hosted Supabase service: authentication sessions (GoTrue),
// PostgREST tables and remote procedures, storage, edge functions and realtime
// channels.
//
//   BackendOptions options;
//   options.supabaseUrl = QUrl("https://abcd.supabase.co");
//   options.anonKey = key;
//   options.authStorage = myKeychainStorage;   // default: in memory
//   options.guard = myOwnerGuard;              // consulted before every request
//   BackendClient client(options);
//
//   auto rows = co_await client.from("tasks").select("id,title")
//                   .eq("user_id", uid).order("updated_at", {.ascending = false})
//                   .limit(50).executeRows();
//
// This header brings the whole client (auth, PostgREST, storage, functions,
// realtime).
//
// Threading: the client, its QNetworkAccessManager, timers and realtime socket
// belong to the thread that created it; call it from that thread. The session
// read `auth().currentSession()` only touches the session storage and may be
// called from any thread when the storage allows it.
//
// Every request carries "apikey: <anon key>" and "Authorization: Bearer <token>",
// the token being the session's access token (refreshed first when it expires
// within 30 seconds), or the anon key when nobody is signed in. A request that
// the service answers with 401 while it carried a session token is sent once
// more after the session was refreshed.

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <memory>

#include <qcoro/qcorotask.h>

#include "PactedKit/Backend/AuthClient.h"
#include "PactedKit/Backend/BackendError.h"
#include "PactedKit/Backend/HttpCore.h"
#include "PactedKit/Backend/Postgrest.h"
#include "PactedKit/Backend/Realtime.h"
#include "PactedKit/Backend/RequestGuard.h"
#include "PactedKit/Backend/Session.h"
#include "PactedKit/Backend/Storage.h"

namespace pacted {
class Clock;
}

namespace pacted::backend {

struct RealtimeOptions {
    int heartbeatIntervalMs = 25000;
    int pushTimeoutMs = 10000; // join, leave and acknowledged pushes
    // Waits before the n-th reconnect attempt (the last one repeats).
    QList<int> reconnectDelaysMs = {1000, 2000, 5000, 10000};
};

struct BackendOptions {
    QUrl supabaseUrl;
    QString anonKey;
    // Where the session lives; defaults to "sb-<first host label>-auth-token".
    QString storageKey;
    std::shared_ptr<AuthStorage> authStorage; // default: InMemoryAuthStorage
    std::shared_ptr<RequestGuard> guard;      // default: none
    bool autoRefreshToken = true;
    // Emit the stored session as InitialSession once the event loop runs.
    bool emitInitialSession = true;
    // Refresh automatically this long before the access token expires.
    int autoRefreshMarginSecs = 90;
    // A session counts as expired for requests this long before its expiry.
    int expiryMarginSecs = 30;
    int requestTimeoutMs = 60000;
    HttpHeaders extraHeaders;
    RealtimeOptions realtime;
    pacted::Clock *clock = nullptr; // default: Clock::system()
};

class BackendClient : public QObject {
    Q_OBJECT
public:
    explicit BackendClient(BackendOptions options, QObject *parent = nullptr);
    ~BackendClient() override;

    const BackendOptions &options() const { return m_options; }
    QString anonKey() const { return m_options.anonKey; }
    QString storageKey() const { return m_options.storageKey; }
    pacted::Clock &clock() const { return *m_options.clock; }

    // <base>/auth/v1, /rest/v1, /storage/v1, /functions/v1; the realtime socket
    // is <ws(s) base>/realtime/v1/websocket?apikey=<key>&vsn=1.0.0.
    QUrl authUrl() const { return endpoint(QStringLiteral("/auth/v1")); }
    QUrl restUrl() const { return endpoint(QStringLiteral("/rest/v1")); }
    QUrl storageUrl() const { return endpoint(QStringLiteral("/storage/v1")); }
    QUrl functionsUrl() const { return endpoint(QStringLiteral("/functions/v1")); }
    QUrl realtimeUrl() const;

    HttpCore &http() { return *m_http; }
    AuthClient &auth() { return *m_auth; }
    RealtimeClient &realtime() { return *m_realtime; }

    // PostgREST: a table, or a remote procedure called with `args` (a JSON object).
    PostgrestQueryBuilder from(const QString &table);
    PostgrestFilterBuilder rpc(const QString &function, const nlohmann::json &args = nlohmann::json::object());
    // Storage: one bucket.
    StorageBucket storage(const QString &bucket);
    // Edge functions.
    FunctionsClient functions();

    // Sends a request with "apikey" and the current bearer (see above),
    // refreshing before and retrying once after a 401 as described.
    QCoro::Task<Result<HttpResponse>> sendAuthorized(HttpRequest request);

    // Headers every request starts from: apikey, X-Client-Info and the extra headers.
    HttpHeaders baseHeaders() const;

private:
    QUrl endpoint(const QString &path) const;

    BackendOptions m_options;
    HttpCore *m_http = nullptr;
    AuthClient *m_auth = nullptr;
    RealtimeClient *m_realtime = nullptr;
};

} // namespace pacted::backend
