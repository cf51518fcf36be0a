#include "tests/support/LocalServiceFixture.h"

#include "LocalService/LocalService.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/Supa.h"
#include "Platform/Keychain/SecretStore.h"

#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslConfiguration>

namespace pacted::test {

namespace {
// Waits for a reply with a local event loop; false on time-out (the reply is aborted).
bool waitFor(QNetworkReply* reply, int timeoutMs)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished()) {
        reply->abort();
        return false;
    }
    return true;
}

void trustLoopback(QNetworkRequest& request)
{
    if (request.url().scheme() == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);   // the test's own self-signed loopback service
        request.setSslConfiguration(ssl);
    }
}
} // namespace

LocalServiceControl::LocalServiceControl(QUrl base, QByteArray token)
    : base_(std::move(base)), token_(std::move(token)), network_(std::make_unique<QNetworkAccessManager>())
{
}

LocalServiceControl::~LocalServiceControl() = default;

nlohmann::json LocalServiceControl::call(const QByteArray& method, const QString& route, const nlohmann::json& body,
                                         int timeoutMs)
{
    QUrl url = base_;
    const qsizetype q = route.indexOf(QLatin1Char('?'));
    url.setPath(QStringLiteral("/__control") + (q < 0 ? route : route.left(q)));
    if (q >= 0)
        url.setQuery(route.mid(q + 1));
    QNetworkRequest request(url);
    request.setRawHeader("X-Control-Token", token_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    trustLoopback(request);
    const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QNetworkReply* reply = network_->sendCustomRequest(request, method, payload);
    if (!waitFor(reply, timeoutMs)) {
        reply->deleteLater();
        lastError_ = QStringLiteral("control call %1 timed out").arg(route);
        return {{"status", 0}, {"body", nullptr}};
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    nlohmann::json parsed = nlohmann::json::parse(bytes.toStdString(), nullptr, false);
    if (parsed.is_discarded())
        parsed = nullptr;
    if (status < 200 || status >= 300)
        lastError_ = QStringLiteral("control call %1 answered %2: %3").arg(route).arg(status).arg(QString::fromUtf8(bytes));
    return {{"status", status}, {"body", parsed}};
}

namespace {
bool ok(const nlohmann::json& answer)
{
    const int s = answer.value("status", 0);
    return s >= 200 && s < 300;
}
} // namespace

bool LocalServiceControl::reset() { return ok(call("POST", QStringLiteral("/reset"), nlohmann::json::object())); }

LocalServiceSession LocalServiceControl::signIn(const QString& email)
{
    const auto answer = call("POST", QStringLiteral("/users"), {{"email", email.toStdString()}});
    LocalServiceSession s;
    if (!ok(answer))
        return s;
    const auto& b = answer["body"];
    s.raw = b;
    s.accessToken = QByteArray::fromStdString(b.value("access_token", std::string()));
    s.refreshToken = QByteArray::fromStdString(b.value("refresh_token", std::string()));
    s.userId = QString::fromStdString(b["user"].value("id", std::string()));
    s.email = QString::fromStdString(b["user"].value("email", std::string()));
    return s;
}

bool LocalServiceControl::deleteUser(const QString& email)
{
    return ok(call("DELETE", QStringLiteral("/users?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email))));
}

std::optional<QString> LocalServiceControl::otpCode(const QString& email)
{
    const auto answer = call("GET", QStringLiteral("/otp?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email)));
    if (!ok(answer))
        return std::nullopt;
    return QString::fromStdString(answer["body"].value("code", std::string()));
}

std::optional<QString> LocalServiceControl::otpTokenHash(const QString& email)
{
    const auto answer = call("GET", QStringLiteral("/otp?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email)));
    if (!ok(answer))
        return std::nullopt;
    return QString::fromStdString(answer["body"].value("token_hash", std::string()));
}

nlohmann::json LocalServiceControl::rows(const QString& table)
{
    const auto answer = call("GET", QStringLiteral("/rows/") + table);
    return ok(answer) ? answer["body"] : nlohmann::json::array();
}

nlohmann::json LocalServiceControl::seed(const nlohmann::json& rowsByTable, bool notify)
{
    const auto answer = call("POST", QStringLiteral("/seed"), {{"rows", rowsByTable}, {"notify", notify}});
    return ok(answer) ? answer["body"] : nlohmann::json(nullptr);
}

nlohmann::json LocalServiceControl::journal(const QString& pathPrefix)
{
    QString route = QStringLiteral("/journal");
    if (!pathPrefix.isEmpty())
        route += QStringLiteral("?path=") + QString::fromLatin1(QUrl::toPercentEncoding(pathPrefix));
    const auto answer = call("GET", route);
    return ok(answer) ? answer["body"] : nlohmann::json::array();
}

void LocalServiceControl::clearJournal() { call("DELETE", QStringLiteral("/journal")); }

int LocalServiceControl::addFault(const nlohmann::json& definition)
{
    const auto answer = call("POST", QStringLiteral("/faults"), definition);
    return ok(answer) ? answer["body"].value("fault", 0) : 0;
}

int LocalServiceControl::failNth(const QByteArray& method, const QString& path, int nth, int status,
                                 const nlohmann::json& body, int times)
{
    return addFault({{"method", method.toStdString()}, {"path", path.toStdString()}, {"nth", nth}, {"times", times},
                     {"action", "status"}, {"status", status}, {"body", body}});
}

int LocalServiceControl::delayNth(const QByteArray& method, const QString& path, int nth, int delayMs, int times)
{
    return addFault({{"method", method.toStdString()}, {"path", path.toStdString()}, {"nth", nth}, {"times", times},
                     {"action", "delay"}, {"delay_ms", delayMs}});
}

int LocalServiceControl::hangNth(const QByteArray& method, const QString& path, int nth, int times)
{
    return addFault({{"method", method.toStdString()}, {"path", path.toStdString()}, {"nth", nth}, {"times", times},
                     {"action", "hang"}});
}

int LocalServiceControl::dropNth(const QByteArray& method, const QString& path, int nth, int times)
{
    return addFault({{"method", method.toStdString()}, {"path", path.toStdString()}, {"nth", nth}, {"times", times},
                     {"action", "drop"}});
}

void LocalServiceControl::clearFaults() { call("DELETE", QStringLiteral("/faults")); }

QString LocalServiceControl::addGate(const QByteArray& method, const QString& path, int nth, bool prefix)
{
    const auto answer = call("POST", QStringLiteral("/gates"),
                             {{"method", method.toStdString()}, {"path", path.toStdString()}, {"nth", nth}, {"prefix", prefix}});
    return ok(answer) ? QString::fromStdString(answer["body"].value("gate", std::string())) : QString();
}

bool LocalServiceControl::waitUntilHeld(const QString& gate, int timeoutMs)
{
    const auto answer = call("GET", QStringLiteral("/gates/%1/wait").arg(gate), nullptr, timeoutMs);
    return ok(answer) && answer["body"].value("held", 0) > 0;
}

void LocalServiceControl::release(const QString& gate) { call("POST", QStringLiteral("/gates/%1/release").arg(gate)); }

void LocalServiceControl::setMissing(const QString& table, const QString& column, bool missing)
{
    nlohmann::json body = {{"table", table.toStdString()}, {"missing", missing}};
    if (!column.isEmpty())
        body["column"] = column.toStdString();
    call("POST", QStringLiteral("/schema"), body);
}

void LocalServiceControl::resetSchema() { call("POST", QStringLiteral("/schema"), {{"reset", true}}); }

void LocalServiceControl::setAccessTokenLifetime(qint64 seconds)
{
    call("POST", QStringLiteral("/settings"), {{"access_token_lifetime", seconds}});
}

void LocalServiceControl::advanceClock(qint64 ms) { call("POST", QStringLiteral("/settings"), {{"advance_clock_ms", ms}}); }

void LocalServiceControl::setSignInLimits(bool on) { call("POST", QStringLiteral("/settings"), {{"sign_in_limits", on}}); }
void LocalServiceControl::setMaxRows(qint64 rows) { call("POST", QStringLiteral("/settings"), {{"max_rows", rows}}); }

nlohmann::json LocalServiceControl::realtimeState()
{
    const auto answer = call("GET", QStringLiteral("/realtime"));
    return ok(answer) ? answer["body"] : nlohmann::json(nullptr);
}

QByteArray LocalServiceAnswer::header(const QByteArray& name) const
{
    for (const auto& [k, v] : headers)
        if (k.toLower() == name.toLower())
            return v;
    return {};
}

nlohmann::json LocalServiceAnswer::json() const { return nlohmann::json::parse(body.toStdString(), nullptr, false); }


LocalServiceAnswer LocalServiceFixture::send(const QByteArray& method, const QString& target, const QByteArray& body,
                                             const QByteArray& bearer, const QList<QPair<QByteArray, QByteArray>>& headers,
                                             int timeoutMs)
{
    if (!network_)
        network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(QUrl::fromEncoded(baseUrl().toEncoded() + target.toUtf8(), QUrl::StrictMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    trustLoopback(request);
    bool keyGiven = false;
    for (const auto& [k, v] : headers) {
        if (k.toLower() == "apikey") {
            keyGiven = true;
            if (v.isEmpty())
                continue;
        }
        request.setRawHeader(k, v);
    }
    if (!keyGiven)
        request.setRawHeader("apikey", anonKey_);
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setRawHeader("Content-Type", "application/json");
    QNetworkReply* reply = network_->sendCustomRequest(request, method, body);
    LocalServiceAnswer answer;
    if (waitFor(reply, timeoutMs)) {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        for (const auto& h : reply->rawHeaderPairs())
            answer.headers.append(h);
    }
    reply->deleteLater();
    return answer;
}

LocalServiceFixture::LocalServiceFixture() : LocalServiceFixture(Options{}) {}

LocalServiceFixture::LocalServiceFixture(const Options& options)
{
    controlToken_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
    localservice::LocalServiceOptions o;
    o.port = 0;
    o.controlToken = controlToken_;
    o.accessTokenLifetimeSeconds = options.accessTokenLifetimeSeconds;
    o.certificatePath = options.certificatePath;
    o.keyPath = options.keyPath;
    o.requireApiKey = options.requireApiKey;
    o.maxBodyBytes = options.maxBodyBytes;
    o.jwtSecret = options.jwtSecret;
    o.quiet = true;

    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("localservice"));
    thread_->start();
    worker_ = std::make_unique<QObject>();
    worker_->moveToThread(thread_.get());
    QMetaObject::invokeMethod(worker_.get(), [&] {
        service_ = new localservice::LocalService(o);
        if (auto started = service_->start(); !started) {
            error_ = started.error();
            delete service_;
            service_ = nullptr;
            return;
        }
        port_ = service_->port();
        https_ = service_->isHttps();
        anonKey_ = service_->anonKey();
        serviceKey_ = service_->serviceKey();
        jwtSecret_ = service_->context().jwtSecret;
    }, Qt::BlockingQueuedConnection);
    control_ = std::make_unique<LocalServiceControl>(baseUrl(), controlToken_);
}

LocalServiceFixture::~LocalServiceFixture()
{
    control_.reset();
    network_.reset();
    if (service_) {
        QMetaObject::invokeMethod(worker_.get(), [this] {
            delete service_;
            service_ = nullptr;
        }, Qt::BlockingQueuedConnection);
    }
    thread_->quit();
    thread_->wait();
    worker_.reset();
}

void LocalServiceFixture::configureKit(bool withApi)
{
    Supa::resetForTesting();
    AppConfig::configure(PactedConfig(baseUrl(), QString::fromLatin1(anonKey_), withApi ? std::optional<QUrl>(baseUrl()) : std::nullopt));
    Supa::setSecretStoreForTesting(std::make_shared<InMemorySecretStore>());
}

void LocalServiceFixture::withService(const std::function<void(localservice::LocalService&)>& fn)
{
    if (!service_)
        return;
    QMetaObject::invokeMethod(worker_.get(), [&] { fn(*service_); }, Qt::BlockingQueuedConnection);
}

QUrl LocalServiceFixture::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(https_ ? QStringLiteral("https") : QStringLiteral("http")).arg(port_));
}

QUrl LocalServiceFixture::restUrl() const { return QUrl(baseUrl().toString() + QStringLiteral("/rest/v1")); }
QUrl LocalServiceFixture::authUrl() const { return QUrl(baseUrl().toString() + QStringLiteral("/auth/v1")); }
QUrl LocalServiceFixture::storageUrl() const { return QUrl(baseUrl().toString() + QStringLiteral("/storage/v1")); }

QUrl LocalServiceFixture::realtimeSocketUrl(const QString& vsn) const
{
    return QUrl(realtimeUrl().toString() + QStringLiteral("/websocket?apikey=%1&vsn=%2").arg(QString::fromLatin1(anonKey_), vsn));
}

QUrl LocalServiceFixture::realtimeUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/realtime/v1").arg(https_ ? QStringLiteral("wss") : QStringLiteral("ws")).arg(port_));
}

} // namespace pacted::test
