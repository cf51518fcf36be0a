#include "PactedKit/Sync/OwnerRealtimeJoin.h"

#include "PactedKit/Session/OwnerBearerGuard.h"
#include "PactedKit/Session/SessionTimeout.h"
#include "PactedKit/Session/Supa.h"

#include <QtCore/QDateTime>

namespace pacted::OwnerRealtimeJoin {

namespace {

const QString kInfoKey = QString::fromLatin1(OwnerBearerGuard::refusalInfoKey);

RealtimeJoinError refused(const char *reason) { return refusalError(QString::fromLatin1(reason)); }

bool allowedAccount(const AllowedTest &allowed, const QUuid &account)
{
    return allowed ? allowed(account) : Supa::ownerIsAllowed(account);
}

bool lifetimeTooShort(const backend::Session &session)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return session.expiresAt - now < minimumLifetimeSeconds || session.expiresAt <= now;
}

QString anonKeyOf(backend::BackendClient &client)
{
    for (const auto &[name, value] : client.baseHeaders())
        if (name.toLower() == "apikey")
            return QString::fromUtf8(value);
    return {};
}

QCoro::Task<bool> stillWantedNow(const CurrencyTest &test)
{
    if (!test)
        co_return true;
    co_return co_await test();
}

} // namespace

PlatformError refusalError(const QString &reason)
{
    PlatformError error = PlatformError::url(URLErrorCode::userAuthenticationRequired,
                                             QString::fromUtf8(OwnerBearerGuard::refusalDescription));
    error.userInfo[QStringLiteral("NSLocalizedDescription")] = error.description;
    error.userInfo[kInfoKey] = reason;
    return error;
}

QString refusalReason(const RealtimeJoinError &error)
{
    if (std::holds_alternative<RealtimeJoinCancelled>(error))
        return QStringLiteral("cancelled");
    if (const auto *backend = std::get_if<backend::BackendError>(&error)) {
        if (backend->isCancelled())
            return QStringLiteral("cancelled");
        if (const auto *auth = backend->as<backend::AuthError>()) {
            if (auth->kind == backend::AuthError::Kind::Api)
                return QStringLiteral("refresh_refused");
            if (auth->kind == backend::AuthError::Kind::SessionMissing)
                return QStringLiteral("missing_session");
            return QStringLiteral("authentication_failed");
        }
        if (const auto *t = backend->as<backend::TransportError>()) {
            const QString reason = t->userInfo.value(kInfoKey);
            if (ownerBearerRefusalReasonFromWire(reason))
                return reason;
            if (t->code == backend::urlerror::TimedOut)
                return QStringLiteral("session_timeout");
        }
        return QStringLiteral("subscription_failed");
    }
    const auto &platform = std::get<PlatformError>(error);
    if (const auto it = platform.userInfo.find(kInfoKey); it != platform.userInfo.end())
        if (ownerBearerRefusalReasonFromWire(it->second))
            return it->second;
    if (platform.isURLLoadingError() && platform.code == URLErrorCode::cancelled)
        return QStringLiteral("cancelled");
    if (platform.isURLLoadingError() && platform.code == URLErrorCode::timedOut)
        return QStringLiteral("session_timeout");
    return QStringLiteral("subscription_failed");
}

std::optional<PlatformError> verifyBearer(const std::optional<QString> &token, backend::BackendClient &client,
                                          const QUuid &owner, const AllowedTest &allowed)
{
    if (!token || token->isEmpty())
        return refusalError(QStringLiteral("no_bearer"));
    if (*token == anonKeyOf(client))
        return refusalError(QStringLiteral("anon_key"));
    const auto subject = OwnerBearerGuard::personID(*token);
    if (!subject)
        return refusalError(QStringLiteral("not_a_persons_token"));
    if (!allowedAccount(allowed, *subject))
        return refusalError(QStringLiteral("retired_account"));
    if (*subject != owner)
        return refusalError(QStringLiteral("another_account"));
    return std::nullopt;
}

RealtimeJoinResult<QString> currentBearer(backend::BackendClient &client, const QUuid &owner, const AllowedTest &allowed)
{
    const auto session = client.auth().currentSession();
    if (!session)
        return tl::unexpected<RealtimeJoinError>(
            backend::BackendError(backend::AuthError{backend::AuthError::Kind::SessionMissing, 0, {}, QStringLiteral("Auth session missing!")}));
    if (session->userId() != owner)
        return tl::unexpected(refused("another_account"));
    if (lifetimeTooShort(*session))
        return tl::unexpected(refused("no_bearer"));
    if (auto refusal = verifyBearer(session->accessToken, client, owner, allowed))
        return tl::unexpected<RealtimeJoinError>(*refusal);
    return session->accessToken;
}

QCoro::Task<RealtimeJoinResult<QString>> awaitBearer(backend::BackendClient *client, QUuid owner,
                                                     CurrencyTest stillWanted, AllowedTest allowed)
{
    using R = RealtimeJoinResult<QString>;
    if (!co_await stillWantedNow(stillWanted))
        co_return R(tl::unexpected<RealtimeJoinError>(RealtimeJoinCancelled{}));
    const std::function<QCoro::Task<std::optional<backend::Result<backend::Session>>>()> fetch =
        [client]() -> QCoro::Task<std::optional<backend::Result<backend::Session>>> {
        auto session = co_await client->auth().session();
        co_return std::optional<backend::Result<backend::Session>>(std::move(session));
    };
    const auto outcome = co_await withSessionTimeout<backend::Result<backend::Session>>(sessionWaitSeconds, fetch);
    if (!outcome)
        co_return R(tl::unexpected<RealtimeJoinError>(PlatformError::url(URLErrorCode::timedOut)));
    if (!*outcome)
        co_return R(tl::unexpected<RealtimeJoinError>(outcome->error()));
    const backend::Session &session = **outcome;
    if (lifetimeTooShort(session))
        co_return R(tl::unexpected(refused("no_bearer")));
    if (session.userId() != owner)
        co_return R(tl::unexpected(refused("another_account")));
    if (auto refusal = verifyBearer(session.accessToken, *client, owner, allowed))
        co_return R(tl::unexpected<RealtimeJoinError>(*refusal));
    if (!co_await stillWantedNow(stillWanted))
        co_return R(tl::unexpected<RealtimeJoinError>(RealtimeJoinCancelled{}));
    co_return currentBearer(*client, owner, allowed);
}

QCoro::Task<RealtimeJoinResult<void>> join(backend::RealtimeChannel *channel, backend::BackendClient *client,
                                           QUuid owner, CurrencyTest stillWanted, AllowedTest allowed)
{
    using R = RealtimeJoinResult<void>;
    // The channel's owner may remove it while the join waits: it is never touched once gone.
    QPointer<backend::RealtimeChannel> guarded(channel);
    std::optional<RealtimeJoinError> failure;
    auto bearer = co_await awaitBearer(client, owner, stillWanted, allowed);
    if (!bearer) {
        failure = bearer.error();
    } else {
        client->realtime().setAuth(*bearer);
        if (!co_await stillWantedNow(stillWanted) || !guarded) {
            failure = RealtimeJoinCancelled{};
        } else {
            auto subscribed = co_await guarded->subscribe();
            if (!subscribed)
                failure = subscribed.error();
            else if (!co_await stillWantedNow(stillWanted))
                failure = RealtimeJoinCancelled{};
            else if (auto again = currentBearer(*client, owner, allowed); !again)
                failure = again.error();
        }
    }
    if (!failure)
        co_return R();
    if (guarded)
        co_await client->realtime().removeChannel(guarded);
    co_return R(tl::unexpected(*failure));
}

} // namespace pacted::OwnerRealtimeJoin
