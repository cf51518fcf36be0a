#pragma once

#include "Platform/Keychain/SecretStore.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <tl/expected.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace pacted {

class SettingsStore;

// The fence refused a value: its owner's account was deleted in this process.
struct AuthPersistenceInvalidatedError {
    QString description() const { return QStringLiteral("The stored sign-in belongs to a deleted account."); }
    friend bool operator==(const AuthPersistenceInvalidatedError &, const AuthPersistenceInvalidatedError &) = default;
};

using SecureStorageError = std::variant<KeychainAuthError, AuthPersistenceInvalidatedError>;
QString description(const SecureStorageError &error);

// Owner of a stored value: the UUID at "user" -> "id" of its JSON, if any.
std::optional<QUuid> storedValueOwner(const QByteArray &value);

// Owners whose accounts were deleted in this process, per storage key. Only grows.
class AuthPersistenceOwnerFence {
public:
    void fence(const QString &key, const QUuid &owner);
    bool isFenced(const QString &key, const QUuid &owner) const;
    // The owner check of a value: with an owner, allowed unless fenced; without
    // one, allowed only while nobody is fenced under the key.
    bool allows(const QString &key, const QByteArray &value) const;

private:
    mutable std::mutex m_lock;
    QHash<QString, QSet<QUuid>> m_invalidatedOwnersByKey;
};

struct LocalAuthStorageHealth {
    qint64 failedWrites = 0;
    qint64 failedReads = 0;
    std::optional<qint32> lastKeychainStatus;
    qint64 memoryFallbackReads = 0;

    bool isDegraded() const { return failedWrites > 0 || failedReads > 0; }
    QString description() const;
    friend bool operator==(const LocalAuthStorageHealth &, const LocalAuthStorageHealth &) = default;
};

// The in-memory mirror that serves the session when the secure store refuses it,
// with its failure counters. Never written to disk.
class LocalAuthStorageBackstop {
public:
    void mirror(const QString &key, const QByteArray &value);
    std::optional<QByteArray> mirrored(const QString &key) const;
    void drop(const QString &key);
    // Drops the mirrored value of `key` when it belongs to `owner`.
    void dropIfOwnedBy(const QString &key, const QUuid &owner);
    // Counts a failure; answers true when it is the first of its kind.
    bool noteFailedWrite(std::optional<qint32> status);
    bool noteFailedRead(std::optional<qint32> status);
    void noteMemoryRead();
    LocalAuthStorageHealth health() const;

private:
    mutable std::mutex m_lock;
    QHash<QString, QByteArray> m_mirrored;
    LocalAuthStorageHealth m_counters;
};

struct LocalAuthArtifactPurgeResult {
    int attemptedCount = 0;
    int failedCount = 0;
    bool isComplete() const { return failedCount == 0; }
    friend bool operator==(const LocalAuthArtifactPurgeResult &, const LocalAuthArtifactPurgeResult &) = default;
};

// The storage the backend client keeps its session tokens in: the secure store
// first, the in-memory backstop when it refuses, a one-way migration out of the
// older copy in the settings store, and the owner fence. Copies share the store,
// the fence and the backstop.
class SecureAuthLocalStorage {
public:
    SecureAuthLocalStorage(std::shared_ptr<AuthSecretStore> secrets, SettingsStore *legacyDefaults,
                           std::shared_ptr<AuthPersistenceOwnerFence> fence,
                           std::shared_ptr<LocalAuthStorageBackstop> backstop, bool cacheReads = false);

    tl::expected<void, SecureStorageError> storeValue(const QByteArray &value, const QString &key) const;
    tl::expected<std::optional<QByteArray>, SecureStorageError> value(const QString &key) const;
    tl::expected<void, SecureStorageError> removeValue(const QString &key) const;

    // Removes every sign-in artifact of `owner` (owner-scoped keys) and every code
    // verifier; never throws, counts failures.
    LocalAuthArtifactPurgeResult purge(const QUuid &owner, const QStringList &ownerScopedKeys,
                                       const QStringList &unconditionalKeys) const;

    AuthSecretStore &secrets() const { return *m_secrets; }
    AuthPersistenceOwnerFence &fence() const { return *m_fence; }
    LocalAuthStorageBackstop &backstop() const { return *m_backstop; }
    SettingsStore *legacyDefaults() const { return m_legacy; }

private:
    std::shared_ptr<AuthSecretStore> m_secrets;
    SettingsStore *m_legacy = nullptr;
    std::shared_ptr<AuthPersistenceOwnerFence> m_fence;
    std::shared_ptr<LocalAuthStorageBackstop> m_backstop;
    // With cacheReads, the last value confirmed by the secure store is served
    // again without asking the store (the fence is still checked every time);
    // writes, removals and purges keep it current.
    struct ReadCache {
        std::mutex lock;
        QHash<QString, QByteArray> values;
    };
    std::shared_ptr<ReadCache> m_cache;
    void cachePut(const QString &key, const QByteArray &value) const;
    void cacheDrop(const QString &key) const;
};

// Whether live writes to the service are refused in this process.
bool liveWritesBlocked(const QHash<QString, QString> &environment, bool testHarnessLoaded);
bool liveWritesBlockedInThisProcess();
// A test process uses its own secure-store service and legacy settings suite.
bool isTestProcess();
QString authKeychainService();
QString authLegacySuiteName();

} // namespace pacted
