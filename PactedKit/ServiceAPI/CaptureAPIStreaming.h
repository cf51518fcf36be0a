#pragma once

#include "PactedKit/Backend/HttpCore.h"
#include "PactedKit/ServiceAPI/ByteStream.h"
#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"
#include "PactedKit/Session/PactedURLSession.h"

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace pacted {

class PactedApiErrorLog;

// An answer whose head has arrived and whose body is still to be read.
struct StreamAnswer {
    std::shared_ptr<ByteStream> bytes;
    URLResponse response;
};

// The byte-stream form of the send engine; a base of CaptureAPI, so callers
// write CaptureAPI::stream.
class CaptureAPIStreams {
public:
    using StreamRequestBuilder = std::function<QCoro::Task<tl::expected<URLRequest, ServiceFailure>>()>;
    using StreamTransfer = std::function<QCoro::Task<tl::expected<StreamAnswer, ServiceFailure>>(URLRequest)>;

    // The send engine with a transfer that stops at the answer's head: lease
    // checks between steps (the one after the transfer before any body byte is
    // read), one more attempt after a first 401 when the session's token was
    // renewed, one log entry for a non-2xx answer, which is handed back with its
    // unread body. A second 401 ends the call as unauthorized.
    static QCoro::Task<tl::expected<StreamAnswer, ServiceFailure>>
    stream(std::optional<CaptureAPIRequestLease> lease, PactedApiErrorLog &log, StreamRequestBuilder makeRequest,
           StreamTransfer transfer);

    // The standard byte transfer on the shared no-cache session. It settles 403
    // and 503 itself: the first 16 KiB of the body give the AI-feature refusal
    // or badStatus. `cancel` aborts the transfer, and later the reading.
    static StreamTransfer bytesTransfer(std::optional<CaptureAPIRequestLease> lease,
                                        std::optional<backend::CancelToken> cancel = std::nullopt);
};

// After a first 401: waits at most 4 seconds for a refreshed session and tells
// whether the session now holds another token than before. Only then is the
// request worth sending again.
QCoro::Task<bool> sessionTokenRenewedAfterRefusal();

// The lease check of the engine: nothing to do without a lease.
QCoro::Task<tl::expected<void, ServiceFailure>> validateLease(const std::optional<CaptureAPIRequestLease> &lease);

// Whole milliseconds since `startMs` (a monotonic reading), never below 0.
qint64 millisecondsSince(qint64 startMs);
qint64 monotonicMs();

} // namespace pacted
