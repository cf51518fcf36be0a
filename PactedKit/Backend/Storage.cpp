#include "PactedKit/Backend/Storage.h"

#include <QtCore/QFile>

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Backend/QueryString.h"
#include "PactedKit/Backend/WireText.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"

namespace pacted::backend {

namespace {

Result<HttpResponse> requireSuccess(Result<HttpResponse> response)
{
    if (!response)
        return response;
    if (!response->isSuccess())
        return fail(HttpError{response->status, response->headers, response->body});
    return response;
}

Result<nlohmann::json> readJson(const HttpResponse &response)
{
    auto json = wire::parseBounded(response.body);
    if (json.is_discarded())
        return fail(DecodingError{QStringLiteral("the storage answer is not JSON")});
    return json;
}

QCoro::Task<Result<UploadResult>> runUpload(QPointer<BackendClient> client, HttpRequest request, QString path)
{
    if (!client)
        co_return fail(makeTransportError(urlerror::Cancelled, request.url));
    auto response = requireSuccess(co_await client->sendAuthorized(std::move(request)));
    if (!response)
        co_return fail(response.error());
    auto json = readJson(*response);
    if (!json)
        co_return fail(json.error());
    co_return UploadResult{path, jsonString(*json, "Id"), jsonString(*json, "Key")};
}

HttpRequest uploadRequest(const QUrl &url, const FileOptions &options, const TransferControl &control)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    setHeader(request.headers, "Content-Type", options.contentType.toUtf8());
    setHeader(request.headers, "Cache-Control", "max-age=" + options.cacheControl.toUtf8());
    setHeader(request.headers, "x-upsert", options.upsert ? "true" : "false");
    request.uploadProgress = control.progress;
    request.cancel = control.cancel;
    return request;
}

} // namespace

StorageBucket::StorageBucket(BackendClient *client, QString bucket)
    : m_client(client)
    , m_bucket(std::move(bucket))
{
}

QString StorageBucket::cleanPath(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QCoro::Task<Result<UploadResult>> StorageBucket::upload(const QString &path, const QByteArray &data,
                                                        const FileOptions &options, const TransferControl &control) const
{
    const QString clean = cleanPath(path);
    HttpRequest request = uploadRequest(
        appendPath(m_client->storageUrl(), QStringLiteral("object/%1/%2").arg(m_bucket, clean)), options, control);
    request.body = data;
    return runUpload(m_client, std::move(request), clean);
}

QCoro::Task<Result<UploadResult>> StorageBucket::uploadFile(const QString &path, const QString &filePath,
                                                            const FileOptions &options, const TransferControl &control) const
{
    const QString clean = cleanPath(path);
    const QUrl url = appendPath(m_client->storageUrl(), QStringLiteral("object/%1/%2").arg(m_bucket, clean));
    auto file = std::make_shared<QFile>(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        TransportError error = makeTransportError(urlerror::Unknown, url);
        error.message = QStringLiteral("The file to upload could not be opened: %1").arg(file->errorString());
        auto failed = [](TransportError e) -> QCoro::Task<Result<UploadResult>> { co_return fail(e); };
        return failed(error);
    }
    HttpRequest request = uploadRequest(url, options, control);
    request.bodyDevice = file;
    return runUpload(m_client, std::move(request), clean);
}

QCoro::Task<Result<QByteArray>> StorageBucket::download(const QString &path, const TransferControl &control) const
{
    HttpRequest request;
    request.url = appendPath(m_client->storageUrl(), QStringLiteral("object/%1/%2").arg(m_bucket, cleanPath(path)));
    request.downloadProgress = control.progress;
    request.cancel = control.cancel;
    auto run = [](QPointer<BackendClient> client, HttpRequest request) -> QCoro::Task<Result<QByteArray>> {
        if (!client)
            co_return fail(makeTransportError(urlerror::Cancelled, request.url));
        auto response = requireSuccess(co_await client->sendAuthorized(std::move(request)));
        if (!response)
            co_return fail(response.error());
        co_return response->body;
    };
    return run(m_client, std::move(request));
}

QCoro::Task<Result<QUrl>> StorageBucket::createSignedUrl(const QString &path, int expiresInSecs) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = appendPath(m_client->storageUrl(), QStringLiteral("object/sign/%1/%2").arg(m_bucket, cleanPath(path)));
    setHeader(request.headers, "Content-Type", "application/json");
    request.body = pacted::wire::dump(nlohmann::json{{"expiresIn", expiresInSecs}});
    auto run = [](QPointer<BackendClient> client, HttpRequest request) -> QCoro::Task<Result<QUrl>> {
        if (!client)
            co_return fail(makeTransportError(urlerror::Cancelled, request.url));
        const QUrl storageUrl = client->storageUrl();
        auto response = requireSuccess(co_await client->sendAuthorized(std::move(request)));
        if (!response)
            co_return fail(response.error());
        auto json = readJson(*response);
        if (!json)
            co_return fail(json.error());
        const QString signedPath = jsonString(*json, "signedURL");
        if (signedPath.isEmpty())
            co_return fail(DecodingError{QStringLiteral("the answer has no \"signedURL\"")});
        QString base = storageUrl.toString(QUrl::FullyEncoded);
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        const QUrl url = QUrl::fromEncoded((base + (signedPath.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
                                            + signedPath).toUtf8(), QUrl::TolerantMode);
        if (!url.isValid())
            co_return fail(DecodingError{QStringLiteral("the signed URL does not form a URL")});
        co_return url;
    };
    return run(m_client, std::move(request));
}

QCoro::Task<Result<nlohmann::json>> StorageBucket::remove(const QStringList &paths) const
{
    HttpRequest request;
    request.method = "DELETE";
    request.url = appendPath(m_client->storageUrl(), QStringLiteral("object/%1").arg(m_bucket));
    setHeader(request.headers, "Content-Type", "application/json");
    nlohmann::json prefixes = nlohmann::json::array();
    for (const QString &path : paths)
        prefixes.push_back(cleanPath(path).toStdString());
    request.body = pacted::wire::dump(nlohmann::json{{"prefixes", prefixes}});
    auto run = [](QPointer<BackendClient> client, HttpRequest request) -> QCoro::Task<Result<nlohmann::json>> {
        if (!client)
            co_return fail(makeTransportError(urlerror::Cancelled, request.url));
        auto response = requireSuccess(co_await client->sendAuthorized(std::move(request)));
        if (!response)
            co_return fail(response.error());
        co_return readJson(*response);
    };
    return run(m_client, std::move(request));
}

// ---- FunctionsClient -------------------------------------------------------

FunctionsClient::FunctionsClient(BackendClient *client)
    : m_client(client)
{
}

QCoro::Task<Result<HttpResponse>> FunctionsClient::invoke(const QString &name, const nlohmann::json &body,
                                                          const HttpHeaders &headers, const QByteArray &method) const
{
    HttpRequest request;
    request.method = method;
    request.url = appendPath(m_client->functionsUrl(), name);
    request.headers = headers;
    if (!body.is_null()) {
        if (!hasHeader(request.headers, "Content-Type"))
            setHeader(request.headers, "Content-Type", "application/json");
        request.body = pacted::wire::dump(body);
    }
    auto run = [](QPointer<BackendClient> client, HttpRequest request) -> QCoro::Task<Result<HttpResponse>> {
        if (!client)
            co_return fail(makeTransportError(urlerror::Cancelled, request.url));
        co_return requireSuccess(co_await client->sendAuthorized(std::move(request)));
    };
    return run(m_client, std::move(request));
}

} // namespace pacted::backend
