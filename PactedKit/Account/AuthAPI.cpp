#include "PactedKit/Account/AuthAPI.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

namespace pacted {

QString rawValue(AppleAuthPlatform platform)
{
    return platform == AppleAuthPlatform::ios ? QStringLiteral("ios") : QStringLiteral("macos");
}

QString AuthAPI::Error::description() const
{
    switch (kind) {
    case Kind::badStatus: return QStringLiteral("The server returned %1.").arg(status);
    case Kind::server: return message;
    case Kind::notConfigured: return QStringLiteral("API base URL is not set. Add APIBaseURL to Secrets.xcconfig.");
    }
    return {};
}

QString AuthAPI::description(const Failure &failure)
{
    if (auto e = std::get_if<Error>(&failure))
        return e->description();
    return std::get<PlatformError>(failure).description;
}

QUrl appendingRoute(const QUrl &base, const QString &route)
{
    QUrl url = base;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QString tail = route;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    url.setPath(path + QLatin1Char('/') + tail);
    return url;
}

namespace {

struct RouteAnswer {
    std::optional<URLAnswer> answer;
    std::optional<AuthAPI::Failure> failure;
};

QCoro::Task<RouteAnswer> post(const QString &route, const nlohmann::json &body, std::optional<QString> bearer)
{
    const PactedConfig config = AppConfig::requireConfig();
    if (!config.apiBaseURL)
        co_return RouteAnswer{std::nullopt, AuthAPI::Failure(AuthAPI::Error{AuthAPI::Error::Kind::notConfigured, 0, {}})};
    URLRequest request;
    request.url = appendingRoute(*config.apiBaseURL, route);
    request.method = "POST";
    request.timeoutSeconds = 60;
    request.setHeader("Content-Type", "application/json");
    if (bearer)
        request.setHeader("Authorization", "Bearer " + bearer->toUtf8());
    request.body = QByteArray::fromStdString(body.dump());
    auto result = co_await PactedURLSession::shared().data(request);
    if (!result)
        co_return RouteAnswer{std::nullopt, AuthAPI::Failure(result.error())};
    co_return RouteAnswer{*result, std::nullopt};
}

tl::expected<void, AuthAPI::Failure> judge(const RouteAnswer &r)
{
    if (r.failure)
        return tl::unexpected(*r.failure);
    const int status = r.answer->response.status;
    if (status >= 200 && status <= 299)
        return {};
    const QByteArray &body = r.answer->body;
    const auto json = wire::parseBounded(body);
    if (json.is_object() && json.contains("error") && json["error"].is_string()) {
        const QString text = QString::fromStdString(json["error"].get<std::string>()).trimmed();
        if (!text.isEmpty())
            return tl::unexpected(AuthAPI::Failure(AuthAPI::Error{AuthAPI::Error::Kind::server, 0, text}));
    }
    return tl::unexpected(AuthAPI::Failure(AuthAPI::Error{AuthAPI::Error::Kind::badStatus, status, {}}));
}

} // namespace

nlohmann::json AuthAPI::appleCredentialBody(const QString &authorizationCode, AppleAuthPlatform platform,
                                            const std::optional<QString> &fullName)
{
    nlohmann::json body{{"authorization_code", authorizationCode.toStdString()},
                        {"platform", rawValue(platform).toStdString()}};
    if (fullName)
        body["full_name"] = fullName->toStdString();
    return body;
}

QCoro::Task<tl::expected<void, AuthAPI::Failure>> AuthAPI::sendCode(QString email)
{
    nlohmann::json body = nlohmann::json::object();
    body["email"] = email.toStdString();
    const RouteAnswer r = co_await post(QString::fromLatin1("/api/auth/send-code"), body, std::nullopt);
    co_return judge(r);
}

QCoro::Task<std::optional<QString>> AuthAPI::reviewCode(QString email, QString code)
{
    const PactedConfig config = AppConfig::requireConfig();
    if (!config.apiBaseURL)
        co_return std::nullopt;
    nlohmann::json body = nlohmann::json::object();
    body["email"] = email.toStdString();
    body["code"] = code.toStdString();
    const RouteAnswer r = co_await post(QString::fromLatin1("/api/auth/review-code"), body, std::nullopt);
    if (r.failure || r.answer->response.status < 200 || r.answer->response.status > 299)
        co_return std::nullopt;
    const QByteArray &answerBody = r.answer->body;
    const auto json = wire::parseBounded(answerBody);
    if (!json.is_object() || !json.contains("token_hash") || !json["token_hash"].is_string())
        co_return std::nullopt;
    const QString hash = QString::fromStdString(json["token_hash"].get<std::string>());
    if (hash.isEmpty())
        co_return std::nullopt;
    co_return hash;
}

QCoro::Task<tl::expected<void, AuthAPI::Failure>> AuthAPI::sendAppleCredential(QString authorizationCode,
                                                                               AppleAuthPlatform platform,
                                                                               QString accessToken,
                                                                               std::optional<QString> fullName)
{
    const RouteAnswer r = co_await post(QString::fromLatin1("/api/auth/apple/credential"),
                                        appleCredentialBody(authorizationCode, platform, fullName), accessToken);
    co_return judge(r);
}

QCoro::Task<APIResult<void>> AuthAPI::reauthorizeApple(QString authorizationCode, AppleAuthPlatform platform,
                                                       std::optional<QString> fullName)
{
    const QByteArray body = QByteArray::fromStdString(appleCredentialBody(authorizationCode, platform, fullName).dump());
    const QueryItems noQuery;
    auto result = co_await CaptureAPI::sendChecked("POST", QString::fromLatin1("/api/auth/apple/credential"), noQuery, body,
                                                   std::nullopt, std::nullopt, PactedApiErrorLog::shared());
    if (!result)
        co_return tl::unexpected(result.error());
    co_return APIResult<void>{};
}

} // namespace pacted
