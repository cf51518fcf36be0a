#include "LocalService/LocalService.h"

#include "LocalService/ApiRoutes.h"
#include "LocalService/Auth.h"
#include "LocalService/Control.h"
#include "LocalService/HttpServer.h"
#include "LocalService/Jwt.h"
#include "LocalService/Procedures.h"
#include "LocalService/Realtime.h"
#include "LocalService/Rest.h"
#include "LocalService/ServiceRoutes.h"
#include "LocalService/Storage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <sys/resource.h>

namespace pacted::localservice {

namespace {

QByteArray randomSecret()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    return bytes.toHex();
}

// The secret signing tokens: given, or kept 0600 in the data folder, or random per run.
tl::expected<QByteArray, QString> loadSecret(const LocalServiceOptions& options)
{
    if (!options.jwtSecret.isEmpty())
        return options.jwtSecret;
    if (options.dataDir.isEmpty())
        return randomSecret();
    const QString path = QDir(options.dataDir).filePath(QStringLiteral("jwt-secret"));
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return tl::unexpected(QStringLiteral("cannot read %1").arg(path));
        const QByteArray s = file.readAll().trimmed();
        if (s.size() >= 32)
            return s;
        file.close();
    }
    const QByteArray secret = randomSecret();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return tl::unexpected(QStringLiteral("cannot write %1").arg(path));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(secret);
    file.close();
    return secret;
}

// Many simultaneous connections need as many open files as the system lets a process have.
void raiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Requests whose body the service reads as JSON: all but the files sent to storage.
bool readsJsonBody(const HttpRequest& request) { return !carriesFile(request.method, request.path); }

// The refusal of a body nested too deeply, in the words of the part the request was for.
HttpResponse tooDeeplyNested(const HttpRequest& request)
{
    const QString why = QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth);
    const QString& p = request.path;
    if (p.startsWith(QLatin1String("/rest/v1")))
        return postgrestError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"), why.toStdString());
    if (p.startsWith(QLatin1String("/auth/v1")))
        return gotrueError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON: ") + why);
    if (p.startsWith(QLatin1String("/storage/v1")))
        return HttpResponse::json(400, {{"statusCode", "400"}, {"error", "InvalidRequest"}, {"message", why.toStdString()}});
    if (p.startsWith(QLatin1String("/api/")) || p.startsWith(QLatin1String("/functions/v1/")) || p.startsWith(QLatin1String("/__control/")))
        return HttpResponse::json(400, {{"error", why.toStdString()}});
    return HttpResponse::json(400, {{"message", why.toStdString()}});
}

} // namespace

LocalService::LocalService(LocalServiceOptions options, QObject* parent)
    : QObject(parent), context_(std::make_unique<ServiceContext>())
{
    context_->options = std::move(options);
}

LocalService::~LocalService() { stop(); }

tl::expected<void, QString> LocalService::start()
{
    ServiceContext& ctx = *context_;
    const auto& opt = ctx.options;

    if (!opt.schemaPath.isEmpty()) {
        QFile file(opt.schemaPath);
        if (!file.open(QIODevice::ReadOnly))
            return tl::unexpected(QStringLiteral("cannot read schema %1").arg(opt.schemaPath));
        auto schema = Schema::parse(file.readAll());
        if (!schema)
            return tl::unexpected(schema.error());
        ctx.schema = std::move(*schema);
    } else {
        auto schema = Schema::builtIn();
        if (!schema)
            return tl::unexpected(schema.error());
        ctx.schema = std::move(*schema);
    }

    QString dbPath;
    if (!opt.dataDir.isEmpty()) {
        QDir dir(opt.dataDir);
        if (!dir.mkpath(QStringLiteral(".")))
            return tl::unexpected(QStringLiteral("cannot create data folder %1").arg(opt.dataDir));
        QFile::setPermissions(opt.dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        dbPath = dir.filePath(QStringLiteral("localservice.sqlite3"));
        ctx.storageRoot = dir.filePath(QStringLiteral("storage"));
    } else {
        ctx.storageRoot = QDir::temp().filePath(QStringLiteral("pacted-localservice-%1").arg(randomUuid()));
    }
    if (auto r = ctx.db.open(dbPath); !r)
        return tl::unexpected(QStringLiteral("cannot open database: %1").arg(r.error().message));
    if (!dbPath.isEmpty())
        QFile::setPermissions(dbPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    auto secret = loadSecret(opt);
    if (!secret)
        return tl::unexpected(secret.error());
    ctx.jwtSecret = *secret;
    // Fixed claims, so that a kept secret gives the same keys at every start.
    const qint64 issued = 1767225600;      // 2026-01-01
    const qint64 expires = 4102444800;     // 2100-01-01
    ctx.anonKey = signJwt({{"iss", "pacted-localservice"}, {"role", "anon"}, {"iat", issued}, {"exp", expires}}, ctx.jwtSecret);
    ctx.serviceKey = signJwt({{"iss", "pacted-localservice"}, {"role", "service_role"}, {"iat", issued}, {"exp", expires}},
                             ctx.jwtSecret);

    auth_ = std::make_unique<AuthService>(ctx);
    rest_ = std::make_unique<RestService>(ctx);
    realtime_ = std::make_unique<RealtimeHub>(ctx);
    storage_ = std::make_unique<StorageService>(ctx);
    api_ = std::make_unique<ApiRoutes>(ctx);
    if (auto r = auth_->initTables(); !r)
        return tl::unexpected(r.error());
    if (auto r = rest_->initTables(); !r)
        return tl::unexpected(r.error());
    if (auto r = storage_->init(); !r)
        return tl::unexpected(r.error());
    registerProcedures(*rest_);
    registerServiceRoutes(*api_, ServiceParts{ctx, *auth_, *rest_});
    ctx.changeSink = [this](const RowChange& change) { realtime_->publish(change); };
    installControlHooks();

    raiseOpenFileLimit();
    listener_ = std::make_unique<HttpListener>();
    listener_->limits = BodyLimits{opt.maxBodyBytes, opt.maxUploadBytes};
    listener_->onRequest = [this](HttpRequest r, QPointer<QTcpSocket> s) { handleHttp(std::move(r), s); };
    listener_->onRefused = [this](const RefusedRequest& r) { refused(r); };
    if (!opt.certificatePath.isEmpty() || !opt.keyPath.isEmpty()) {
        QFile certFile(opt.certificatePath);
        QFile keyFile(opt.keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return tl::unexpected(QStringLiteral("cannot read the certificate or the key"));
        const QSslCertificate cert(certFile.readAll(), QSsl::Pem);
        const QByteArray keyBytes = keyFile.readAll();
        QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
        if (cert.isNull() || key.isNull())
            return tl::unexpected(QStringLiteral("the certificate or the key is not valid PEM"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(cert);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        listener_->tls = tls;
    }
    if (!listener_->listen(QHostAddress::LocalHost, opt.port)) {
        const QString why = listener_->errorString();
        listener_.reset();
        return tl::unexpected(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(opt.port).arg(why));
    }
    port_ = listener_->serverPort();
    QObject::connect(&listener_->webSockets, &QWebSocketServer::newConnection, this, [this] { acceptWebSockets(); });
    ctx.issuer = baseUrl().toString() + QStringLiteral("/auth/v1");
    ctx.log(QStringLiteral("listening on %1").arg(baseUrl().toString()));
    return {};
}

void LocalService::stop()
{
    if (realtime_)
        realtime_->closeAll();
    listener_.reset();
    if (context_ && context_->options.dataDir.isEmpty() && !context_->storageRoot.isEmpty())
        QDir(context_->storageRoot).removeRecursively();
}

bool LocalService::isHttps() const { return !context_->options.certificatePath.isEmpty(); }

QUrl LocalService::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(isHttps() ? QStringLiteral("https") : QStringLiteral("http")).arg(port_));
}

QUrl LocalService::realtimeUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/realtime/v1").arg(isHttps() ? QStringLiteral("wss") : QStringLiteral("ws")).arg(port_));
}

QByteArray LocalService::anonKey() const { return context_->anonKey; }
QByteArray LocalService::serviceKey() const { return context_->serviceKey; }

nlohmann::json LocalService::startupLine() const
{
    return {{"port", port_},
            {"url", baseUrl().toString().toStdString()},
            {"realtime_url", realtimeUrl().toString().toStdString()},
            {"anon_key", anonKey().toStdString()},
            {"https", isHttps()}};
}

ApiRoutes& LocalService::apiRoutes() { return *api_; }
RestService& LocalService::rest() { return *rest_; }
AuthService& LocalService::auth() { return *auth_; }

void LocalService::reset()
{
    control_->clear();
    realtime_->closeAll();
    realtime_->refuseJoins(0, {});
    rest_->clear();
    auth_->clear();
    storage_->clear();
    context_->hiddenTables.clear();
    context_->hiddenColumns.clear();
    context_->clockOffsetMs = 0;
}

void LocalService::installControlHooks()
{
    ControlPlane::Hooks hooks;
    hooks.reset = [this] { reset(); };
    hooks.seed = [this](const nlohmann::json& body) { return rest_->seed(body); };
    hooks.otp = [this](const HttpRequest& r) { return auth_->controlOtp(r); };
    hooks.createUser = [this](const nlohmann::json& body) { return auth_->controlCreateUser(body); };
    hooks.deleteUser = [this](const HttpRequest& r) { return auth_->controlDeleteUser(r); };
    hooks.rows = [this](const QString& table) { return rest_->controlRows(table.toStdString()); };
    hooks.schemaSwitch = [this](const nlohmann::json& body) {
        // {"table": t, "column": c (optional), "missing": true|false}; {"reset": true} shows everything.
        if (body.value("reset", false)) {
            context_->hiddenTables.clear();
            context_->hiddenColumns.clear();
            return HttpResponse::json(200, {{"ok", true}});
        }
        const std::string table = body.value("table", std::string());
        if (!context_->schema.table(table))
            return HttpResponse::json(400, {{"error", "unknown table"}});
        const bool missing = body.value("missing", true);
        if (body.contains("column")) {
            const std::string column = body.value("column", std::string());
            if (!context_->schema.table(table)->column(column))
                return HttpResponse::json(400, {{"error", "unknown column"}});
            if (missing)
                context_->hiddenColumns[table].insert(column);
            else
                context_->hiddenColumns[table].erase(column);
        } else if (missing) {
            context_->hiddenTables.insert(table);
        } else {
            context_->hiddenTables.erase(table);
        }
        return HttpResponse::json(200, {{"ok", true}});
    };
    hooks.settings = [this](const nlohmann::json& body) {
        if (body.contains("access_token_lifetime") && body["access_token_lifetime"].is_number_integer())
            context_->options.accessTokenLifetimeSeconds = body["access_token_lifetime"].get<qint64>();
        if (body.contains("clock_offset_ms") && body["clock_offset_ms"].is_number_integer())
            context_->clockOffsetMs = body["clock_offset_ms"].get<qint64>();
        if (body.contains("advance_clock_ms") && body["advance_clock_ms"].is_number_integer())
            context_->clockOffsetMs += body["advance_clock_ms"].get<qint64>();
        if (body.contains("sign_in_limits") && body["sign_in_limits"].is_boolean())
            auth_->setSignInLimits(body["sign_in_limits"].get<bool>());
        if (body.contains("max_rows") && body["max_rows"].is_number_integer() && body["max_rows"].get<qint64>() > 0)
            context_->maxRows = body["max_rows"].get<qint64>();
        return HttpResponse::json(200, {{"access_token_lifetime", context_->options.accessTokenLifetimeSeconds},
                                        {"clock_offset_ms", context_->clockOffsetMs},
                                        {"sign_in_limits", auth_->signInLimits()},
                                        {"max_rows", context_->maxRows}});
    };
    hooks.realtimeState = [this] { return realtime_->state(); };
    hooks.realtimeDrop = [this] { realtime_->closeAll(); };
    hooks.realtimeRefuse = [this](int times, const std::string& reason) { realtime_->refuseJoins(times, reason); };
    control_ = std::make_unique<ControlPlane>(context_->options.controlToken, std::move(hooks));
}

void LocalService::refused(const RefusedRequest& refused)
{
    if (refused.request.path.startsWith(QLatin1String("/__control/")))
        return;
    HttpRequest request = refused.request;
    request.sequence = ++sequence_;
    control_->recordRefused(request, refused.bodySize, refused.response.status);
}

void LocalService::handleHttp(HttpRequest request, QPointer<QTcpSocket> socket)
{
    request.sequence = ++sequence_;
    if (!request.body.isEmpty() && readsJsonBody(request) && nestedDeeperThan(request.body)) {
        // Refused before anything reads it as JSON; the journal keeps its size and a prefix.
        const HttpResponse refusal = tooDeeplyNested(request);
        if (!request.path.startsWith(QLatin1String("/__control/")))
            control_->recordRefused(request, request.body.size(), refusal.status);
        respond(request, socket, refusal);
        return;
    }
    if (request.path.startsWith(QLatin1String("/__control/"))) {
        control_->handle(request, [this, request, socket](HttpResponse response) { respond(request, socket, response); });
        return;
    }
    control_->record(request);
    if (auto fault = control_->takeFault(request)) {
        switch (fault->action) {
        case Fault::Action::drop:
            if (socket)
                socket->abort();
            return;
        case Fault::Action::hang:
            hung_.push_back(socket);
            return;
        case Fault::Action::delay:
            QTimer::singleShot(fault->delayMs, this, [this, request, socket] { process(request, socket); });
            return;
        case Fault::Action::status: {
            HttpResponse r;
            r.status = fault->status;
            r.body = fault->body;
            r.headers = fault->headers;
            respond(request, socket, r);
            return;
        }
        }
    }
    process(request, socket);
}

void LocalService::process(const HttpRequest& request, QPointer<QTcpSocket> socket)
{
    if (Gate* gate = control_->gateFor(request)) {
        control_->hold(gate, [this, request, socket] {
            QTimer::singleShot(0, this, [this, request, socket] { respond(request, socket, route(request)); });
        });
        return;
    }
    respond(request, socket, route(request));
}

HttpResponse LocalService::route(const HttpRequest& request)
{
    const QString& p = request.path;
    if (p.startsWith(QLatin1String("/auth/v1/"))) {
        if (auto refused = context_->checkApiKey(request))
            return *refused;
        return auth_->handle(request);
    }
    if (p.startsWith(QLatin1String("/rest/v1/")) || p == QLatin1String("/rest/v1")) {
        if (auto refused = context_->checkApiKey(request))
            return *refused;
        return rest_->handle(request);
    }
    if (p.startsWith(QLatin1String("/storage/v1/"))) {
        // Signed downloads carry their own token and no key.
        if (!p.startsWith(QLatin1String("/storage/v1/object/sign/")))
            if (auto refused = context_->checkApiKey(request))
                return *refused;
        return storage_->handle(request);
    }
    if (p.startsWith(QLatin1String("/api/")))
        return api_->handle(request);
    if (p.startsWith(QLatin1String("/functions/v1/"))) {
        // Edge functions share the route registry ("/functions/v1/<name>").
        if (auto refused = context_->checkApiKey(request))
            return *refused;
        return api_->handle(request);
    }
    if (p == QLatin1String("/health"))
        return HttpResponse::json(200, {{"ok", true}});
    return HttpResponse::json(404, {{"message", "no Route matched with those values"}});
}

void LocalService::respond(const HttpRequest& request, QPointer<QTcpSocket> socket, const HttpResponse& response)
{
    if (!request.path.startsWith(QLatin1String("/__control/")))
        control_->recordStatus(request.sequence, response.status);
    const bool keepAlive = request.header("connection").toLower() != "close";
    HttpResponse r = response;
    if (request.method == "HEAD")
        r.body.clear();
    HttpListener::answer(socket, r, keepAlive);
}

void LocalService::acceptWebSockets()
{
    while (listener_ && listener_->webSockets.hasPendingConnections()) {
        std::unique_ptr<QWebSocket> socket(listener_->webSockets.nextPendingConnection());
        if (!socket)
            continue;
        // The upgrade is journalled and may be faulted like any request: a scripted
        // status, a drop or a hang all leave the socket without a channel.
        HttpRequest upgrade;
        upgrade.sequence = ++sequence_;
        upgrade.method = "GET";
        upgrade.path = socket->requestUrl().path();
        upgrade.rawQuery = socket->requestUrl().query(QUrl::FullyEncoded).toUtf8();
        upgrade.query = decodeQuery(upgrade.rawQuery);
        upgrade.peer = socket->peerAddress();
        control_->record(upgrade);
        if (auto fault = control_->takeFault(upgrade); fault && fault->action != Fault::Action::delay) {
            QWebSocket* raw = socket.release();
            if (fault->action == Fault::Action::hang) {
                raw->setParent(this);   // kept open, never served; closed with the service
                continue;
            }
            raw->abort();
            raw->deleteLater();
            continue;
        }
        realtime_->accept(std::move(socket));
    }
}

} // namespace pacted::localservice
