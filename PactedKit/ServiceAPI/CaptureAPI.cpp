#include "PactedKit/ServiceAPI/CaptureAPI.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/ServiceAPI/CaptureAPIStreaming.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Session/SessionTimeout.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QUrlQuery>

namespace pacted {

namespace {

QCoro::Task<APIResult<void>> check(const std::optional<CaptureAPIRequestLease> &lease)
{
    if (!lease)
        co_return APIResult<void>{};
    const CaptureAPIRequestLease copy = *lease;
    auto r = co_await copy.validate();
    if (!r)
        co_return tl::unexpected(ServiceFailure(r.error()));
    co_return APIResult<void>{};
}

qint64 elapsedMs(const QElapsedTimer &t) { return std::max<qint64>(0, t.elapsed()); }

} // namespace

QPair<QString, QueryItems> CaptureAPI::splitPathAndQuery(const QString &path)
{
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    if (q < 0)
        return {path, {}};
    const QString before = path.left(q);
    const QString after = path.mid(q + 1);
    if (after.isEmpty())
        return {before, {}};
    const QUrl reference(QStringLiteral("/?") + after);
    if (!reference.isValid())
        return {before, {}};
    QueryItems items;
    for (const auto &item : QUrlQuery(reference).queryItems(QUrl::FullyDecoded))
        items.append(item);
    return {before, items};
}

QCoro::Task<APIResult<URLRequest>> CaptureAPI::request(QString path, QueryItems queryItems)
{
    const PactedConfig config = AppConfig::requireConfig();
    if (!config.apiBaseURL)
        co_return tl::unexpected(ServiceFailure(CaptureAPIError::notConfigured()));
    const std::optional<QString> token = co_await freshAccessToken(60, 4);
    if (!token)
        co_return tl::unexpected(ServiceFailure(CaptureAPIError::unauthorized()));
    const auto [pathProper, pathItems] = splitPathAndQuery(path);
    QUrl url = *config.apiBaseURL;
    QString basePath = url.path();
    if (basePath.endsWith(QLatin1Char('/')) && pathProper.startsWith(QLatin1Char('/')))
        basePath.chop(1);
    else if (!basePath.endsWith(QLatin1Char('/')) && !pathProper.startsWith(QLatin1Char('/')) && !pathProper.isEmpty())
        basePath.append(QLatin1Char('/'));
    url.setPath(basePath + pathProper);
    QueryItems all = pathItems + queryItems;
    if (!all.isEmpty()) {
        QUrlQuery query;
        for (const auto &item : all)
            query.addQueryItem(QString(item.first).replace(QLatin1Char('+'), QStringLiteral("%2B")),
                               QString(item.second).replace(QLatin1Char('+'), QStringLiteral("%2B")));
        url.setQuery(query);
    } else {
        url.setQuery(QString()); // no "?" at all
    }
    URLRequest req;
    req.url = url;
    req.method = "POST";
    req.timeoutSeconds = 60;
    req.setHeader("Content-Type", "application/json");
    req.setHeader("Authorization", "Bearer " + token->toUtf8());
    co_return req;
}

QCoro::Task<APIResult<URLAnswer>> CaptureAPI::send(std::optional<CaptureAPIRequestLease> lease,
                                                   PactedApiErrorLog &log, RequestBuilder makeRequest,
                                                   Transfer transfer)
{
    const Attempt attempt = buildThenTransfer(lease, std::move(makeRequest), std::move(transfer));
    auto sending = sendAttempt(lease, log, attempt);
    auto answer = co_await std::move(sending);
    co_return answer;
}

QCoro::Task<APIResult<URLAnswer>> CaptureAPI::sendAttempt(std::optional<CaptureAPIRequestLease> lease,
                                                          PactedApiErrorLog &log, Attempt attempt)
{
    QElapsedTimer started;
    started.start();
    std::optional<QString> method;
    std::optional<QString> url;
    auto fail = [&](const ServiceFailure &error) -> APIResult<URLAnswer> {
        log.record(error, method.value_or(QStringLiteral("POST")), url.value_or(QString()), elapsedMs(started));
        return tl::unexpected(error);
    };

    auto answer = co_await attempt(method, url);
    if (!answer)
        co_return fail(answer.error());
    if (answer->response.status == 401) {
        auto before = co_await check(lease);
        if (!before)
            co_return fail(before.error());
        // Resent only with a renewed token: the same token would be refused again.
        const bool renewed = co_await sessionTokenRenewedAfterRefusal();
        auto after = co_await check(lease);
        if (!after)
            co_return fail(after.error());
        if (renewed) {
            answer = co_await attempt(method, url);
            if (!answer)
                co_return fail(answer.error());
        }
    }
    const int status = answer->response.status;
    if (status < 200 || status > 299) {
        log.recordFacts(method.value_or(QStringLiteral("POST")), url.value_or(QString()), status, std::nullopt,
                        std::nullopt, std::nullopt, elapsedMs(started));
        if (status == 401)
            co_return tl::unexpected(ServiceFailure(CaptureAPIError::unauthorized()));
    }
    co_return *answer;
}

CaptureAPI::Transfer CaptureAPI::dataTransfer(std::optional<CaptureAPIRequestLease> lease)
{
    return [lease](URLRequest request) -> QCoro::Task<APIResult<URLAnswer>> {
        auto loading = PactedURLSession::shared().data(std::move(request));
        auto result = co_await std::move(loading);
        if (!result)
            co_return tl::unexpected(ServiceFailure(result.error()));
        auto ok = co_await check(lease);
        if (!ok)
            co_return tl::unexpected(ok.error());
        co_return *result;
    };
}

CaptureAPI::Attempt CaptureAPI::buildThenTransfer(std::optional<CaptureAPIRequestLease> lease, RequestBuilder builder,
                                                  Transfer transfer)
{
    return [lease, builder, transfer](std::optional<QString> &method,
                                      std::optional<QString> &url) -> QCoro::Task<APIResult<URLAnswer>> {
        auto first = co_await check(lease);
        if (!first)
            co_return tl::unexpected(first.error());
        auto built = co_await builder();
        if (!built)
            co_return tl::unexpected(built.error());
        method = built->method.isEmpty() ? QStringLiteral("POST") : QString::fromLatin1(built->method);
        url = built->url.isEmpty() ? QString() : built->url.toString(QUrl::FullyEncoded);
        auto second = co_await check(lease);
        if (!second)
            co_return tl::unexpected(second.error());
        auto transferring = transfer(*built);
        auto answer = co_await std::move(transferring);
        if (!answer)
            co_return tl::unexpected(answer.error());
        auto third = co_await check(lease);
        if (!third)
            co_return tl::unexpected(third.error());
        co_return *answer;
    };
}

CaptureAPI::Attempt CaptureAPI::dataAttempt(std::optional<CaptureAPIRequestLease> lease, RequestBuilder builder)
{
    return buildThenTransfer(lease, std::move(builder), dataTransfer(lease));
}

CaptureAPI::Attempt CaptureAPI::intelligenceAttempt(std::optional<CaptureAPIRequestLease> lease)
{
    return dataAttempt(lease, []() -> QCoro::Task<APIResult<URLRequest>> {
        const QString path = QStringLiteral("/api/intelligence");
        const QueryItems noQuery;
        auto building = CaptureAPI::request(path, noQuery);
        auto built = co_await std::move(building);
        if (!built)
            co_return built;
        built->method = "GET";
        built->timeoutSeconds = 15;
        co_return built;
    });
}

CaptureAPI::RequestBuilder CaptureAPI::makeBodyRequest(std::optional<CaptureAPIRequestLease> lease, QString path,
                                                       QByteArray method, QByteArray body,
                                                       std::optional<double> timeout)
{
    return [=]() -> QCoro::Task<APIResult<URLRequest>> {
        auto first = co_await check(lease);
        if (!first)
            co_return tl::unexpected(first.error());
        const QueryItems noQuery;
        auto building = CaptureAPI::request(path, noQuery);
        auto built = co_await std::move(building);
        if (!built)
            co_return built;
        auto second = co_await check(lease);
        if (!second)
            co_return tl::unexpected(second.error());
        built->method = method;
        built->body = body;
        if (timeout)
            built->timeoutSeconds = *timeout;
        auto third = co_await check(lease);
        if (!third)
            co_return tl::unexpected(third.error());
        co_return built;
    };
}

ServiceFailure CaptureAPI::checkedFailure(const QString &path, int status, const QByteArray &body)
{
    if (auto refusal = intelligenceFeatureErrorFromResponse(body, status))
        return *refusal;
    if (status == 422 && splitPathAndQuery(path).first == QLatin1String("/api/plan/generate")) {
        const auto json = wire::parseBounded(body);
        if (json.is_object() && json.contains("code") && json["code"].is_string()) {
            if (auto e = planProposalErrorFromRaw(QString::fromStdString(json["code"].get<std::string>())))
                return *e;
        }
    }
    return CaptureAPIError::badStatus(status);
}

QCoro::Task<APIResult<QByteArray>> CaptureAPI::sendChecked(QByteArray method, QString path, QueryItems queryItems,
                                                           std::optional<QByteArray> body,
                                                           std::optional<double> timeout,
                                                           std::optional<CaptureAPIRequestLease> lease,
                                                           PactedApiErrorLog &log)
{
    RequestBuilder builder = [=]() -> QCoro::Task<APIResult<URLRequest>> {
        auto building = CaptureAPI::request(path, queryItems);
        auto built = co_await std::move(building);
        if (!built)
            co_return built;
        built->method = method;
        if (body)
            built->body = *body;
        if (timeout)
            built->timeoutSeconds = *timeout;
        co_return built;
    };
    const Transfer transfer = dataTransfer(lease);
    auto sending = send(lease, log, builder, transfer);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return tl::unexpected(answer.error());
    const int status = answer->response.status;
    if (status >= 200 && status <= 299)
        co_return answer->body;
    co_return tl::unexpected(checkedFailure(path, status, answer->body));
}

QCoro::Task<APIResult<QByteArray>> CaptureAPI::get(QString path, QueryItems queryItems,
                                                   std::optional<CaptureAPIRequestLease> lease)
{
    const QByteArray method("GET");
    const std::optional<QByteArray> noBody;
    const std::optional<double> defaultTimeout;
    auto sending = sendChecked(method, path, queryItems, noBody, defaultTimeout, lease, PactedApiErrorLog::shared());
    auto result = co_await std::move(sending);
    co_return result;
}

QCoro::Task<APIResult<QByteArray>> CaptureAPI::post(QString path, nlohmann::json body, std::optional<double> timeout,
                                                    std::optional<CaptureAPIRequestLease> lease)
{
    auto first = co_await check(lease);
    if (!first)
        co_return tl::unexpected(first.error());
    const QByteArray method("POST");
    const std::optional<QByteArray> encoded = QByteArray::fromStdString(body.dump());
    const QueryItems noQuery;
    auto sending = sendChecked(method, path, noQuery, encoded, timeout, lease, PactedApiErrorLog::shared());
    auto result = co_await std::move(sending);
    if (!result)
        co_return result;
    auto last = co_await check(lease);
    if (!last)
        co_return tl::unexpected(last.error());
    co_return result;
}

APIResult<QByteArray> CaptureAPI::requireSuccess(const URLAnswer &answer)
{
    if (answer.response.status >= 200 && answer.response.status <= 299)
        return answer.body;
    return tl::unexpected(ServiceFailure(CaptureAPIError::badStatus(answer.response.status)));
}

} // namespace pacted
