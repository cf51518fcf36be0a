#pragma once

// Helpers shared by the session tests: run a coroutine to its end, make tokens
// and stored sessions, and point the kit at a loopback fixture.

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/Supa.h"
#include "Platform/Keychain/SecretStore.h"
#include "tests/support/HttpFixture.h"
#include "tests/support/TempHome.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QEventLoop>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

namespace pacted::sessiontest {

template <typename T>
T runTask(QCoro::Task<T> task)
{
    bool done = false;
    std::optional<T> result;
    QCoro::connect(std::move(task), QCoreApplication::instance(), [&](T v) {
        result.emplace(std::move(v));
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> task)
{
    bool done = false;
    QCoro::connect(std::move(task), QCoreApplication::instance(), [&]() { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

inline QString jwtFor(const QUuid &user, const QString &salt = QStringLiteral("x"))
{
    const QByteArray payload = QByteArray("{\"sub\":\"") + user.toString(QUuid::WithoutBraces).toLatin1()
        + "\",\"role\":\"authenticated\",\"salt\":\"" + salt.toLatin1() + "\"}";
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".signature");
}

inline nlohmann::json sessionJson(const QUuid &user, qint64 expiresInSecs, const QString &salt = QStringLiteral("a"),
                                  const QString &email = QStringLiteral("person@example.com"))
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return nlohmann::json{{"access_token", jwtFor(user, salt).toStdString()},
                          {"token_type", "bearer"},
                          {"expires_in", expiresInSecs},
                          {"expires_at", now + expiresInSecs},
                          {"refresh_token", ("refresh-" + salt).toStdString()},
                          {"user", {{"id", user.toString(QUuid::WithoutBraces).toStdString()}, {"email", email.toStdString()}}}};
}

// Configures the kit for the fixture and a fresh backend client whose secure
// store is `secrets`.
inline void configureFor(test::HttpFixture &fixture, std::shared_ptr<InMemorySecretStore> secrets,
                         std::optional<QUrl> apiBase = std::nullopt)
{
    Supa::resetForTesting();
    AppConfig::configure(PactedConfig(fixture.baseUrl(), QStringLiteral("anon-key"), apiBase ? apiBase : fixture.baseUrl()));
    Supa::setSecretStoreForTesting(secrets);
}

inline void plantSession(InMemorySecretStore &secrets, const nlohmann::json &session)
{
    secrets.put(Supa::storageKey(), QByteArray::fromStdString(session.dump()));
}

// One test's world: a temporary home, a loopback fixture standing in for the
// backend project (and, under `apiPath`, for the service API), and the secure
// store the backend client keeps its session in. Tears the client down again.
struct LoopbackSession {
    test::TempHome home;
    test::HttpFixture fixture;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();

    explicit LoopbackSession(const QString &apiPath = QString())
    {
        if (!fixture.listen())
            qFatal("the loopback fixture could not listen");
        configureFor(fixture, secrets, apiPath.isEmpty() ? fixture.baseUrl() : fixture.url(apiPath));
    }
    ~LoopbackSession()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void plant(const nlohmann::json &session) { plantSession(*secrets, session); }
};

} // namespace pacted::sessiontest
