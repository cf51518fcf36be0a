#pragma once

// Starts a fresh local service (the loopback stand-in for the hosted backend) for one
// test case, on its own thread, in memory, and hands back its URLs, keys and a control
// client that drives the control plane over HTTP.
//
//   pacted::test::LocalServiceFixture service;
//   QVERIFY2(service.isRunning(), qPrintable(service.error()));
//   auto session = service.control().signIn("a@example.com");
//   // ... point the client at service.baseUrl() with service.anonKey() ...
//   QCOMPARE(service.control().rows("tasks").size(), 1u);
//
// The service runs on a thread of its own, so a test may block its own thread (waiting on
// a future, a blocking control call) while the service keeps answering.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include <QtCore/qfloat16.h>
#include <QtTest/QTest>

class QNetworkAccessManager;
class QObject;
class QThread;

namespace pacted::localservice {
class LocalService;
}

namespace pacted::test {

struct LocalServiceSession {
    QString userId;                 // lower-case UUID text, as the service writes it
    QString email;
    QByteArray accessToken;
    QByteArray refreshToken;
    nlohmann::json raw;             // the whole session answer
};

// One answer of LocalServiceFixture::send.
struct LocalServiceAnswer {
    int status = 0;                 // 0 when no answer came (dropped, timed out)
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const;   // case-insensitive
    nlohmann::json json() const;                       // discarded value when not JSON
};

// Blocking calls to /__control/. Each waits at most 10 s for its answer; a failure
// yields a null or empty value and sets lastError().
class LocalServiceControl {
public:
    LocalServiceControl(QUrl base, QByteArray token);
    ~LocalServiceControl();

    // Wipes rows, users, objects, journal, faults, gates and schema switches.
    bool reset();

    // A user with a signed-in session (created when missing), without the code round trip.
    LocalServiceSession signIn(const QString& email);
    // Removes the user with its sessions (refresh and /user fail from then on; rows stay).
    bool deleteUser(const QString& email);
    // The one-time code and token hash last sent to an address.
    std::optional<QString> otpCode(const QString& email);
    std::optional<QString> otpTokenHash(const QString& email);

    // Every stored row of a table, ownership not applied, in insertion order.
    nlohmann::json rows(const QString& table);
    // Upserts rows as the service role: {"table": [rows...]}; `notify` sends realtime changes.
    nlohmann::json seed(const nlohmann::json& rowsByTable, bool notify = false);

    // Requests received (control requests excepted), oldest first, optionally only those
    // whose path starts with `pathPrefix`. Each: {"seq","method","path","query":[[k,v]],"headers":{},"body",
    // "status"}; "status" is null until answered (and stays null for a dropped or hung call).
    nlohmann::json journal(const QString& pathPrefix = {});
    void clearJournal();

    // Scripted faults for the nth matching call (counted from now), `times` calls in a row
    // (0: every call from the nth on). QNetworkAccessManager resends a request whose reused
    // connection closed before any answer, so a dropped call may arrive twice: script drops
    // with times 0 (and clearFaults) when that matters.
    int failNth(const QByteArray& method, const QString& path, int nth, int status, const nlohmann::json& body,
                int times = 1);
    int delayNth(const QByteArray& method, const QString& path, int nth, int delayMs, int times = 1);
    int hangNth(const QByteArray& method, const QString& path, int nth, int times = 1);
    int dropNth(const QByteArray& method, const QString& path, int nth, int times = 1);
    // Any fault definition: {"method","path","prefix","nth","times","action","status","body","headers","delay_ms"}.
    int addFault(const nlohmann::json& definition);
    void clearFaults();

    // A gate holds the nth matching request until released.
    QString addGate(const QByteArray& method, const QString& path, int nth = 1, bool prefix = false);
    // Waits until the gate holds a request; false on time-out.
    bool waitUntilHeld(const QString& gate, int timeoutMs = 10000);
    void release(const QString& gate);

    // Makes a table (or one column of it) look missing, or present again.
    void setMissing(const QString& table, const QString& column = {}, bool missing = true);
    void resetSchema();

    void setAccessTokenLifetime(qint64 seconds);
    // Moves the service's clock, to expire tokens, codes and signed links.
    void advanceClock(qint64 ms);
    // Sign-in rate limits (one code per address a minute, a few wrong codes per address) on,
    // as after start and reset, or lifted for a test that signs in often.
    void setSignInLimits(bool on);
    // The most rows one read answers (a service configured below the 1000 of the hosted one).
    void setMaxRows(qint64 rows);

    // {"sockets":[{"channels":[{"topic","user_id","tables","refused"}],"last_heartbeat_ms"}]}
    nlohmann::json realtimeState();

    QString lastError() const { return lastError_; }

    // One control call; answers {"status": n, "body": json}.
    nlohmann::json call(const QByteArray& method, const QString& route, const nlohmann::json& body = nullptr,
                        int timeoutMs = 10000);

private:
    QUrl base_;
    QByteArray token_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QString lastError_;
};

class LocalServiceFixture {
public:
    struct Options {
        qint64 accessTokenLifetimeSeconds = 3600;
        QString certificatePath;    // HTTPS when both are set
        QString keyPath;
        bool requireApiKey = true;
        qint64 maxBodyBytes = 1024 * 1024;
        QByteArray jwtSecret;       // empty: a random secret; set it to mint tokens of your own
    };

    LocalServiceFixture();
    explicit LocalServiceFixture(const Options& options);
    ~LocalServiceFixture();
    LocalServiceFixture(const LocalServiceFixture&) = delete;
    LocalServiceFixture& operator=(const LocalServiceFixture&) = delete;

    bool isRunning() const { return port_ != 0; }
    QString error() const { return error_; }

    QUrl baseUrl() const;           // the Supabase URL and the /api/ base URL
    QUrl restUrl() const;           // baseUrl + /rest/v1
    QUrl authUrl() const;           // baseUrl + /auth/v1
    QUrl storageUrl() const;        // baseUrl + /storage/v1
    QUrl realtimeUrl() const;       // ws(s)://127.0.0.1:port/realtime/v1
    // The socket the realtime clients open: realtimeUrl + /websocket?apikey=<anon key>&vsn=<vsn>.
    QUrl realtimeSocketUrl(const QString& vsn = QStringLiteral("1.0.0")) const;
    quint16 port() const { return port_; }
    QByteArray anonKey() const { return anonKey_; }
    QByteArray serviceKey() const { return serviceKey_; }
    QByteArray controlToken() const { return controlToken_; }
    QByteArray jwtSecret() const { return jwtSecret_; }

    LocalServiceControl& control() { return *control_; }

    // A blocking request to the service: `target` is the path with an encoded query
    // ("/rest/v1/tasks?select=id"). The anon key goes in "apikey" unless `headers` name
    // "apikey" themselves (an empty value sends none); a non-empty bearer goes in
    // "Authorization".
    LocalServiceAnswer send(const QByteArray& method, const QString& target, const QByteArray& body = {},
                            const QByteArray& bearer = {}, const QList<QPair<QByteArray, QByteArray>>& headers = {},
                            int timeoutMs = 10000);

    // Points the kit at this service: a fresh shared backend client (Supa) with an in-memory
    // secret store, configured with baseUrl() and the anon key, and with baseUrl() as the
    // /api/ base unless `withApi` is false. Writes of the kit's transport still need the
    // test process to set PACTED_TEST_ALLOW_LIVE_WRITES=1.
    void configureKit(bool withApi = true);

    // Runs `fn` on the service's thread with the service (to register routes or procedures).
    void withService(const std::function<void(localservice::LocalService&)>& fn);

private:
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> worker_;       // lives on the service's thread
    localservice::LocalService* service_ = nullptr;
    std::unique_ptr<LocalServiceControl> control_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QString error_;
    quint16 port_ = 0;
    bool https_ = false;
    QByteArray anonKey_;
    QByteArray serviceKey_;
    QByteArray controlToken_;
    QByteArray jwtSecret_;
};

} // namespace pacted::test

// QCOMPARE on JSON values compares them as JSON and prints both sides as JSON text.
#ifndef PACTED_TEST_JSON_QCOMPARE
#define PACTED_TEST_JSON_QCOMPARE
namespace QTest {
inline bool qCompare(const nlohmann::json& t1, const nlohmann::json& t2, const char* actual, const char* expected,
                     const char* file, int line)
{
    return compare_helper(
        t1 == t2, "Compared JSON values are not the same", [&] { return static_cast<const char*>(qstrdup(t1.dump().c_str())); },
        [&] { return static_cast<const char*>(qstrdup(t2.dump().c_str())); }, actual, expected, file, line);
}

template <typename T>
inline bool qCompare(const nlohmann::json& t1, const T& t2, const char* actual, const char* expected, const char* file, int line)
{
    return qCompare(t1, nlohmann::json(t2), actual, expected, file, line);
}
} // namespace QTest
#endif
