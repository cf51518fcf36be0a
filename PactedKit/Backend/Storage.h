#pragma once

// Storage under /storage/v1: one bucket's objects.
//
//   upload        POST /object/<bucket>/<path>   raw body; content-type, cache-control: max-age=<n>, x-upsert
//   download      GET  /object/<bucket>/<path>
//   signed URL    POST /object/sign/<bucket>/<path> {"expiresIn": n} -> <storage url> + "signedURL"
//   remove        DELETE /object/<bucket> {"prefixes": [paths]}
// Non-2xx answers are HttpErrors (the service's text is in `message()`).
// Uploads and downloads report progress and stop on their CancelToken (the
// request then fails with TransportError -999).

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "PactedKit/Backend/BackendError.h"
#include "PactedKit/Backend/HttpCore.h"

namespace pacted::backend {

class BackendClient;

struct FileOptions {
    QString contentType = QStringLiteral("application/octet-stream");
    QString cacheControl = QStringLiteral("3600"); // seconds, sent as "max-age=<n>"
    bool upsert = false;
};

struct TransferControl {
    std::function<void(qint64 done, qint64 total)> progress;
    std::optional<CancelToken> cancel;
};

struct UploadResult {
    QString path;     // the object path inside the bucket
    QString id;       // "Id" of the answer
    QString fullPath; // "Key" of the answer: bucket/path
};

class StorageBucket {
public:
    StorageBucket(BackendClient *client, QString bucket);

    QString bucket() const { return m_bucket; }

    QCoro::Task<Result<UploadResult>> upload(const QString &path, const QByteArray &data,
                                             const FileOptions &options = {}, const TransferControl &control = {}) const;
    // Streams the file from disk. A file that cannot be opened fails with
    // TransportError -1 and its reason, before any request.
    QCoro::Task<Result<UploadResult>> uploadFile(const QString &path, const QString &filePath,
                                                 const FileOptions &options = {}, const TransferControl &control = {}) const;
    QCoro::Task<Result<QByteArray>> download(const QString &path, const TransferControl &control = {}) const;
    QCoro::Task<Result<QUrl>> createSignedUrl(const QString &path, int expiresInSecs) const;
    // The removed objects as the service lists them (a JSON array).
    QCoro::Task<Result<nlohmann::json>> remove(const QStringList &paths) const;

    // "a//b/" -> "a/b": no leading, trailing or doubled slashes.
    static QString cleanPath(const QString &path);

private:
    QPointer<BackendClient> m_client;
    QString m_bucket;
};

// Edge functions under /functions/v1.
class FunctionsClient {
public:
    explicit FunctionsClient(BackendClient *client);
    // POST /functions/v1/<name> with a JSON body (none when `body` is null).
    // Non-2xx answers are HttpErrors.
    QCoro::Task<Result<HttpResponse>> invoke(const QString &name, const nlohmann::json &body = nlohmann::json(),
                                             const HttpHeaders &headers = {}, const QByteArray &method = "POST") const;

private:
    QPointer<BackendClient> m_client;
};

} // namespace pacted::backend
