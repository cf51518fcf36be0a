#include "LocalService/Storage.h"

#include "LocalService/Jwt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace pacted::localservice {

namespace {

HttpResponse storageError(int status, const QString& error, const QString& message)
{
    return HttpResponse::json(status, {{"statusCode", QString::number(status).toStdString()},
                                       {"error", error.toStdString()},
                                       {"message", message.toStdString()}});
}

// An object name: segments without "." or "..", no empty segment, no backslash.
bool validName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    for (const QString& seg : name.split(QLatin1Char('/')))
        if (seg.isEmpty() || seg == QLatin1String(".") || seg == QLatin1String(".."))
            return false;
    return true;
}

bool ownsName(const Caller& caller, const QString& name)
{
    if (caller.bypassesRowSecurity())
        return true;
    if (!caller.isUser())
        return false;
    return name.section(QLatin1Char('/'), 0, 0).toLower() == QString::fromStdString(caller.userId);
}

HttpResponse refused()
{
    return storageError(403, QStringLiteral("Unauthorized"), QStringLiteral("new row violates row-level security policy"));
}

} // namespace

tl::expected<void, QString> StorageService::init()
{
    if (auto r = ctx_.db.exec("CREATE TABLE IF NOT EXISTS pacted_storage_objects (bucket TEXT NOT NULL, name TEXT NOT NULL, "
                              "content_type TEXT, size INTEGER NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY (bucket, name))");
        !r)
        return tl::unexpected(r.error().message);
    if (!QDir().mkpath(ctx_.storageRoot))
        return tl::unexpected(QStringLiteral("cannot create %1").arg(ctx_.storageRoot));
    QFile::setPermissions(ctx_.storageRoot, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return {};
}

void StorageService::clear()
{
    (void)ctx_.db.exec("DELETE FROM pacted_storage_objects");
    QDir(ctx_.storageRoot).removeRecursively();
    QDir().mkpath(ctx_.storageRoot);
}

bool StorageService::bucketExists(const QString& bucket) const
{
    for (const auto& b : ctx_.schema.buckets())
        if (QString::fromStdString(b) == bucket)
            return true;
    return false;
}

QString StorageService::filePath(const QString& bucket, const QString& name) const
{
    return QDir(ctx_.storageRoot).filePath(bucket + QLatin1Char('/') + name);
}

HttpResponse StorageService::handle(const HttpRequest& request)
{
    const QString rest = request.path.mid(QStringLiteral("/storage/v1").size());
    const QByteArray& m = request.method;
    if (rest == QLatin1String("/bucket") && m == "GET") {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& b : ctx_.schema.buckets())
            out.push_back({{"id", b}, {"name", b}, {"public", false}});
        return HttpResponse::json(200, out);
    }
    QString kind;
    QString tail;
    for (const char* prefix : {"/object/sign/", "/object/authenticated/", "/object/"}) {
        if (rest.startsWith(QLatin1String(prefix))) {
            kind = QString::fromLatin1(prefix);
            tail = rest.mid(int(qstrlen(prefix)));
            break;
        }
    }
    if (kind.isEmpty())
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Route not found"));
    const QString bucket = tail.section(QLatin1Char('/'), 0, 0);
    const QString name = tail.section(QLatin1Char('/'), 1);
    if (!bucketExists(bucket))
        return storageError(404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));

    if (kind == QLatin1String("/object/sign/") && m == "GET")
        return signedDownload(request, bucket, name);

    const auto caller = ctx_.callerOf(request);
    if (!caller)
        return storageError(400, QStringLiteral("InvalidJWT"), caller.error());
    if (kind == QLatin1String("/object/") && m == "DELETE" && name.isEmpty())
        return remove(request, *caller, bucket);
    if (!validName(name))
        return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: %1").arg(name));
    if (!ownsName(*caller, name))
        return refused();
    if (kind == QLatin1String("/object/sign/") && m == "POST")
        return sign(request, *caller, bucket, name);
    if (m == "POST" || m == "PUT") {
        const bool upsert = m == "PUT" || request.header("x-upsert").toLower() == "true";
        return upload(request, *caller, bucket, name, upsert);
    }
    if (m == "GET" || m == "HEAD")
        return download(bucket, name);
    if (m == "DELETE") {
        HttpRequest r = request;
        r.body = QByteArray::fromStdString(nlohmann::json({{"prefixes", {name.toStdString()}}}).dump());
        return remove(r, *caller, bucket);
    }
    return storageError(405, QStringLiteral("Method not allowed"), QStringLiteral("Method not allowed"));
}

HttpResponse StorageService::upload(const HttpRequest& request, const Caller&, const QString& bucket, const QString& name,
                                    bool upsert)
{
    const bool present = contentType(bucket, name).has_value();
    if (present && !upsert)
        return storageError(409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
    const QString path = filePath(bucket, name);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return storageError(500, QStringLiteral("internal"), QStringLiteral("cannot store the object"));
    const QString temp = path + QStringLiteral(".part");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(request.body) != request.body.size() || !file.flush()) {
        file.remove();
        return storageError(500, QStringLiteral("internal"), QStringLiteral("cannot store the object"));
    }
    file.close();
    QFile::remove(path);
    if (!QFile::rename(temp, path))
        return storageError(500, QStringLiteral("internal"), QStringLiteral("cannot store the object"));
    auto ins = ctx_.db.prepare("INSERT OR REPLACE INTO pacted_storage_objects (bucket, name, content_type, size, created_at) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!ins)
        return storageError(500, QStringLiteral("internal"), ins.error().message);
    ins->bind(1, bucket.toStdString());
    ins->bind(2, name.toStdString());
    const QByteArray type = request.header("content-type");
    ins->bind(3, (type.isEmpty() ? QByteArray("application/octet-stream") : type).toStdString());
    ins->bind(4, int64_t(request.body.size()));
    ins->bind(5, ctx_.nowTimestamp().toStdString());
    if (auto r = ins->run(); !r)
        return storageError(500, QStringLiteral("internal"), r.error().message);
    return HttpResponse::json(200, {{"Key", (bucket + QLatin1Char('/') + name).toStdString()}, {"Id", randomUuid().toStdString()}});
}

std::optional<QByteArray> StorageService::contentType(const QString& bucket, const QString& name) const
{
    auto q = ctx_.db.prepare("SELECT content_type FROM pacted_storage_objects WHERE bucket = ?1 AND name = ?2");
    if (!q)
        return std::nullopt;
    q->bind(1, bucket.toStdString());
    q->bind(2, name.toStdString());
    auto row = q->step();
    if (!row || !*row)
        return std::nullopt;
    return QByteArray::fromStdString(q->text(0));
}

HttpResponse StorageService::download(const QString& bucket, const QString& name)
{
    const auto type = contentType(bucket, name);
    if (!type)
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    QFile file(filePath(bucket, name));
    if (!file.open(QIODevice::ReadOnly))
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    return HttpResponse::bytes(200, file.readAll(), *type);
}

HttpResponse StorageService::sign(const HttpRequest& request, const Caller&, const QString& bucket, const QString& name)
{
    const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("expiresIn") || !body["expiresIn"].is_number())
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("body must have required property 'expiresIn'"));
    const qint64 expiresIn = body["expiresIn"].get<qint64>();
    if (expiresIn <= 0)
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("expiresIn must be positive"));
    if (!contentType(bucket, name))
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
    const qint64 now = ctx_.nowSeconds();
    const QString url = bucket + QLatin1Char('/') + name;
    const QByteArray token = signJwt({{"url", url.toStdString()}, {"iat", now}, {"exp", now + expiresIn}}, ctx_.jwtSecret);
    const QString encodedName = QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
    return HttpResponse::json(200, {{"signedURL", (QStringLiteral("/object/sign/") + bucket + QLatin1Char('/') + encodedName
                                                   + QStringLiteral("?token=") + QString::fromLatin1(token)).toStdString()}});
}

HttpResponse StorageService::signedDownload(const HttpRequest& request, const QString& bucket, const QString& name)
{
    const QByteArray token = request.queryValue(QStringLiteral("token")).toUtf8();
    if (token.isEmpty())
        return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("querystring must have required property 'token'"));
    const auto claims = verifyJwt(token, ctx_.jwtSecret, ctx_.nowSeconds());
    if (!claims)
        return storageError(400, QStringLiteral("InvalidJWT"),
                            claims.error() == JwtFailure::expired ? QStringLiteral("jwt expired") : QStringLiteral("invalid signature"));
    if (QString::fromStdString(claims->value("url", std::string())) != bucket + QLatin1Char('/') + name)
        return storageError(400, QStringLiteral("InvalidSignature"), QStringLiteral("The url do not match the signature"));
    return download(bucket, name);
}

HttpResponse StorageService::remove(const HttpRequest& request, const Caller& caller, const QString& bucket)
{
    const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("prefixes") || !body["prefixes"].is_array())
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("body must have required property 'prefixes'"));
    for (const auto& p : body["prefixes"]) {
        const QString name = p.is_string() ? QString::fromStdString(p.get<std::string>()) : QString();
        if (!validName(name))
            return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: %1").arg(name));
        if (!ownsName(caller, name))
            return refused();
    }
    nlohmann::json removed = nlohmann::json::array();
    for (const auto& p : body["prefixes"]) {
        const QString name = QString::fromStdString(p.get<std::string>());
        auto del = ctx_.db.prepare("DELETE FROM pacted_storage_objects WHERE bucket = ?1 AND name = ?2");
        if (!del)
            continue;
        del->bind(1, bucket.toStdString());
        del->bind(2, name.toStdString());
        if (del->run() && ctx_.db.changes() > 0) {
            QFile::remove(filePath(bucket, name));
            removed.push_back({{"name", name.toStdString()}, {"bucket_id", bucket.toStdString()}});
        }
    }
    return HttpResponse::json(200, removed);
}

} // namespace pacted::localservice
