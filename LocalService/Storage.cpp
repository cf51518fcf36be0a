#include "LocalService/Storage.h"

#include "LocalService/Jwt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <set>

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

HttpResponse notFound()
{
    return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
}

struct FilePart {
    QByteArray bytes;
    QByteArray contentType;
};

// The file of an upload: the body itself, or the file part of a multipart form (what
// clients send for a Blob: a "cacheControl" field, maybe "metadata", and the file).
std::optional<FilePart> fileOf(const HttpRequest& request)
{
    const QByteArray type = request.header("content-type");
    if (!type.trimmed().toLower().startsWith("multipart/form-data"))
        return FilePart{request.body, type.isEmpty() ? QByteArray("application/octet-stream") : type};
    QByteArray boundary;
    for (const QByteArray& param : type.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("boundary="))
            boundary = p.mid(9).trimmed();
    }
    if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.body;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        qsizetype start = at + delimiter.size();
        if (body.mid(start, 2) == "--")
            break;   // the closing delimiter
        if (body.mid(start, 2) == "\r\n")
            start += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", start);
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        if (headEnd < 0 || next < 0 || headEnd > next)
            return std::nullopt;
        QByteArray disposition;
        QByteArray partType;
        for (const QByteArray& line : body.mid(start, headEnd - start).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = l.left(colon).trimmed().toLower();
            if (name == "content-disposition")
                disposition = l.mid(colon + 1).trimmed();
            else if (name == "content-type")
                partType = l.mid(colon + 1).trimmed();
        }
        // The file is the part with a file name, or the one whose field name is empty.
        if (disposition.contains("filename=") || disposition.contains("name=\"\"")) {
            return FilePart{body.mid(headEnd + 4, next - headEnd - 4),
                            partType.isEmpty() ? QByteArray("application/octet-stream") : partType};
        }
        at = next + 2;
    }
    return std::nullopt;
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
    for (const char* prefix : {"/object/sign/", "/object/list/", "/object/authenticated/", "/object/"}) {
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
        return storageError(400, QStringLiteral("InvalidJWT"), caller.error().message);
    if (kind == QLatin1String("/object/") && m == "DELETE" && name.isEmpty())
        return remove(request, *caller, bucket);
    if (kind == QLatin1String("/object/list/") && m == "POST" && name.isEmpty())
        return list(request, *caller, bucket);
    if (kind == QLatin1String("/object/sign/") && m == "POST" && name.isEmpty())
        return signMany(request, *caller, bucket);
    if (!validName(name))
        return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: %1").arg(name));
    // Row security hides other people's objects from reads; writes to their folders are refused.
    const bool reads = m == "GET" || m == "HEAD" || kind == QLatin1String("/object/sign/");
    if (!ownsName(*caller, name))
        return reads ? notFound() : refused();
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
    const auto part = fileOf(request);
    if (!part)
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("The multipart form holds no file"));
    const QString path = filePath(bucket, name);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return storageError(500, QStringLiteral("internal"), QStringLiteral("cannot store the object"));
    const QString temp = path + QStringLiteral(".part");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(part->bytes) != part->bytes.size() || !file.flush()) {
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
    const QString createdAt = ctx_.nowTimestamp();
    ins->bind(3, part->contentType.toStdString());
    ins->bind(4, int64_t(part->bytes.size()));
    ins->bind(5, createdAt.toStdString());
    if (auto r = ins->run(); !r)
        return storageError(500, QStringLiteral("internal"), r.error().message);
    return HttpResponse::json(200, {{"Key", (bucket + QLatin1Char('/') + name).toStdString()},
                                    {"Id", objectId(bucket, name, createdAt).toStdString()}});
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
    return HttpResponse::json(200, {{"signedURL", signedPath(bucket, name, expiresIn).toStdString()}});
}

QString StorageService::signedPath(const QString& bucket, const QString& name, qint64 expiresIn) const
{
    const qint64 now = ctx_.nowSeconds();
    const QString url = bucket + QLatin1Char('/') + name;
    const QByteArray token = signJwt({{"url", url.toStdString()}, {"iat", now}, {"exp", now + expiresIn}}, ctx_.jwtSecret);
    const QString encodedName = QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
    return QStringLiteral("/object/sign/") + bucket + QLatin1Char('/') + encodedName + QStringLiteral("?token=")
           + QString::fromLatin1(token);
}

HttpResponse StorageService::signMany(const HttpRequest& request, const Caller& caller, const QString& bucket)
{
    const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("expiresIn") || !body["expiresIn"].is_number())
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("body must have required property 'expiresIn'"));
    if (!body.contains("paths") || !body["paths"].is_array())
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("body must have required property 'paths'"));
    const qint64 expiresIn = body["expiresIn"].get<qint64>();
    if (expiresIn <= 0)
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("expiresIn must be positive"));
    nlohmann::json out = nlohmann::json::array();
    for (const auto& p : body["paths"]) {
        const QString name = p.is_string() ? QString::fromStdString(p.get<std::string>()) : QString();
        // Other people's objects answer as missing ones do.
        if (validName(name) && ownsName(caller, name) && contentType(bucket, name))
            out.push_back({{"error", nullptr}, {"path", name.toStdString()},
                           {"signedURL", signedPath(bucket, name, expiresIn).toStdString()}});
        else
            out.push_back({{"error", "Either the object does not exist or you do not have access to it"},
                           {"path", p.is_string() ? p : nlohmann::json(nullptr)}, {"signedURL", nullptr}});
    }
    return HttpResponse::json(200, out);
}

QString StorageService::objectId(const QString& bucket, const QString& name, const QString& createdAt) const
{
    static const QUuid space(QStringLiteral("6f1d3c52-8a4e-4b7f-9d2a-3c5e7b9a1f04"));
    return QUuid::createUuidV5(space, bucket + QLatin1Char('/') + name + QLatin1Char('@') + createdAt).toString(QUuid::WithoutBraces);
}

HttpResponse StorageService::list(const HttpRequest& request, const Caller& caller, const QString& bucket)
{
    const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("prefix") || !body["prefix"].is_string())
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("body must have required property 'prefix'"));
    QString prefix = QString::fromStdString(body["prefix"].get<std::string>());
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    const QString under = prefix.isEmpty() ? QString() : prefix + QLatin1Char('/');
    const QString search = body.contains("search") && body["search"].is_string() ? QString::fromStdString(body["search"].get<std::string>())
                                                                               : QString();
    const qint64 limit = body.contains("limit") && body["limit"].is_number_integer() ? body["limit"].get<qint64>() : 100;
    const qint64 offset = body.contains("offset") && body["offset"].is_number_integer() ? body["offset"].get<qint64>() : 0;
    if (limit < 0 || offset < 0)
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("limit and offset must not be negative"));
    std::string sortColumn = "name";
    bool descending = false;
    if (body.contains("sortBy") && body["sortBy"].is_object()) {
        sortColumn = body["sortBy"].value("column", std::string("name"));
        descending = body["sortBy"].value("order", std::string("asc")) == "desc";
    }
    if (sortColumn != "name" && sortColumn != "created_at" && sortColumn != "updated_at" && sortColumn != "last_accessed_at")
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("sortBy.column is not one of name, created_at, updated_at, last_accessed_at"));

    auto q = ctx_.db.prepare("SELECT name, content_type, size, created_at FROM pacted_storage_objects WHERE bucket = ?1");
    if (!q)
        return storageError(500, QStringLiteral("internal"), q.error().message);
    q->bind(1, bucket.toStdString());
    struct Entry {
        QString name;
        nlohmann::json json;
        QString sortKey;
    };
    std::vector<Entry> folders;
    std::vector<Entry> files;
    std::set<QString> seenFolders;
    for (;;) {
        const auto row = q->step();
        if (!row || !*row)
            break;
        const QString name = QString::fromStdString(q->text(0));
        if (!ownsName(caller, name) || !name.startsWith(under))
            continue;
        const QString rest = name.mid(under.size());
        const QString first = rest.section(QLatin1Char('/'), 0, 0);
        if (!search.isEmpty() && !first.startsWith(search, Qt::CaseInsensitive))
            continue;
        if (rest.contains(QLatin1Char('/'))) {
            if (seenFolders.insert(first).second)
                folders.push_back({first, {{"name", first.toStdString()}, {"id", nullptr}, {"updated_at", nullptr},
                                           {"created_at", nullptr}, {"last_accessed_at", nullptr}, {"metadata", nullptr}},
                                   first});
            continue;
        }
        const QString created = QString::fromStdString(q->text(3));
        const QByteArray type = QByteArray::fromStdString(q->text(1));
        const int64_t size = q->integer(2);
        nlohmann::json metadata = {{"size", size}, {"mimetype", type.toStdString()}, {"lastModified", created.toStdString()},
                                   {"contentLength", size}, {"httpStatusCode", 200}};
        files.push_back({rest, {{"name", rest.toStdString()}, {"id", objectId(bucket, name, created).toStdString()},
                                {"updated_at", created.toStdString()}, {"created_at", created.toStdString()},
                                {"last_accessed_at", created.toStdString()}, {"metadata", metadata}},
                         sortColumn == "name" ? rest : created});
    }
    // Names order byte by byte; folders have no times, so they come first by name.
    const auto order = [descending](const Entry& a, const Entry& b) {
        const int c = a.sortKey.toUtf8().compare(b.sortKey.toUtf8());
        return descending ? c > 0 : c < 0;
    };
    std::vector<Entry> all;
    if (sortColumn == "name") {
        all = folders;
        all.insert(all.end(), files.begin(), files.end());
        std::sort(all.begin(), all.end(), order);
    } else {
        std::sort(folders.begin(), folders.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        std::sort(files.begin(), files.end(), order);
        all = folders;
        all.insert(all.end(), files.begin(), files.end());
    }
    nlohmann::json out = nlohmann::json::array();
    for (qint64 i = offset; i < qint64(all.size()) && qint64(out.size()) < limit; ++i)
        out.push_back(all[size_t(i)].json);
    return HttpResponse::json(200, out);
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
