#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <tl/expected.hpp>

#include <mutex>
#include <optional>

namespace pacted {

// A failed call of the secure store, with a 32-bit status in the keychain's own
// numbering (-25300 item not found, -25291 no keychain available, -26275 decode).
struct KeychainAuthError {
    qint32 status = 0;
    QString systemMessage; // empty when the system has none

    QString description() const
    {
        return QStringLiteral("Could not access the secure auth store (%1: %2).")
            .arg(status)
            .arg(systemMessage.isEmpty() ? QStringLiteral("unknown error") : systemMessage);
    }
    friend bool operator==(const KeychainAuthError &a, const KeychainAuthError &b) { return a.status == b.status; }
};

namespace KeychainStatus {
inline constexpr qint32 success = 0;
inline constexpr qint32 itemNotFound = -25300;
inline constexpr qint32 notAvailable = -25291;
inline constexpr qint32 authFailed = -25293;
inline constexpr qint32 decode = -26275;
inline constexpr qint32 missingEntitlement = -34018;
} // namespace KeychainStatus

// A secret store keyed by text: read a key (data or nothing), write data under a
// key, delete a key; each may fail.
class AuthSecretStore {
public:
    virtual ~AuthSecretStore() = default;
    virtual tl::expected<std::optional<QByteArray>, KeychainAuthError> read(const QString &key) = 0;
    virtual tl::expected<void, KeychainAuthError> write(const QString &key, const QByteArray &data) = 0;
    // Deleting a key that holds nothing succeeds.
    virtual tl::expected<void, KeychainAuthError> remove(const QString &key) = 0;
};

// The system secret service (Secret Service over D-Bus, through QtKeychain), one
// item per key under `service`. Calls block the caller until the service answers;
// they run on a worker thread of their own so no event loop is nested.
class KeychainSecretStore final : public AuthSecretStore {
public:
    explicit KeychainSecretStore(QString service);
    const QString &service() const { return m_service; }

    tl::expected<std::optional<QByteArray>, KeychainAuthError> read(const QString &key) override;
    tl::expected<void, KeychainAuthError> write(const QString &key, const QByteArray &data) override;
    tl::expected<void, KeychainAuthError> remove(const QString &key) override;

private:
    QString m_service;
};

// In-memory store for tests, with scripted failures.
class InMemorySecretStore final : public AuthSecretStore {
public:
    tl::expected<std::optional<QByteArray>, KeychainAuthError> read(const QString &key) override;
    tl::expected<void, KeychainAuthError> write(const QString &key, const QByteArray &data) override;
    tl::expected<void, KeychainAuthError> remove(const QString &key) override;

    // A status makes every later call of that kind fail with it; nullopt heals.
    void failReads(std::optional<qint32> status);
    void failWrites(std::optional<qint32> status);
    void failDeletes(std::optional<qint32> status);

    std::optional<QByteArray> peek(const QString &key) const;
    void put(const QString &key, const QByteArray &data);
    int readCount() const;
    int writeCount() const;

private:
    mutable std::mutex m_lock;
    QHash<QString, QByteArray> m_items;
    std::optional<qint32> m_failReads, m_failWrites, m_failDeletes;
    int m_reads = 0;
    int m_writes = 0;
};

} // namespace pacted
