#pragma once

#include "PactedKit/Backend/ServiceFailure.h"

#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

namespace pacted {

// Ties one service call to the person signed in when it was asked for. The send
// engine checks it before and after every step, so an answer that arrives after
// a sign-out or an account switch is never handed on.
struct CaptureAPIRequestLease {
    using UserReader = std::function<QCoro::Task<std::optional<QUuid>>()>;
    using CurrencyTest = std::function<QCoro::Task<bool>()>;

    QUuid expectedUserID;
    UserReader currentAuthenticatedUserID;
    CurrencyTest isCurrent;

    // A lease for `expectedUserID` with the caller's own currency test and the
    // standard reader of the signed-in user.
    CaptureAPIRequestLease(QUuid expectedUserID, CurrencyTest isCurrent);
    CaptureAPIRequestLease(QUuid expectedUserID, UserReader reader, CurrencyTest isCurrent);

    // The user id of the session the backend client holds now (no refresh).
    static QCoro::Task<std::optional<QUuid>> currentSessionUserID();
    // The lease for whoever is signed in now; unauthorized without a session.
    static tl::expected<CaptureAPIRequestLease, CaptureAPIError> current();
    static CurrencyTest alwaysCurrent();

    // Succeeds while the expected person is signed in and the work still wants
    // the call; `isCurrent` is asked only after the user test passed.
    QCoro::Task<tl::expected<void, CaptureAPIRequestLeaseError>> validate() const;
};

} // namespace pacted
