#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"

#include "PactedKit/Session/Supa.h"

namespace pacted {

CaptureAPIRequestLease::CaptureAPIRequestLease(QUuid expected, CurrencyTest current)
    : expectedUserID(expected), currentAuthenticatedUserID(&CaptureAPIRequestLease::currentSessionUserID),
      isCurrent(std::move(current))
{
}

CaptureAPIRequestLease::CaptureAPIRequestLease(QUuid expected, UserReader reader, CurrencyTest current)
    : expectedUserID(expected), currentAuthenticatedUserID(std::move(reader)), isCurrent(std::move(current))
{
}

QCoro::Task<std::optional<QUuid>> CaptureAPIRequestLease::currentSessionUserID()
{
    co_return Supa::currentUserID();
}

CaptureAPIRequestLease::CurrencyTest CaptureAPIRequestLease::alwaysCurrent()
{
    return []() -> QCoro::Task<bool> { co_return true; };
}

tl::expected<CaptureAPIRequestLease, CaptureAPIError> CaptureAPIRequestLease::current()
{
    const auto user = Supa::currentUserID();
    if (!user)
        return tl::unexpected(CaptureAPIError::unauthorized());
    return CaptureAPIRequestLease(*user, alwaysCurrent());
}

QCoro::Task<tl::expected<void, CaptureAPIRequestLeaseError>> CaptureAPIRequestLease::validate() const
{
    // Copy the closures: the lease may be a temporary of the caller's frame.
    const UserReader reader = currentAuthenticatedUserID;
    const CurrencyTest currency = isCurrent;
    const QUuid expected = expectedUserID;
    std::optional<QUuid> signedIn;
    if (reader)
        signedIn = co_await reader();
    if (!signedIn || *signedIn != expected)
        co_return tl::unexpected(CaptureAPIRequestLeaseError::invalidated);
    if (currency && !(co_await currency()))
        co_return tl::unexpected(CaptureAPIRequestLeaseError::invalidated);
    co_return tl::expected<void, CaptureAPIRequestLeaseError>{};
}

} // namespace pacted
