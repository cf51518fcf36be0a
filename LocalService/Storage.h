#pragma once
// Storage under /storage/v1: buckets as folders on disk, upload, download, signed URLs
// whose expiry is checked on use, and removal. An object lies in a folder named after
// its owner's user id; other people's objects are refused.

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
    HttpResponse signedDownload(const HttpRequest& request, const QString& bucket, const QString& name);
    HttpResponse remove(const HttpRequest& request, const Caller& caller, const QString& bucket);
    bool bucketExists(const QString& bucket) const;
    std::optional<QByteArray> contentType(const QString& bucket, const QString& name) const;
    QString filePath(const QString& bucket, const QString& name) const;

    ServiceContext& ctx_;
};

} // namespace pacted::localservice
