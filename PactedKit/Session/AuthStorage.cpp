#include "PactedKit/Session/AuthStorage.h"

#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Support/UuidText.h"
#include "PactedKit/Support/Settings.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QProcessEnvironment>

#include <nlohmann/json.hpp>

namespace pacted {

Q_LOGGING_CATEGORY(lcAuthStorage, "app.pacted.auth.storage")

QString description(const SecureStorageError &error)
{
    if (auto k = std::get_if<KeychainAuthError>(&error))
        return k->description();
    return std::get<AuthPersistenceInvalidatedError>(error).description();
}

std::optional<QUuid> storedValueOwner(const QByteArray &value)
{
    const auto json = wire::parseBounded(value);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto user = json.find("user");
    if (user == json.end() || !user->is_object())
        return std::nullopt;
    const auto id = user->find("id");
    if (id == user->end() || !id->is_string())
        return std::nullopt;
    return parseUuidText(QString::fromStdString(id->get<std::string>()));
}

void AuthPersistenceOwnerFence::fence(const QString &key, const QUuid &owner)
{
    std::lock_guard lock(m_lock);
    m_invalidatedOwnersByKey[key].insert(owner);
}

bool AuthPersistenceOwnerFence::isFenced(const QString &key, const QUuid &owner) const
{
    std::lock_guard lock(m_lock);
    auto it = m_invalidatedOwnersByKey.constFind(key);
    return it != m_invalidatedOwnersByKey.constEnd() && it->contains(owner);
}

bool AuthPersistenceOwnerFence::allows(const QString &key, const QByteArray &value) const
{
    const auto owner = storedValueOwner(value);
    std::lock_guard lock(m_lock);
    auto it = m_invalidatedOwnersByKey.constFind(key);
    const bool emptySet = it == m_invalidatedOwnersByKey.constEnd() || it->isEmpty();
    if (owner)
        return emptySet || !it->contains(*owner);
    return emptySet;
}

QString LocalAuthStorageHealth::description() const
{
    QStringList parts{QStringLiteral("writes_failed=%1").arg(failedWrites),
                      QStringLiteral("reads_failed=%1").arg(failedReads),
                      QStringLiteral("memory_reads=%1").arg(memoryFallbackReads)};
    if (lastKeychainStatus)
        parts.append(QStringLiteral("last_status=%1").arg(*lastKeychainStatus));
    return parts.join(QLatin1Char(' '));
}

void LocalAuthStorageBackstop::mirror(const QString &key, const QByteArray &value)
{
    std::lock_guard lock(m_lock);
    m_mirrored.insert(key, value);
}

std::optional<QByteArray> LocalAuthStorageBackstop::mirrored(const QString &key) const
{
    std::lock_guard lock(m_lock);
    auto it = m_mirrored.constFind(key);
    if (it == m_mirrored.constEnd())
        return std::nullopt;
    return *it;
}

void LocalAuthStorageBackstop::drop(const QString &key)
{
    std::lock_guard lock(m_lock);
    m_mirrored.remove(key);
}

void LocalAuthStorageBackstop::dropIfOwnedBy(const QString &key, const QUuid &owner)
{
    std::lock_guard lock(m_lock);
    auto it = m_mirrored.find(key);
    if (it != m_mirrored.end() && storedValueOwner(*it) == owner)
        m_mirrored.erase(it);
}

bool LocalAuthStorageBackstop::noteFailedWrite(std::optional<qint32> status)
{
    std::lock_guard lock(m_lock);
    ++m_counters.failedWrites;
    if (status)
        m_counters.lastKeychainStatus = status;
    return m_counters.failedWrites == 1;
}

bool LocalAuthStorageBackstop::noteFailedRead(std::optional<qint32> status)
{
    std::lock_guard lock(m_lock);
    ++m_counters.failedReads;
    if (status)
        m_counters.lastKeychainStatus = status;
    return m_counters.failedReads == 1;
}

void LocalAuthStorageBackstop::noteMemoryRead()
{
    std::lock_guard lock(m_lock);
    ++m_counters.memoryFallbackReads;
}

LocalAuthStorageHealth LocalAuthStorageBackstop::health() const
{
    std::lock_guard lock(m_lock);
    return m_counters;
}

SecureAuthLocalStorage::SecureAuthLocalStorage(std::shared_ptr<AuthSecretStore> secrets, SettingsStore *legacy,
                                               std::shared_ptr<AuthPersistenceOwnerFence> fence,
                                               std::shared_ptr<LocalAuthStorageBackstop> backstop, bool cacheReads)
    : m_secrets(std::move(secrets)), m_legacy(legacy), m_fence(std::move(fence)), m_backstop(std::move(backstop))
{
    if (cacheReads)
        m_cache = std::make_shared<ReadCache>();
}

void SecureAuthLocalStorage::cachePut(const QString &key, const QByteArray &value) const
{
    if (!m_cache)
        return;
    std::lock_guard lock(m_cache->lock);
    m_cache->values.insert(key, value);
}

void SecureAuthLocalStorage::cacheDrop(const QString &key) const
{
    if (!m_cache)
        return;
    std::lock_guard lock(m_cache->lock);
    m_cache->values.remove(key);
}

namespace {
QString statusText(std::optional<qint32> status) { return status ? QString::number(*status) : QStringLiteral("none"); }
} // namespace

tl::expected<void, SecureStorageError> SecureAuthLocalStorage::storeValue(const QByteArray &value,
                                                                        const QString &key) const
{
    if (!m_fence->allows(key, value)) {
        qCCritical(lcAuthStorage) << "auth credential write refused \u00b7 owner is permanently deleted";
        return tl::unexpected(SecureStorageError(AuthPersistenceInvalidatedError{}));
    }
    cacheDrop(key);
    auto written = m_secrets->write(key, value);
    m_backstop->mirror(key, value);
    if (written) {
        cachePut(key, value);
        if (m_legacy && m_legacy->contains(key))
            m_legacy->remove(key);
        return {};
    }
    if (m_backstop->noteFailedWrite(written.error().status)) {
        qCCritical(lcAuthStorage).noquote()
            << QStringLiteral("auth credential write refused \u00b7 status=%1 \u00b7 serving this session from memory; "
                              "it will not survive relaunch")
                   .arg(statusText(written.error().status));
    }
    return tl::unexpected(SecureStorageError(written.error()));
}

tl::expected<std::optional<QByteArray>, SecureStorageError> SecureAuthLocalStorage::value(const QString &key) const
{
    if (m_cache) {
        std::optional<QByteArray> cached;
        {
            std::lock_guard lock(m_cache->lock);
            auto it = m_cache->values.constFind(key);
            if (it != m_cache->values.constEnd())
                cached = *it;
        }
        if (cached) {
            if (m_fence->allows(key, *cached))
                return cached;
            cacheDrop(key); // a fenced copy is never served again; ask the store
        }
    }
    auto read = m_secrets->read(key);
    if (read) {
        if (*read) {
            const QByteArray data = **read;
            if (!m_fence->allows(key, data))
                return tl::unexpected(SecureStorageError(AuthPersistenceInvalidatedError{}));
            if (m_legacy && m_legacy->contains(key))
                m_legacy->remove(key);
            m_backstop->mirror(key, data);
            cachePut(key, data);
            return std::optional<QByteArray>(data);
        }
        if (m_legacy) {
            if (auto legacy = m_legacy->data(key)) {
                if (!m_fence->allows(key, *legacy))
                    return tl::unexpected(SecureStorageError(AuthPersistenceInvalidatedError{}));
                auto moved = m_secrets->write(key, *legacy);
                if (!moved)
                    return tl::unexpected(SecureStorageError(moved.error()));
                m_legacy->remove(key);
                m_backstop->mirror(key, *legacy);
                cachePut(key, *legacy);
                return std::optional<QByteArray>(*legacy);
            }
        }
        if (auto mirrored = m_backstop->mirrored(key)) {
            if (!m_fence->allows(key, *mirrored))
                return tl::unexpected(SecureStorageError(AuthPersistenceInvalidatedError{}));
            m_backstop->noteMemoryRead();
            return std::optional<QByteArray>(*mirrored);
        }
        return std::optional<QByteArray>();
    }
    if (m_backstop->noteFailedRead(read.error().status)) {
        qCCritical(lcAuthStorage).noquote()
            << QStringLiteral("auth credential read refused \u00b7 status=%1").arg(statusText(read.error().status));
    }
    if (auto mirrored = m_backstop->mirrored(key)) {
        if (!m_fence->allows(key, *mirrored))
            return tl::unexpected(SecureStorageError(AuthPersistenceInvalidatedError{}));
        m_backstop->noteMemoryRead();
        return std::optional<QByteArray>(*mirrored);
    }
    return tl::unexpected(SecureStorageError(read.error()));
}

tl::expected<void, SecureStorageError> SecureAuthLocalStorage::removeValue(const QString &key) const
{
    m_backstop->drop(key);
    cacheDrop(key);
    auto removed = m_secrets->remove(key);
    if (m_legacy)
        m_legacy->remove(key);
    if (!removed)
        return tl::unexpected(SecureStorageError(removed.error()));
    return {};
}

LocalAuthArtifactPurgeResult SecureAuthLocalStorage::purge(const QUuid &owner, const QStringList &ownerScopedKeys,
                                                           const QStringList &unconditionalKeys) const
{
    LocalAuthArtifactPurgeResult result;
    QStringList unconditional;
    for (const QString &k : unconditionalKeys) {
        if (!ownerScopedKeys.contains(k))
            unconditional.append(k);
    }
    result.attemptedCount = int(ownerScopedKeys.size() + unconditional.size());

    for (const QString &key : ownerScopedKeys + unconditional)
        cacheDrop(key);
    for (const QString &key : ownerScopedKeys) {
        bool failed = false;
        m_backstop->dropIfOwnedBy(key, owner);
        auto read = m_secrets->read(key);
        if (!read) {
            failed = true;
        } else if (*read) {
            const auto valueOwner = storedValueOwner(**read);
            if (!valueOwner) {
                failed = true;
            } else if (*valueOwner == owner) {
                auto removed = m_secrets->remove(key);
                auto again = m_secrets->read(key);
                if (!removed || !again || *again)
                    failed = true;
            }
        }
        if (m_legacy) {
            if (auto legacy = m_legacy->data(key)) {
                const auto legacyOwner = storedValueOwner(*legacy);
                if (!legacyOwner) {
                    failed = true;
                } else if (*legacyOwner == owner) {
                    m_legacy->remove(key);
                    if (m_legacy->contains(key))
                        failed = true;
                }
            }
        }
        if (failed)
            ++result.failedCount;
    }

    for (const QString &key : unconditional) {
        m_backstop->drop(key);
        bool failed = !m_secrets->remove(key);
        auto again = m_secrets->read(key);
        if (!again || *again)
            failed = true;
        if (m_legacy) {
            m_legacy->remove(key);
            if (m_legacy->contains(key))
                failed = true;
        }
        if (failed)
            ++result.failedCount;
    }
    return result;
}

bool liveWritesBlocked(const QHash<QString, QString> &environment, bool testHarnessLoaded)
{
    if (environment.isEmpty())
        return testHarnessLoaded;
    if (!environment.contains(QStringLiteral("XCTestConfigurationFilePath")) && !testHarnessLoaded)
        return false;
    auto allow = environment.constFind(QStringLiteral("PACTED_TEST_ALLOW_LIVE_WRITES"));
    if (allow != environment.constEnd())
        return *allow != QLatin1String("1");
    return true;
}

namespace {
QHash<QString, QString> processEnvironment()
{
    QHash<QString, QString> env;
    const QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    for (const QString &k : pe.keys())
        env.insert(k, pe.value(k));
    return env;
}
} // namespace

bool liveWritesBlockedInThisProcess()
{
    // The test harness counts as loaded in a process that runs our tests.
    static const bool blocked = liveWritesBlocked(processEnvironment(), qEnvironmentVariableIntValue("PACTED_TESTING") == 1);
    return blocked;
}

bool isTestProcess()
{
    static const bool test = qEnvironmentVariableIsSet("XCTestConfigurationFilePath")
        || qEnvironmentVariableIntValue("PACTED_TESTING") == 1;
    return test;
}

QString authKeychainService()
{
    return isTestProcess() ? QStringLiteral("app.pacted.auth.session.xctest") : QStringLiteral("app.pacted.auth.session");
}

QString authLegacySuiteName() { return QStringLiteral("app.pacted.auth.legacy.xctest"); }

} // namespace pacted
