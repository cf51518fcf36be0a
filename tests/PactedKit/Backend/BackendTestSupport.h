#pragma once

// Small helpers shared by the backend client's tests.

#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Support/Clock.h"
#include "tests/support/HttpFixture.h"

namespace pacted::backend::testing {

inline const QUuid kUserA = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
inline const QUuid kUserB = QUuid::fromString(QStringLiteral("99999999-8888-7777-6666-555555555555"));
inline const QString kAnonKey = QStringLiteral("anon-key-123");

// A session answer of the authentication service.
inline nlohmann::json sessionJson(const QString &access, const QString &refresh, qint64 expiresAt,
                                  const QUuid &user = kUserA, const QString &email = QStringLiteral("a@example.com"))
{
    return nlohmann::json{{"access_token", access.toStdString()},
                          {"token_type", "bearer"},
                          {"expires_in", 3600},
                          {"expires_at", expiresAt},
                          {"refresh_token", refresh.toStdString()},
                          {"user",
                           {{"id", user.toString(QUuid::WithoutBraces).toStdString()},
                            {"email", email.toStdString()},
                            {"aud", "authenticated"}}}};
}

inline QByteArray bytes(const nlohmann::json &json)
{
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

struct ClientSetup {
    std::shared_ptr<InMemoryAuthStorage> storage = std::make_shared<InMemoryAuthStorage>();
    pacted::ManualClock clock;
    std::unique_ptr<BackendClient> client;

    // A client against the fixture, driven by the manual clock; no automatic
    // refresh and no initial event unless asked.
    void make(const QUrl &base, bool autoRefresh = false, bool emitInitial = false,
              std::shared_ptr<RequestGuard> guard = {})
    {
        BackendOptions options;
        options.supabaseUrl = base;
        options.anonKey = kAnonKey;
        options.authStorage = storage;
        options.autoRefreshToken = autoRefresh;
        options.emitInitialSession = emitInitial;
        options.guard = std::move(guard);
        options.clock = &clock;
        options.realtime.heartbeatIntervalMs = 25000;
        client = std::make_unique<BackendClient>(options);
    }

    qint64 nowSecs() const { return clock.nowMs() / 1000; }

    // Stores a session that expires `inSecs` from the manual clock's now.
    void storeSession(const QString &access, const QString &refresh, qint64 inSecs, const QUuid &user = kUserA)
    {
        storage->store(client->storageKey(),
                       bytes(sessionJson(access, refresh, nowSecs() + inSecs, user)));
    }
};

inline QStringList eventNames(const QList<AuthChangeEvent> &events)
{
    QStringList names;
    for (auto e : events)
        names.append(toString(e));
    return names;
}

template <class T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace pacted::backend::testing
