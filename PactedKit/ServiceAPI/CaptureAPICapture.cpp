#include "PactedKit/ServiceAPI/CaptureAPICapture.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Backend/IntelligenceFeatureError.h"
#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Support/JsonText.h"

namespace pacted {

namespace {

const QString kRoutePath = QStringLiteral("/api/capture/route");
const QString kAgentPath = QStringLiteral("/api/agent/capture");

template <typename T>
using Result = tl::expected<T, ServiceFailure>;

CaptureRouteQuestion question(QString text, QString today, QString timezone, QStringList areas,
                              std::vector<AreaRoutingHint> areaContext, std::optional<CaptureKind> kind,
                              std::vector<CaptureCalendarHint> calendars, bool smartCalendar)
{
    return CaptureRouteQuestion{std::move(text), std::move(today), std::move(timezone), std::move(areas),
                                std::move(areaContext), kind, std::move(calendars), smartCalendar};
}

} // namespace

QCoro::Task<Result<CaptureRouteResult>>
CaptureAPICaptureRoutes::streamRoute(QString text, QString today, QString timezone, QStringList areas,
                                     std::vector<AreaRoutingHint> areaContext, std::optional<CaptureKind> kind,
                                     std::vector<CaptureCalendarHint> calendars, bool smartCalendar,
                                     std::optional<CaptureAPIRequestLease> lease, PartialHandler onPartial,
                                     std::optional<backend::CancelToken> cancel)
{
    const QByteArray body = QByteArray::fromStdString(
        question(text, today, timezone, areas, areaContext, kind, calendars, smartCalendar).body(true).dump());
    CaptureAPIStreams::StreamRequestBuilder builder = [body]() -> QCoro::Task<Result<URLRequest>> {
        const QueryItems noQuery;
        auto building = CaptureAPI::request(kRoutePath, noQuery);
        auto built = co_await std::move(building);
        if (!built)
            co_return built;
        built->method = "POST";
        built->body = body;
        built->timeoutSeconds = 30;
        co_return built;
    };
    const auto transfer = CaptureAPI::bytesTransfer(lease, cancel);
    auto opening = CaptureAPI::stream(lease, PactedApiErrorLog::shared(), builder, transfer);
    auto answer = co_await std::move(opening);
    if (!answer)
        co_return tl::unexpected(answer.error());
    const int status = answer->response.status;
    if (status < 200 || status > 299)
        co_return tl::unexpected(ServiceFailure(CaptureAPIError::badStatus(status)));
    const qint64 reading = monotonicMs();
    auto readingLines = readRouteStream(std::move(*answer), lease, std::move(onPartial));
    auto result = co_await std::move(readingLines);
    if (!result)
        PactedApiErrorLog::shared().record(result.error(), QStringLiteral("POST"), kRoutePath, millisecondsSince(reading));
    co_return result;
}

QCoro::Task<Result<CaptureRouteResult>> CaptureAPICaptureRoutes::readRouteStream(StreamAnswer answer,
                                                                                  std::optional<CaptureAPIRequestLease> lease,
                                                                                  PartialHandler onPartial)
{
    using Out = Result<CaptureRouteResult>;
    const QByteArray contentType = answer.response.header("Content-Type");
    if (!contentType.contains("ndjson"))
        co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::decoding())));
    std::optional<QString> promptVariant;
    for (const auto &h : answer.response.headers) {
        if (h.first.compare("x-prompt-variant", Qt::CaseInsensitive) == 0) {
            promptVariant = QString::fromUtf8(h.second);
            break;
        }
    }
    std::optional<CaptureRoute> finalRoute;
    std::optional<QString> finalCalendar;
    const std::shared_ptr<ByteStream> bytes = answer.bytes;
    while (true) {
        auto next = co_await bytes->nextLine();
        if (!next)
            co_return Out(tl::unexpected(next.error()));
        if (!*next)
            break;
        const QByteArray line = std::move(**next);
        if (auto ok = co_await validateLease(lease); !ok)
            co_return Out(tl::unexpected(ok.error()));
        if (line.isEmpty())
            continue;
        const auto json = wire::parseBounded(line);
        if (json.is_discarded())
            continue;
        // A refusal is an object with "code" or "reasonCode"; only such a line
        // is read a second time, by the refusal reader.
        if (json.is_object() && (json.contains("code") || json.contains("reasonCode"))) {
            if (auto refusal = intelligenceFeatureErrorFromResponse(line, std::nullopt))
                co_return Out(tl::unexpected(ServiceFailure(*refusal)));
        }
        if (auto done = CaptureRouteLines::DoneLine::fromJson(json); done && done->done == true && done->route) {
            finalRoute = done->route;
            finalCalendar = done->calendar;
            continue;
        }
        auto partial = CaptureRouteLines::PartialLine::fromJson(json);
        if (!partial || !partial->partial)
            continue;
        if (auto ok = co_await validateLease(lease); !ok)
            co_return Out(tl::unexpected(ok.error()));
        if (onPartial)
            onPartial(*partial->partial);
        if (auto ok = co_await validateLease(lease); !ok)
            co_return Out(tl::unexpected(ok.error()));
    }
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    if (!finalRoute)
        co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::decoding())));
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    co_return CaptureRouteResult{*finalRoute, promptVariant, finalCalendar};
}

QCoro::Task<Result<CaptureRouteResult>>
CaptureAPICaptureRoutes::route(QString text, QString today, QString timezone, QStringList areas,
                               std::vector<AreaRoutingHint> areaContext, std::optional<CaptureKind> kind,
                               std::vector<CaptureCalendarHint> calendars, bool smartCalendar,
                               std::optional<CaptureAPIRequestLease> lease)
{
    using Out = Result<CaptureRouteResult>;
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    const QByteArray body = QByteArray::fromStdString(
        question(text, today, timezone, areas, areaContext, kind, calendars, smartCalendar).body(false).dump());
    const QByteArray method("POST");
    const QueryItems noQuery;
    auto sending = CaptureAPI::sendChecked(method, kRoutePath, noQuery, body, std::nullopt, lease,
                                           PactedApiErrorLog::shared());
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return Out(tl::unexpected(answer.error()));
    for (int i = 0; i < 2; ++i) {
        if (auto ok = co_await validateLease(lease); !ok)
            co_return Out(tl::unexpected(ok.error()));
    }
    auto decoded = decodeResponse<CaptureRouteLines::RouteResponse>(*answer, QStringLiteral("POST"), kRoutePath);
    if (!decoded)
        co_return Out(tl::unexpected(decoded.error()));
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    co_return CaptureRouteResult{decoded->route, decoded->promptVariant, decoded->calendar};
}

QCoro::Task<void> CaptureAPICaptureRoutes::prewarmCaptureRoute()
{
    const PactedConfig config = AppConfig::requireConfig();
    if (!config.apiBaseURL)
        co_return;
    QUrl url = *config.apiBaseURL;
    QString basePath = url.path();
    if (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + kRoutePath);
    URLRequest probe;
    probe.url = url;
    probe.method = "HEAD";
    probe.timeoutSeconds = 5;
    (void)co_await PactedURLSession::shared().data(probe);
}

QCoro::Task<Result<URLRequest>> CaptureAPICaptureRoutes::makeAgentCaptureRequest(QString text, QString today,
                                                                                 QString timezone, QUuid captureID,
                                                                                 QUuid requestToken)
{
    const QueryItems noQuery;
    auto building = CaptureAPI::request(kAgentPath, noQuery);
    auto built = co_await std::move(building);
    if (!built)
        co_return built;
    const auto body = CaptureAgentRequestBody::make(text, today, timezone, captureID, requestToken);
    built->body = QByteArray::fromStdString(body.toJson().dump());
    built->timeoutSeconds = 120;
    co_return built;
}

QCoro::Task<Result<void>> CaptureAPICaptureRoutes::captureAgent(QString text, QString today, QString timezone,
                                                                QUuid captureID, QUuid requestToken,
                                                                std::optional<CaptureAPIRequestLease> given,
                                                                ProgressHandler onProgress,
                                                                std::optional<backend::CancelToken> cancel)
{
    using Out = Result<void>;
    std::optional<CaptureAPIRequestLease> lease = given;
    if (!lease) {
        auto current = CaptureAPIRequestLease::current();
        if (!current)
            co_return Out(tl::unexpected(ServiceFailure(current.error())));
        lease = *current;
    }
    CaptureAPIStreams::StreamRequestBuilder builder = [=]() {
        return makeAgentCaptureRequest(text, today, timezone, captureID, requestToken);
    };
    const auto transfer = CaptureAPI::bytesTransfer(lease, cancel);
    auto opening = CaptureAPI::stream(lease, PactedApiErrorLog::shared(), builder, transfer);
    auto answer = co_await std::move(opening);
    if (!answer)
        co_return Out(tl::unexpected(answer.error()));
    const int status = answer->response.status;
    if (status < 200 || status > 299)
        co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::badStatus(status))));
    const qint64 reading = monotonicMs();
    const CaptureAPIRequestLease held = *lease;
    auto consuming = consumeAgentStream(std::move(*answer), captureID, std::move(onProgress), held);
    auto result = co_await std::move(consuming);
    if (!result)
        PactedApiErrorLog::shared().record(result.error(), QStringLiteral("POST"), kAgentPath, millisecondsSince(reading));
    co_return result;
}

QCoro::Task<Result<void>> CaptureAPICaptureRoutes::consumeAgentStream(StreamAnswer answer, QUuid captureID,
                                                                      ProgressHandler onProgress,
                                                                      CaptureAPIRequestLease lease)
{
    using Out = Result<void>;
    const QByteArray contentType = answer.response.header("Content-Type").toLower();
    if (!contentType.contains("text/event-stream"))
        co_return Out(tl::unexpected(ServiceFailure(CaptureAgentStreamError::malformedEvent)));
    CaptureAgentSSEValidator validator(captureID.toString(QUuid::WithoutBraces).toLower());
    std::optional<CaptureAgentProgress> reported;
    const std::optional<CaptureAPIRequestLease> held = lease;
    const std::shared_ptr<ByteStream> bytes = answer.bytes;
    while (true) {
        auto next = co_await bytes->nextLine();
        if (!next)
            co_return Out(tl::unexpected(next.error()));
        if (!*next)
            break;
        if (auto step = validator.consume(QString::fromUtf8(**next)); !step)
            co_return Out(tl::unexpected(ServiceFailure(step.error())));
        const auto &latest = validator.latestProgress();
        if (latest && latest != reported && onProgress) {
            if (auto ok = co_await validateLease(held); !ok)
                co_return Out(tl::unexpected(ok.error()));
            onProgress(*latest);
            reported = latest;
        }
    }
    if (auto done = validator.validateCompletion(); !done)
        co_return Out(tl::unexpected(ServiceFailure(done.error())));
    if (auto ok = co_await validateLease(held); !ok)
        co_return Out(tl::unexpected(ok.error()));
    co_return Out{};
}

} // namespace pacted
