#include "PactedKit/Session/OwnerBearerGuard.h"

#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Support/UuidText.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkRequest>

#include <nlohmann/json.hpp>

#include <mutex>

namespace pacted {

Q_LOGGING_CATEGORY(lcBearer, "app.pacted.auth.bearer")

namespace {

struct Registry {
    std::mutex lock;
    QHash<QString, OwnerBearerGuard::Policy> policies;
};

Registry &registry()
{
    static Registry r;
    return r;
}

QString basePathOf(const QUrl &url)
{
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The person of the last token seen: the same bearer travels on every request of
// a session, so its payload is decoded once.
std::optional<QUuid> cachedPersonID(const QString &token)
{
    static std::mutex lock;
    static QString lastToken;
    static std::optional<QUuid> lastPerson;
    {
        std::lock_guard guard(lock);
        if (!lastToken.isEmpty() && lastToken == token)
            return lastPerson;
    }
    const auto person = OwnerBearerGuard::personID(token);
    std::lock_guard guard(lock);
    lastToken = token;
    lastPerson = person;
    return person;
}

} // namespace

QString wireString(OwnerBearerRefusalReason reason)
{
    switch (reason) {
    case OwnerBearerRefusalReason::noBearer: return QStringLiteral("no_bearer");
    case OwnerBearerRefusalReason::anonKey: return QStringLiteral("anon_key");
    case OwnerBearerRefusalReason::notAPersonsToken: return QStringLiteral("not_a_persons_token");
    case OwnerBearerRefusalReason::retiredAccount: return QStringLiteral("retired_account");
    case OwnerBearerRefusalReason::anotherAccount: return QStringLiteral("another_account");
    }
    return {};
}

std::optional<OwnerBearerRefusalReason> ownerBearerRefusalReasonFromWire(const QString &wire)
{
    for (auto r : {OwnerBearerRefusalReason::noBearer, OwnerBearerRefusalReason::anonKey,
                   OwnerBearerRefusalReason::notAPersonsToken, OwnerBearerRefusalReason::retiredAccount,
                   OwnerBearerRefusalReason::anotherAccount}) {
        if (wireString(r) == wire)
            return r;
    }
    return std::nullopt;
}

QString OwnerBearerGuard::originKey(const QUrl &url)
{
    const QString host = url.host();
    if (host.isEmpty())
        return {};
    int port = url.port(-1);
    if (port < 0) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("https"))
            port = 443;
        else if (scheme == QLatin1String("http"))
            port = 80;
    }
    return host.toLower() + QLatin1Char(':') + QString::number(port);
}

void OwnerBearerGuard::install(const QUrl &projectURL, const QString &anonKey, const QList<Route> &preAuthRoutes,
                               std::function<bool(const QUuid &)> ownerIsAllowed)
{
    const QString key = originKey(projectURL);
    if (key.isEmpty())
        return;
    Policy policy{anonKey, preAuthRoutes, std::move(ownerIsAllowed), basePathOf(projectURL)};
    std::lock_guard lock(registry().lock);
    registry().policies.insert(key, std::move(policy));
}

void OwnerBearerGuard::resetForTesting()
{
    std::lock_guard lock(registry().lock);
    registry().policies.clear();
}

std::optional<QString> OwnerBearerGuard::bearerToken(const std::optional<QString> &authorization)
{
    if (!authorization)
        return std::nullopt;
    const QString value = *authorization;
    // Split at the first space, skipping empty pieces, into at most two pieces.
    qsizetype i = 0;
    const qsizetype n = value.size();
    while (i < n && value[i] == QLatin1Char(' '))
        ++i;
    const qsizetype schemeStart = i;
    while (i < n && value[i] != QLatin1Char(' '))
        ++i;
    const QString scheme = value.mid(schemeStart, i - schemeStart);
    while (i < n && value[i] == QLatin1Char(' '))
        ++i;
    const QString rest = value.mid(i);
    if (scheme.isEmpty() || rest.isEmpty())
        return std::nullopt;
    if (scheme.toLower() != QLatin1String("bearer"))
        return std::nullopt;
    const QString token = rest.trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

std::optional<QUuid> OwnerBearerGuard::personID(const QString &token)
{
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    QByteArray payload = pieces[1].toLatin1();
    payload.replace('-', '+').replace('_', '/');
    while (payload.size() % 4 != 0)
        payload.append('=');
    auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray bytes = *decoded;
    const auto json = wire::parseBounded(bytes);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto sub = json.find("sub");
    if (sub == json.end() || !sub->is_string())
        return std::nullopt;
    return parseUuidText(QString::fromStdString(sub->template get<std::string>()));
}

QString OwnerBearerGuard::resourceName(const QString &path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    const qsizetype v1 = pieces.indexOf(QLatin1String("v1"));
    if (v1 >= 0 && v1 + 1 < pieces.size())
        return pieces[v1 + 1];
    return pieces.last();
}

std::optional<OwnerBearerRefusalReason> OwnerBearerGuard::decision(const QUrl &url, const QByteArray &method,
                                                                   const std::optional<QByteArray> &authorization)
{
    if (url.isEmpty())
        return std::nullopt;
    const QString key = originKey(url);
    if (key.isEmpty())
        return std::nullopt;
    Policy policy;
    {
        std::lock_guard lock(registry().lock);
        auto it = registry().policies.constFind(key);
        if (it == registry().policies.constEnd())
            return std::nullopt;
        policy = *it;
    }

    const QString urlPath = url.path();
    QString relative;
    if (policy.basePath.isEmpty())
        relative = urlPath;
    else if (urlPath == policy.basePath)
        relative = QString();
    else if (urlPath.startsWith(policy.basePath + QLatin1Char('/')))
        relative = urlPath.mid(policy.basePath.size());
    else
        return std::nullopt;

    auto under = [&](QLatin1String prefix) {
        return relative == prefix || relative.startsWith(prefix + QLatin1Char('/'));
    };
    if (under(QLatin1String("/auth/v1")) || under(QLatin1String("/realtime/v1")))
        return std::nullopt;

    const QString verb = method.isEmpty() ? QStringLiteral("GET") : QString::fromLatin1(method).toUpper();
    for (const Route &route : policy.preAuthRoutes) {
        if (route.method == verb && route.path == relative)
            return std::nullopt;
    }

    QList<QUuid> referenced;
    if (relative.startsWith(QLatin1String("/rest/v1/"))) {
        const QString column = resourceName(relative) == QLatin1String("profiles") ? QStringLiteral("id")
                                                                                   : QStringLiteral("user_id");
        const QUrlQuery query(url);
        for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
            if (item.first != column || !item.second.startsWith(QLatin1String("eq.")))
                continue;
            if (auto id = parseUuidText(QStringView(item.second).mid(3)))
                referenced.append(*id);
        }
    }

    std::optional<QString> header;
    if (authorization)
        header = QString::fromLatin1(*authorization);
    const auto token = bearerToken(header);
    if (!token)
        return OwnerBearerRefusalReason::noBearer;
    if (*token == policy.anonKey)
        return OwnerBearerRefusalReason::anonKey;
    const auto person = cachedPersonID(*token);
    if (!person)
        return OwnerBearerRefusalReason::notAPersonsToken;
    if (policy.ownerIsAllowed && !policy.ownerIsAllowed(*person))
        return OwnerBearerRefusalReason::retiredAccount;
    for (const QUuid &owner : referenced) {
        if (owner != *person)
            return OwnerBearerRefusalReason::anotherAccount;
    }
    return std::nullopt;
}

std::optional<OwnerBearerRefusalReason> OwnerBearerGuard::decision(const QNetworkRequest &request,
                                                                   const QByteArray &method)
{
    std::optional<QByteArray> authorization;
    if (request.hasRawHeader("Authorization"))
        authorization = request.rawHeader("Authorization");
    return decision(request.url(), method, authorization);
}

std::optional<PlatformError> OwnerBearerGuard::check(const QNetworkRequest &request, const QByteArray &method)
{
    const auto reason = decision(request, method);
    if (!reason)
        return std::nullopt;
    const QString verb = method.isEmpty() ? QStringLiteral("GET") : QString::fromLatin1(method).toUpper();
    qCInfo(lcBearer).noquote() << "refused" << wireString(*reason) << verb << resourceName(request.url().path());
    return refusalError(*reason);
}

PlatformError OwnerBearerGuard::refusalError(OwnerBearerRefusalReason reason)
{
    PlatformError e = PlatformError::url(URLErrorCode::userAuthenticationRequired,
                                         QString::fromUtf8(refusalDescription));
    e.userInfo[QString::fromLatin1(refusalInfoKey)] = wireString(reason);
    return e;
}

bool OwnerBearerGuard::isRefusal(const PlatformError &error)
{
    return error.isURLLoadingError() && error.code == URLErrorCode::userAuthenticationRequired
        && error.userInfo.count(QString::fromLatin1(refusalInfoKey)) > 0;
}

bool OwnerBearerGuard::isSessionRefusal(const PlatformError &error)
{
    if (!isRefusal(error))
        return false;
    const auto reason = ownerBearerRefusalReasonFromWire(error.userInfo.at(QString::fromLatin1(refusalInfoKey)));
    return reason && *reason != OwnerBearerRefusalReason::anotherAccount;
}

} // namespace pacted
