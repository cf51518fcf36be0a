#include "PactedKit/Backend/Session.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include "PactedKit/Backend/WireText.h"

namespace pacted::backend {

namespace {

std::optional<qint64> integer(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float())
        return qint64(it->get<double>());
    return std::nullopt;
}

} // namespace

tl::expected<User, QString> User::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return tl::unexpected(QStringLiteral("user is not an object"));
    const QUuid id = QUuid::fromString(jsonString(json, "id"));
    if (id.isNull())
        return tl::unexpected(QStringLiteral("user has no valid \"id\""));
    User user;
    user.id = id;
    const QString email = jsonString(json, "email");
    if (!email.isEmpty())
        user.email = email;
    user.raw = json;
    return user;
}

tl::expected<Session, QString> Session::fromJson(const nlohmann::json &json, qint64 nowSecs)
{
    if (!json.is_object())
        return tl::unexpected(QStringLiteral("session is not an object"));
    Session session;
    session.accessToken = jsonString(json, "access_token");
    session.refreshToken = jsonString(json, "refresh_token");
    session.tokenType = jsonString(json, "token_type");
    if (session.accessToken.isEmpty())
        return tl::unexpected(QStringLiteral("session has no \"access_token\""));
    if (session.refreshToken.isEmpty())
        return tl::unexpected(QStringLiteral("session has no \"refresh_token\""));
    auto user = User::fromJson(json.value("user", nlohmann::json()));
    if (!user)
        return tl::unexpected(user.error());
    session.user = *user;
    session.expiresIn = integer(json, "expires_in").value_or(0);
    session.raw = json;
    if (auto at = integer(json, "expires_at")) {
        session.expiresAt = *at;
    } else {
        session.expiresAt = nowSecs + session.expiresIn;
        session.raw["expires_at"] = session.expiresAt;
    }
    return session;
}

QByteArray Session::toStoredBytes() const
{
    const std::string text = raw.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString toString(AuthChangeEvent event)
{
    switch (event) {
    case AuthChangeEvent::InitialSession: return QStringLiteral("INITIAL_SESSION");
    case AuthChangeEvent::PasswordRecovery: return QStringLiteral("PASSWORD_RECOVERY");
    case AuthChangeEvent::SignedIn: return QStringLiteral("SIGNED_IN");
    case AuthChangeEvent::SignedOut: return QStringLiteral("SIGNED_OUT");
    case AuthChangeEvent::TokenRefreshed: return QStringLiteral("TOKEN_REFRESHED");
    case AuthChangeEvent::UserUpdated: return QStringLiteral("USER_UPDATED");
    case AuthChangeEvent::UserDeleted: return QStringLiteral("USER_DELETED");
    case AuthChangeEvent::MfaChallengeVerified: return QStringLiteral("MFA_CHALLENGE_VERIFIED");
    }
    return {};
}

tl::expected<void, AuthStorageError> InMemoryAuthStorage::store(const QString &key, const QByteArray &value)
{
    std::lock_guard lock(m_mutex);
    m_values[key] = value;
    return {};
}

tl::expected<std::optional<QByteArray>, AuthStorageError> InMemoryAuthStorage::retrieve(const QString &key)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(it->second);
}

tl::expected<void, AuthStorageError> InMemoryAuthStorage::remove(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_values.erase(key);
    return {};
}

QStringList InMemoryAuthStorage::keys() const
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const auto &entry : m_values)
        out.append(entry.first);
    return out;
}

QString defaultStorageKey(const QUrl &supabaseUrl)
{
    const QStringList labels = supabaseUrl.host().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return QStringLiteral("sb-%1-auth-token").arg(labels.isEmpty() ? QString() : labels.first());
}

} // namespace pacted::backend
