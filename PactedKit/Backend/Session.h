#pragma once

// The authentication session of the backend client, its user, the events the
// client emits when the session changes, and the storage the client keeps the
// session in.
//
// Stored form of a session (the value written under the client's storage key):
// the JSON object the authentication service answered, with "expires_at"
// (seconds since 1970) filled in when the service gave only "expires_in":
//   {"access_token", "token_type", "expires_in", "expires_at", "refresh_token",
//    "user": {"id": <uuid>, "email": ..., ...}}
// so the owner of a stored value is at "user" -> "id". The PKCE code verifier is
// stored as plain text under the storage key + "-code-verifier".

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <memory>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace pacted::backend {

struct User {
    QUuid id;
    std::optional<QString> email;
    nlohmann::json raw; // the whole user object as the service sent it

    static tl::expected<User, QString> fromJson(const nlohmann::json &json);
    bool operator==(const User &other) const { return id == other.id && email == other.email && raw == other.raw; }
};

struct Session {
    QString accessToken;
    QString tokenType;
    qint64 expiresIn = 0;
    qint64 expiresAt = 0; // seconds since 1970
    QString refreshToken;
    User user;
    nlohmann::json raw; // the stored form (see above)

    // Reads the service's session answer (or a stored session). `nowSecs` fills
    // "expires_at" from "expires_in" when it is missing.
    static tl::expected<Session, QString> fromJson(const nlohmann::json &json, qint64 nowSecs);
    nlohmann::json toJson() const { return raw; }
    QByteArray toStoredBytes() const;

    QUuid userId() const { return user.id; }
    // True when the session expires within `marginSecs` of `nowSecs` (or has expired).
    bool expiresWithin(qint64 nowSecs, qint64 marginSecs) const { return expiresAt - nowSecs < marginSecs; }

    bool operator==(const Session &other) const { return raw == other.raw; }
};

// What the authentication service answered to a sign-in or verification: a
// session when it signed someone in, the user when it named one.
struct AuthResponse {
    std::optional<Session> session;
    std::optional<User> user;
};

enum class AuthChangeEvent {
    InitialSession,
    PasswordRecovery,
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    UserDeleted,
    MfaChallengeVerified,
};
QString toString(AuthChangeEvent event);

enum class SignOutScope { Global, Local, Others };

// A failure of the session storage (a refused keychain call, an owner that may
// no longer be stored, ...). `domain` and `code` are the store's own.
struct AuthStorageError {
    QString domain;
    int code = 0;
    QString message;
};

// Where the client keeps its session and PKCE verifier: one opaque value per key.
// Called on the client's thread; implementations may be called from other
// threads by their own users and must lock for themselves.
class AuthStorage {
public:
    virtual ~AuthStorage() = default;
    virtual tl::expected<void, AuthStorageError> store(const QString &key, const QByteArray &value) = 0;
    virtual tl::expected<std::optional<QByteArray>, AuthStorageError> retrieve(const QString &key) = 0;
    virtual tl::expected<void, AuthStorageError> remove(const QString &key) = 0;
};

// A thread-safe map in memory: the store of tests and of processes that keep
// no session between runs.
class InMemoryAuthStorage : public AuthStorage {
public:
    tl::expected<void, AuthStorageError> store(const QString &key, const QByteArray &value) override;
    tl::expected<std::optional<QByteArray>, AuthStorageError> retrieve(const QString &key) override;
    tl::expected<void, AuthStorageError> remove(const QString &key) override;
    QStringList keys() const;

private:
    mutable std::mutex m_mutex;
    std::map<QString, QByteArray> m_values;
};

// "sb-" + first non-empty label of the URL's host + "-auth-token".
QString defaultStorageKey(const QUrl &supabaseUrl);

} // namespace pacted::backend

Q_DECLARE_METATYPE(pacted::backend::Session)
Q_DECLARE_METATYPE(std::optional<pacted::backend::Session>)
Q_DECLARE_METATYPE(pacted::backend::AuthChangeEvent)
