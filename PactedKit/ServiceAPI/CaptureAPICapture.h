#pragma once

#include "PactedKit/ServiceAPI/CaptureAPIStreaming.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/ServiceAPI/CaptureAgentStream.h"
#include "PactedKit/ServiceAPI/CaptureRouteTypes.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

#include <functional>

namespace pacted {

// The quick-capture calls: the capture route (streamed as NDJSON, or whole,
// and its warm-up) and the capture agent route with its event-stream contract.
// A base of CaptureAPI, so callers write CaptureAPI::streamRoute.
class CaptureAPICaptureRoutes {
public:
    using RouteResult = CaptureRouteResult;
    using PartialHandler = std::function<void(const CaptureRoutePartial &)>;
    using ProgressHandler = std::function<void(const CaptureAgentProgress &)>;
    template <typename T>
    using Result = tl::expected<T, ServiceFailure>;

    // POST "/api/capture/route" with "stream": true and a 30 s time-out; each
    // partial reading goes to `onPartial` as its line arrives, on this thread,
    // one at a time. `cancel` aborts the call and closes the connection.
    static QCoro::Task<Result<RouteResult>>
    streamRoute(QString text, QString today, QString timezone, QStringList areas,
                std::vector<AreaRoutingHint> areaContext, std::optional<CaptureKind> kind,
                std::vector<CaptureCalendarHint> calendars, bool smartCalendar,
                std::optional<CaptureAPIRequestLease> lease, PartialHandler onPartial,
                std::optional<backend::CancelToken> cancel = std::nullopt);
    // Reads an accepted answer of the streamed capture route.
    static QCoro::Task<Result<RouteResult>> readRouteStream(StreamAnswer answer,
                                                             std::optional<CaptureAPIRequestLease> lease,
                                                             PartialHandler onPartial);
    // The same question answered with one JSON body (60 s time-out).
    static QCoro::Task<Result<RouteResult>> route(QString text, QString today, QString timezone, QStringList areas,
                                                  std::vector<AreaRoutingHint> areaContext,
                                                  std::optional<CaptureKind> kind,
                                                  std::vector<CaptureCalendarHint> calendars, bool smartCalendar,
                                                  std::optional<CaptureAPIRequestLease> lease);
    // One HEAD request for the capture route (5 s, no token, no body); the
    // answer and any failure are ignored.
    static QCoro::Task<void> prewarmCaptureRoute();

    // Decodes an answer body; a failure is recorded (0 ms) and becomes
    // CaptureAPIError::decoding.
    template <typename T>
    static Result<T> decodeResponse(const QByteArray &body, const QString &method, const QString &path)
    {
        const auto json = wire::parseBounded(body);
        if (!json.is_discarded()) {
            if (auto value = T::fromJson(json))
                return *value;
            else
                PactedApiErrorLog::shared().record(JSONDecodingError{value.error().description()}, method, path, 0);
        } else {
            PactedApiErrorLog::shared().record(JSONDecodingError{QStringLiteral("dataCorrupted")}, method, path, 0);
        }
        return tl::unexpected(ServiceFailure(CaptureAPIError::decoding()));
    }

    // POST "/api/agent/capture" (120 s), answered with server-sent events; it
    // succeeds only when the stream meets its acceptance contract.
    static QCoro::Task<Result<void>> captureAgent(QString text, QString today, QString timezone, QUuid captureID,
                                                  QUuid requestToken, std::optional<CaptureAPIRequestLease> lease,
                                                  ProgressHandler onProgress,
                                                  std::optional<backend::CancelToken> cancel = std::nullopt);
    static QCoro::Task<Result<URLRequest>> makeAgentCaptureRequest(QString text, QString today, QString timezone,
                                                                   QUuid captureID, QUuid requestToken);
    static QCoro::Task<Result<void>> consumeAgentStream(StreamAnswer answer, QUuid captureID,
                                                        ProgressHandler onProgress, CaptureAPIRequestLease lease);
};

} // namespace pacted
