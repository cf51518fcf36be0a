#include "PactedKit/Session/Supa.h"

#include "PactedKit/Backend/AuthClient.h"
#include "PactedKit/Config/AccountFeatureFlags.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/OwnerBearerGuard.h"
#include "PactedKit/Session/SessionTimeout.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Support/Settings.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkRequest>

#include <mutex>

namespace pacted {

Q_DECLARE_LOGGING_CATEGORY(lcAuthStorage)

namespace {

struct SupaState {
    std::recursive_mutex lock;
    std::unique_ptr<backend::BackendClient> client;
    std::optional<QString> storageKey;
    std::optional<SecureAuthLocalStorage> storage;
    std::shared_ptr<AuthSecretStore> testSecrets;
    Clock *testClock = nullptr;
};

SupaState &state()
{
    static SupaState s;
    return s;
}

// The backend client's storage interface over the secure storage.
class SupaAuthStorage final : public backend::AuthStorage {
public:
    explicit SupaAuthStorage(SecureAuthLocalStorage storage) : m_storage(std::move(storage)) {}

    tl::expected<void, backend::AuthStorageError> store(const QString &key, const QByteArray &value) override
    {
        auto r = m_storage.storeValue(value, key);
        if (!r)
            return tl::unexpected(toBackend(r.error()));
        return {};
    }
    tl::expected<std::optional<QByteArray>, backend::AuthStorageError> retrieve(const QString &key) override
    {
        auto r = m_storage.value(key);
        if (!r)
            return tl::unexpected(toBackend(r.error()));
        return *r;
    }
    tl::expected<void, backend::AuthStorageError> remove(const QString &key) override
    {
        auto r = m_storage.removeValue(key);
        if (!r)
            return tl::unexpected(toBackend(r.error()));
        return {};
    }

private:
    static backend::AuthStorageError toBackend(const SecureStorageError &e)
    {
        if (auto k = std::get_if<KeychainAuthError>(&e))
            return {QStringLiteral("KeychainAuthError"), k->status, k->description()};
        return {QStringLiteral("AuthPersistenceInvalidatedError"), 0,
                std::get<AuthPersistenceInvalidatedError>(e).description()};
    }
    SecureAuthLocalStorage m_storage;
};

// The owner bearer guard as the backend client's request hook.
class OwnerGuardHook final : public backend::RequestGuard {
public:
    std::optional<backend::GuardRefusal> check(const backend::GuardedRequest &request) const override
    {
        std::optional<QByteArray> authorization;
        if (backend::hasHeader(request.headers, "Authorization"))
            authorization = request.header("Authorization");
        const auto reason = OwnerBearerGuard::decision(request.url, request.method, authorization);
        if (!reason)
            return std::nullopt;
        QNetworkRequest logged(request.url);
        if (authorization)
            logged.setRawHeader("Authorization", *authorization);
        const PlatformError error = *OwnerBearerGuard::check(logged, request.method);
        backend::GuardRefusal refusal;
        refusal.description = error.description;
        for (const auto &[k, v] : error.userInfo)
            refusal.userInfo.insert(k, v);
        return refusal;
    }
};

QString computeStorageKey()
{
    return backend::defaultStorageKey(AppConfig::supabaseURL());
}

SecureAuthLocalStorage &ensureStorage()
{
    SupaState &s = state();
    std::lock_guard lock(s.lock);
    if (!s.storage) {
        std::shared_ptr<AuthSecretStore> secrets = s.testSecrets;
        if (!secrets) {
            if (isTestProcess())
                secrets = std::make_shared<InMemorySecretStore>();
            else
                secrets = std::make_shared<KeychainSecretStore>(authKeychainService());
        }
        SettingsStore *legacy = isTestProcess() ? &SettingsStore::suite(authLegacySuiteName()) : &SettingsStore::standard();
        s.storage.emplace(secrets, legacy, std::make_shared<AuthPersistenceOwnerFence>(),
                          std::make_shared<LocalAuthStorageBackstop>(), /*cacheReads=*/true);
    }
    return *s.storage;
}

} // namespace

QString Supa::storageKey()
{
    SupaState &s = state();
    std::lock_guard lock(s.lock);
    if (!s.storageKey)
        s.storageKey = computeStorageKey();
    return *s.storageKey;
}

const SecureAuthLocalStorage &Supa::storage() { return ensureStorage(); }

backend::BackendClient &Supa::client()
{
    SupaState &s = state();
    std::lock_guard lock(s.lock);
    if (!s.client) {
        const PactedConfig config = AppConfig::requireConfig();
        OwnerBearerGuard::install(config.supabaseURL, config.supabaseKey, {},
                                  [](const QUuid &owner) { return Supa::ownerIsAllowed(owner); });
        backend::BackendOptions options;
        options.supabaseUrl = config.supabaseURL;
        options.anonKey = config.supabaseKey;
        options.storageKey = storageKey();
        options.authStorage = std::make_shared<SupaAuthStorage>(ensureStorage());
        options.guard = std::make_shared<OwnerGuardHook>();
        options.autoRefreshToken = true;
        options.emitInitialSession = true;
        options.clock = s.testClock;
        s.client = std::make_unique<backend::BackendClient>(std::move(options));
    }
    return *s.client;
}

bool Supa::hasClient()
{
    std::lock_guard lock(state().lock);
    return state().client != nullptr;
}

std::optional<backend::Session> Supa::currentSession() { return client().auth().currentSession(); }

namespace {

// Feature flags read the signed-in user through this source.
const bool sessionUserSourceRegistered = [] {
    AccountFeatureFlags::setSessionUserSource(&Supa::currentUserID);
    return true;
}();

} // namespace

std::optional<QUuid> Supa::currentUserID()
{
    const auto s = currentSession();
    if (!s)
        return std::nullopt;
    return s->userId();
}

QCoro::Task<std::optional<backend::Session>> Supa::validSession()
{
    auto result = co_await client().auth().session();
    if (!result)
        co_return std::nullopt;
    co_return *result;
}

QCoro::Task<std::optional<backend::Session>> Supa::refreshedSession()
{
    auto result = co_await client().auth().refreshSession();
    if (!result)
        co_return std::nullopt;
    co_return *result;
}

QCoro::Task<std::optional<backend::Session>> Supa::validSession(double timeout)
{
    const std::function<QCoro::Task<std::optional<backend::Session>>()> operation = [] { return Supa::validSession(); };
    auto result = co_await withSessionTimeout<backend::Session>(timeout, operation);
    co_return result;
}

QCoro::Task<std::optional<backend::Session>> Supa::refreshedSession(double timeout)
{
    const std::function<QCoro::Task<std::optional<backend::Session>>()> operation = [] { return Supa::refreshedSession(); };
    auto result = co_await withSessionTimeout<backend::Session>(timeout, operation);
    co_return result;
}

bool Supa::ownerIsAllowed(const QUuid &owner) { return !ensureStorage().fence().isFenced(storageKey(), owner); }

void Supa::fenceDeletedOwner(const QUuid &owner)
{
    const QString key = storageKey();
    const SecureAuthLocalStorage &storage = ensureStorage();
    storage.fence().fence(key, owner);
    storage.backstop().dropIfOwnedBy(key, owner);
}

LocalAuthArtifactPurgeResult Supa::purgeLocalAuthArtifacts(const QUuid &owner)
{
    const QString key = storageKey();
    return ensureStorage().purge(owner,
                                 {key, QStringLiteral("supabase.auth.token"), QStringLiteral("supabase.session")},
                                 {key + QStringLiteral("-code-verifier"), QStringLiteral("supabase.auth.token-code-verifier")});
}

LocalAuthStorageHealth Supa::storageHealth() { return ensureStorage().backstop().health(); }

void Supa::setSecretStoreForTesting(std::shared_ptr<AuthSecretStore> store)
{
    std::lock_guard lock(state().lock);
    state().testSecrets = std::move(store);
}

void Supa::setClockForTesting(Clock *clock)
{
    std::lock_guard lock(state().lock);
    state().testClock = clock;
}

void Supa::resetForTesting()
{
    SupaState &s = state();
    std::unique_ptr<backend::BackendClient> old;
    {
        std::lock_guard lock(s.lock);
        old = std::move(s.client);
        s.storageKey.reset();
        s.storage.reset();
    }
    OwnerBearerGuard::resetForTesting();
    if (old)
        old.release()->deleteLater(); // tasks may still hold it during this turn
}

QCoro::Task<std::optional<QString>> freshAccessToken(double minimumValidity, double timeout)
{
    Clock &clock = Supa::client().clock();
    if (const auto session = Supa::currentSession()) {
        if (!Supa::ownerIsAllowed(session->userId()))
            co_return std::nullopt;
        const double secs = double(session->expiresAt) - clock.nowMs() / 1000.0;
        if (secs >= 30 && double(session->expiresAt) - clock.nowMs() / 1000.0 > minimumValidity)
            co_return session->accessToken;
    }
    const auto refreshed = co_await Supa::refreshedSession(timeout);
    if (refreshed && Supa::ownerIsAllowed(refreshed->userId()))
        co_return refreshed->accessToken;
    if (const auto current = Supa::currentSession(); current && Supa::ownerIsAllowed(current->userId()))
        co_return current->accessToken;
    const LocalAuthStorageHealth health = Supa::storageHealth();
    if (health.isDegraded())
        qCCritical(lcAuthStorage).noquote() << "no access token while the credential store is degraded \u00b7"
                                            << health.description();
    co_return std::nullopt;
}

PlatformError platformErrorFrom(const backend::BackendError &error)
{
    if (auto t = error.as<backend::TransportError>()) {
        PlatformError e = PlatformError::url(t->code, t->message.isEmpty() ? backend::urlErrorDescription(t->code) : t->message);
        for (auto it = t->userInfo.constBegin(); it != t->userInfo.constEnd(); ++it)
            e.userInfo[it.key()] = it.value();
        return e;
    }
    PlatformError e;
    e.domain = QStringLiteral("Backend");
    e.code = error.httpStatus();
    e.description = error.description();
    return e;
}

} // namespace pacted
