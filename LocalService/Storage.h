#pragma once
// Storage under /storage/v1: buckets as folders on disk, upload (the body, or the file
// part of a multipart form), download, listing of a folder, signed URLs (one or many)
// whose expiry is checked on use, and removal. An object lies in a folder named after its
// owner's user id; other people's objects are not found and cannot be written.

#include "LocalService/Context.h"

namespace pacted::localservice {

class StorageService {
public:
    explicit StorageService(ServiceContext& context) : ctx_(context) {}

    tl::expected<void, QString> init();
    HttpResponse handle(const HttpRequest& request);
    void clear();

private:
    HttpResponse upload(const HttpRequest& request, const Caller& caller, const QString& bucket, const QString& name, bool upsert);
    HttpResponse download(const QString& bucket, const QString& name);
    HttpResponse sign(const HttpRequest& request, const Caller& caller, const QString& bucket, const QString& name);
    HttpResponse signMany(const HttpRequest& request, const Caller& caller, const QString& bucket);
    HttpResponse list(const HttpRequest& request, const Caller& caller, const QString& bucket);
    QString signedPath(const QString& bucket, const QString& name, qint64 expiresIn) const;
    HttpResponse signedDownload(const HttpRequest& request, const QString& bucket, const QString& name);
    HttpResponse remove(const HttpRequest& request, const Caller& caller, const QString& bucket);
    bool bucketExists(const QString& bucket) const;
    std::optional<QByteArray> contentType(const QString& bucket, const QString& name) const;
    QString objectId(const QString& bucket, const QString& name, const QString& createdAt) const;
    QString filePath(const QString& bucket, const QString& name) const;

    ServiceContext& ctx_;
};

} // namespace pacted::localservice
