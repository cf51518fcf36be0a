#include "PactedKit/ServiceAPI/CaptureAPILinksReports.h"

#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/ServiceAPI/WireReading.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

namespace pacted {

namespace {
using nlohmann::json;

} // namespace

QString description(const LinkPreviewFailure &failure)
{
    if (auto e = std::get_if<LinkPreviewClientError>(&failure))
        return *e == LinkPreviewClientError::disabled ? QStringLiteral("Link previews are turned off.")
                                                      : QStringLiteral("Link preview is unavailable.");
    return description(std::get<ServiceFailure>(failure));
}

Decoded<BugReportSubmitResponse> BugReportSubmitResponse::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    auto ok = o.find("ok");
    auto id = o.find("id");
    if (ok == o.end() || !ok->is_boolean())
        return decodingFailure(QStringLiteral("missing or not a Boolean"), QStringLiteral("ok"));
    if (id == o.end() || !id->is_string())
        return decodingFailure(QStringLiteral("missing or not text"), QStringLiteral("id"));
    return BugReportSubmitResponse{ok->get<bool>(), wire::fromUtf8(id->get<std::string>())};
}

QCoro::Task<tl::expected<std::optional<DocBookmarkFetchedPreview>, LinkPreviewFailure>>
CaptureAPILinksReports::linkPreview(QString url)
{
    using Out = tl::expected<std::optional<DocBookmarkFetchedPreview>, LinkPreviewFailure>;
    const QByteArray body = QByteArray::fromStdString(json{{"url", wire::toUtf8(url)}}.dump());
    const QByteArray method("POST");
    const QString path = QStringLiteral("/api/links/preview");
    const QueryItems noQuery;
    auto sending = CaptureAPI::sendChecked(method, path, noQuery, body, 8.0, std::nullopt, PactedApiErrorLog::shared());
    auto answer = co_await std::move(sending);
    if (!answer) {
        if (auto e = failureAs<CaptureAPIError>(answer.error())) {
            if (e->kind == CaptureAPIError::Kind::badStatus)
                co_return e->status == 404 ? Out(tl::unexpected(LinkPreviewFailure(LinkPreviewClientError::disabled)))
                                           : Out(std::nullopt);
            if (e->kind == CaptureAPIError::Kind::unauthorized)
                co_return Out(std::nullopt);
        }
        co_return Out(tl::unexpected(LinkPreviewFailure(answer.error())));
    }
    const auto parsed = wire::parseBounded(*answer);
    const auto ok = parsed.is_object() ? parsed.find("ok") : parsed.end();
    bool typesOk = parsed.is_object();
    std::optional<QString> title, favicon, finalUrl, code;
    if (typesOk) {
        title = optionalTextMember(parsed, "title", typesOk);
        favicon = optionalTextMember(parsed, "faviconDataUri", typesOk);
        finalUrl = optionalTextMember(parsed, "finalUrl", typesOk);
        code = optionalTextMember(parsed, "code", typesOk);
    }
    if (!typesOk || ok == parsed.end() || !ok->is_boolean())
        co_return Out(tl::unexpected(LinkPreviewFailure(ServiceFailure(JSONDecodingError{QStringLiteral("ok")}))));
    if (ok->get<bool>())
        co_return Out(DocBookmarkFetchedPreview{title, favicon});
    if (code == QLatin1String("disabled"))
        co_return Out(tl::unexpected(LinkPreviewFailure(LinkPreviewClientError::disabled)));
    co_return Out(std::nullopt);
}

QCoro::Task<tl::expected<BugReportSubmitResponse, ServiceFailure>>
CaptureAPILinksReports::submitBugReport(json report, CaptureAPIRequestLease lease)
{
    using Out = tl::expected<BugReportSubmitResponse, ServiceFailure>;
    const QByteArray body = QByteArray::fromStdString(report.dump());
    CaptureAPI::RequestBuilder builder = [body]() -> QCoro::Task<APIResult<URLRequest>> {
        const QString path = QStringLiteral("/api/bug-reports");
        const QueryItems noQuery;
        auto building = CaptureAPI::request(path, noQuery);
        auto built = co_await std::move(building);
        if (!built)
            co_return built;
        built->body = body;
        built->timeoutSeconds = 30;
        co_return built;
    };
    const std::optional<CaptureAPIRequestLease> held = lease;
    const auto transfer = CaptureAPI::dataTransfer(held);
    auto sending = CaptureAPI::send(held, PactedApiErrorLog::shared(), builder, transfer);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return Out(tl::unexpected(answer.error()));
    const int status = answer->response.status;
    if (status < 200 || status > 299)
        co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::badStatus(status))));
    const auto parsed = wire::parseBounded(answer->body);
    auto decoded = BugReportSubmitResponse::fromJson(parsed);
    if (parsed.is_discarded() || !decoded)
        co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::decoding())));
    co_return *decoded;
}

} // namespace pacted
