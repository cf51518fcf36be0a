#include "Pacted/Account/StorageUpload.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/PactedURLSession.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

#include <QtCore/QElapsedTimer>

namespace pacted::StorageUpload {

namespace {

std::optional<QUuid> sessionUser()
{
    return AppConfig::isConfigured() ? Supa::currentUserID() : std::nullopt;
}

} // namespace

QString objectPath(const QUuid &user, const QUuid &object)
{
    return user.toString(QUuid::WithoutBraces).toLower() + QLatin1Char('/')
           + object.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".jpg");
}

QCoro::Task<tl::expected<void, StorageUploadFailure>> postObject(QString bucket, QString path, QByteArray body,
                                                                 QByteArray contentType, QString accessToken)
{
    using Result = tl::expected<void, StorageUploadFailure>;
    QUrl url = AppConfig::supabaseURL();
    QString base = url.path();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    url.setPath(base + QStringLiteral("storage/v1/object/") + bucket + QLatin1Char('/') + path);
    URLRequest request;
    request.url = url;
    request.method = "POST";
    request.timeoutSeconds = 60;
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setHeader("apikey", AppConfig::supabaseKey().toUtf8());
    request.setHeader("Content-Type", contentType);
    request.setHeader("cache-control", "3600");
    request.setHeader("x-upsert", "false");
    request.body = std::move(body);
    QElapsedTimer clock;
    clock.start();
    auto answer = co_await PactedURLSession::shared().data(request);
    const QString method = QStringLiteral("POST");
    if (!answer) {
        PactedApiErrorLog::shared().record(ServiceFailure(answer.error()), method, url.path(), clock.elapsed());
        co_return Result(tl::unexpect, StorageUploadFailure(answer.error()));
    }
    const int status = answer->response.status;
    if (status >= 200 && status <= 299)
        co_return Result();
    PactedApiErrorLog::shared().recordFacts(method, url.path(), status > 0 ? status : -1, std::nullopt, std::nullopt,
                                            std::nullopt, clock.elapsed());
    co_return Result(tl::unexpect, StorageUploadFailure(StorageUploadError{StorageUploadError::Kind::upload,
                                                                           status > 0 ? status : -1}));
}

QCoro::Task<tl::expected<QString, StorageUploadFailure>> uploadAvatar(QByteArray jpeg, QUuid user)
{
    using Result = tl::expected<QString, StorageUploadFailure>;
    const StorageUploadFailure notSignedIn(StorageUploadError{StorageUploadError::Kind::notSignedIn, -1});
    const auto session = AppConfig::isConfigured() ? Supa::currentSession() : std::nullopt;
    if (!session || sessionUser() != user)
        co_return Result(tl::unexpect, notSignedIn);
    const QString path = objectPath(user, QUuid::createUuid());
    const QString bucket = QString::fromLatin1(avatarBucket);
    const QByteArray type("image/jpeg");
    auto posted = co_await postObject(bucket, path, jpeg, type, session->accessToken);
    if (!posted)
        co_return Result(tl::unexpect, posted.error());
    if (sessionUser() != user)
        co_return Result(tl::unexpect, notSignedIn);
    co_return path;
}

QCoro::Task<tl::expected<FeedbackImage, StorageUploadFailure>> uploadFeedbackImage(QByteArray jpeg,
                                                                                   MacAccountScope scope)
{
    using Result = tl::expected<FeedbackImage, StorageUploadFailure>;
    const auto session = AppConfig::isConfigured() ? Supa::currentSession() : std::nullopt;
    if (!session)
        co_return Result(tl::unexpect, StorageUploadFailure(StorageUploadError{StorageUploadError::Kind::notSignedIn, -1}));
    const QString path = objectPath(scope.userID, QUuid::createUuid());
    const qint64 size = jpeg.size();
    const QString bucket = QString::fromLatin1(feedbackBucket);
    const QByteArray type("image/jpeg");
    auto posted = co_await postObject(bucket, path, jpeg, type, session->accessToken);
    if (!posted)
        co_return Result(tl::unexpect, posted.error());
    co_return FeedbackImage{path, QStringLiteral("image/jpeg"), size};
}

} // namespace pacted::StorageUpload
