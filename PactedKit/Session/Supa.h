#pragma once

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Backend/Session.h"
#include "PactedKit/Session/AuthStorage.h"
#include "PactedKit/Backend/PlatformError.h"

#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace pacted {

class Clock;

// The one backend client of the process and everything around its session: the
// secure session storage with its owner fence, the owner bearer guard installed
// in front of every request, fresh bearer tokens for the service's own API, and
// the purge of a deleted owner's sign-in artifacts.
//
// The client is created on first use, on the thread that first asks (the GUI
// thread in the application), and lives until the process ends. Reading it
// before the configuration is stored stops the process.
class Supa {
public:
    static backend::BackendClient &client();
    static QString storageKey();
    static const SecureAuthLocalStorage &storage();

    // The stored session, never refreshed, no network.
    static std::optional<backend::Session> currentSession();
    static std::optional<QUuid> currentUserID();
    // The session, refreshed by the client when it has expired; nothing on failure.
    static QCoro::Task<std::optional<backend::Session>> validSession();
    // The session refreshed with its stored refresh token; nothing on failure.
    static QCoro::Task<std::optional<backend::Session>> refreshedSession();
    static QCoro::Task<std::optional<backend::Session>> validSession(double timeout);
    static QCoro::Task<std::optional<backend::Session>> refreshedSession(double timeout);

    static bool ownerIsAllowed(const QUuid &owner);
    static void fenceDeletedOwner(const QUuid &owner);
    static LocalAuthArtifactPurgeResult purgeLocalAuthArtifacts(const QUuid &owner);
    static LocalAuthStorageHealth storageHealth();

    // Tests: the secret store and clock the next client is created with, and a
    // full reset (client, storage, fence and backstop are dropped).
    static void setSecretStoreForTesting(std::shared_ptr<AuthSecretStore> store);
    static void setClockForTesting(Clock *clock);
    static void resetForTesting();
    static bool hasClient();
};

// The bearer token for the service's own API, or nothing. Returns the stored
// session's token when it passes the owner fence and stays valid for more than
// 30 seconds and more than `minimumValidity`; otherwise waits at most `timeout`
// seconds for a refreshed session. Never throws.
QCoro::Task<std::optional<QString>> freshAccessToken(double minimumValidity = 60, double timeout = 4);

// A backend client failure in the platform form the callers key on (domain,
// code, information), so that connectivity and refusal tests see through it.
PlatformError platformErrorFrom(const backend::BackendError &error);

} // namespace pacted
