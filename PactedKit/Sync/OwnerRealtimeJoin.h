#pragma once

// The bearer of a realtime join of the signed-in person: only the owner's own person
// token (not the anon key, not another account's, not a retired account's), with at
// least 30 seconds of life left. A refused bearer is the owner guard's refusal error,
// whose reason code names why.

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Backend/PlatformError.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <variant>

namespace pacted {

// The join was no longer wanted, or its task was cancelled.
struct RealtimeJoinCancelled
{
    bool operator==(const RealtimeJoinCancelled &) const = default;
};

using RealtimeJoinError = std::variant<backend::BackendError, PlatformError, RealtimeJoinCancelled>;
template <class T> using RealtimeJoinResult = tl::expected<T, RealtimeJoinError>;

namespace OwnerRealtimeJoin {

inline constexpr qint64 minimumLifetimeSeconds = 30;
inline constexpr double sessionWaitSeconds = 4;

using AllowedTest = std::function<bool(const QUuid &account)>;
using CurrencyTest = std::function<QCoro::Task<bool>()>;

// The owner guard's refusal error for a reason code.
PlatformError refusalError(const QString &reason);
// "cancelled", "refresh_refused", "missing_session", "authentication_failed", one of the
// five bearer refusal codes, "session_timeout" or "subscription_failed".
QString refusalReason(const RealtimeJoinError &error);

std::optional<PlatformError> verifyBearer(const std::optional<QString> &token, backend::BackendClient &client,
                                          const QUuid &owner, const AllowedTest &allowed = {});
RealtimeJoinResult<QString> currentBearer(backend::BackendClient &client, const QUuid &owner,
                                          const AllowedTest &allowed = {});
QCoro::Task<RealtimeJoinResult<QString>> awaitBearer(backend::BackendClient *client, QUuid owner,
                                                     CurrencyTest stillWanted = {}, AllowedTest allowed = {});
// Sets the realtime authorisation to the verified bearer, subscribes the channel and
// checks the bearer again; on any failure the channel is removed and the error given.
QCoro::Task<RealtimeJoinResult<void>> join(backend::RealtimeChannel *channel, backend::BackendClient *client,
                                           QUuid owner, CurrencyTest stillWanted = {}, AllowedTest allowed = {});

} // namespace OwnerRealtimeJoin

} // namespace pacted
