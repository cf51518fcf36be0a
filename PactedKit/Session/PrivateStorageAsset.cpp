#include "PactedKit/Session/PrivateStorageAsset.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/PactedURLSession.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Support/UuidText.h"

#include <QtCore/QUrlQuery>

#include <nlohmann/json.hpp>

namespace pacted {

namespace {

using API = PrivateStorageAssetAPI;

bool isPathChar(QChar c, bool allowSlash)
{
    if (c.isLetterOrNumber() || c.isMark())
        return true;
    return c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_') || (allowSlash && c == QLatin1Char('/'));
}

bool isImageFileName(const QString &name)
{
    if (!name.toLower().endsWith(QLatin1String(".jpg")))
        return false;
    return parseUuidText(QStringView(name).left(name.size() - 4)).has_value();
}

API::SignFailure refuse(API::AssetError e, int status = 0) { return API::SignFailure{e, status}; }

} // namespace

std::optional<PrivateStorageAssetReference> PrivateStorageAssetReference::parse(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String(PrivateStorageAssetReference::scheme)) {
            if (!url.userName().isEmpty() || !url.password().isEmpty() || url.port() != -1 || url.hasQuery()
                || url.hasFragment())
                return std::nullopt;
            const auto owner = parseUuidText(url.host(QUrl::FullyDecoded));
            if (!owner)
                return std::nullopt;
            const QStringList pieces = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::KeepEmptyParts);
            if (pieces.size() != 2 || !pieces[0].isEmpty() || !isImageFileName(pieces[1]))
                return std::nullopt;
            PrivateStorageAssetReference r;
            r.kind = Kind::opaquePath;
            r.owner = *owner;
            r.path = uuidLower(*owner) + QLatin1Char('/') + pieces[1].toLower();
            return r;
        }
        if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
            PrivateStorageAssetReference r;
            r.kind = Kind::legacyRemoteURL;
            r.url = url;
            return r;
        }
        return std::nullopt; // any other scheme
    }
    if (text.startsWith(QLatin1Char('/')) || text.contains(QLatin1Char('?')) || text.contains(QLatin1Char('#')))
        return std::nullopt;
    const QStringList pieces = text.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    for (const QString &p : pieces) {
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return std::nullopt;
    }
    const auto owner = parseUuidText(pieces[0]);
    if (!owner)
        return std::nullopt;
    for (QChar c : text) {
        if (!isPathChar(c, true))
            return std::nullopt;
    }
    PrivateStorageAssetReference r;
    r.kind = Kind::opaquePath;
    r.path = text;
    r.owner = *owner;
    return r;
}

QString PrivateStorageAssetReference::stringValue() const
{
    return kind == Kind::opaquePath ? path : url.toString(QUrl::FullyEncoded);
}

std::optional<QUuid> PrivateStorageAssetReference::ownerID() const
{
    if (kind == Kind::opaquePath)
        return owner;
    return std::nullopt;
}

std::optional<QString> PrivateStorageAssetReference::assetURLString() const
{
    if (kind != Kind::opaquePath)
        return std::nullopt;
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const auto first = parseUuidText(pieces[0]);
    if (!first || *first != owner || !isImageFileName(pieces[1]))
        return std::nullopt;
    return QStringLiteral("pacted-asset://") + uuidLower(owner) + QLatin1Char('/') + pieces[1].toLower();
}

bool PrivateStorageAssetAPI::isSameOrigin(const QUrl &a, const QUrl &b) { return !PactedURLSession::isCrossOrigin(a, b); }

bool PrivateStorageAssetAPI::isTrustedTransport(const QUrl &url, const QUrl &supabaseURL)
{
    if (url.scheme().toLower() == QLatin1String("https"))
        return true;
    if (url.scheme().toLower() != QLatin1String("http") || supabaseURL.scheme().toLower() != QLatin1String("http"))
        return false;
    const QString host = supabaseURL.host().toLower();
    if (host != QLatin1String("localhost") && host != QLatin1String("127.0.0.1") && host != QLatin1String("::1")
        && host != QLatin1String("[::1]"))
        return false;
    return isSameOrigin(url, supabaseURL);
}

tl::expected<PrivateStorageAssetAPI::Vetted, PrivateStorageAssetAPI::SignFailure>
PrivateStorageAssetAPI::vet(const QUrl &url, const QUrl &base, const std::optional<QUuid> &expectedOwner)
{
    const auto untrusted = tl::unexpected(refuse(AssetError::untrustedLegacyOrigin));
    if (!url.isValid() || !isTrustedTransport(url, base) || !url.userName().isEmpty() || !url.password().isEmpty()
        || url.host().isEmpty() || url.hasFragment())
        return untrusted;
    if (isSameOrigin(url, base)) {
        const QStringList pieces = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pieces.size() != 7 || pieces[0] != QLatin1String("storage") || pieces[1] != QLatin1String("v1")
            || pieces[2] != QLatin1String("object") || pieces[3] != QLatin1String("sign")
            || pieces[4] != QLatin1String(noteAssetsBucket))
            return untrusted;
        const auto owner = parseUuidText(pieces[5]);
        if (!owner || !isImageFileName(pieces[6]))
            return untrusted;
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        if (items.size() != 1 || items[0].first != QLatin1String("token") || items[0].second.isEmpty())
            return untrusted;
        if (expectedOwner && *expectedOwner != *owner)
            return tl::unexpected(refuse(AssetError::ownerMismatch));
        return Vetted{LegacyURLKind::privateSupabase, owner};
    }
    if (url.host().toLower() != QLatin1String(kCanonicalWebHost) || (url.port(-1) != -1 && url.port() != 443)
        || url.hasQuery() || url.hasFragment())
        return untrusted;
    const QStringList pieces = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (pieces.size() != 3 || !pieces[0].isEmpty() || pieces[1] != QLatin1String("onboarding"))
        return untrusted;
    const QString &file = pieces[2];
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String(".."))
        return untrusted;
    for (QChar c : file) {
        if (!isPathChar(c, false))
            return untrusted;
    }
    return Vetted{LegacyURLKind::onboardingSeed, std::nullopt};
}

QCoro::Task<tl::expected<QUrl, PrivateStorageAssetAPI::Failure>>
PrivateStorageAssetAPI::signedURL(QString referenceText, QString bucket, std::optional<QUuid> expectedOwner)
{
    using Result = tl::expected<QUrl, Failure>;
    auto fail = [](SignFailure f) { return Result(tl::unexpect, Failure(f)); };
    if (bucket != QLatin1String(noteAssetsBucket))
        co_return fail(refuse(AssetError::invalidReference));
    const auto reference = PrivateStorageAssetReference::parse(referenceText);
    if (!reference)
        co_return fail(refuse(AssetError::invalidReference));
    const PactedConfig config = AppConfig::requireConfig();

    if (reference->kind == PrivateStorageAssetReference::Kind::legacyRemoteURL) {
        auto vetted = vet(reference->url, config.supabaseURL, expectedOwner);
        if (!vetted)
            co_return fail(vetted.error());
        if (vetted->kind == LegacyURLKind::onboardingSeed)
            co_return Result(reference->url);
        const auto signedIn = Supa::currentUserID();
        if (!signedIn)
            co_return fail(refuse(AssetError::notSignedIn));
        if (*signedIn != *vetted->owner)
            co_return fail(refuse(AssetError::ownerMismatch));
        co_return Result(reference->url);
    }

    const QUuid owner = reference->owner;
    if (expectedOwner && *expectedOwner != owner)
        co_return fail(refuse(AssetError::ownerMismatch));
    if (Supa::currentUserID() != std::optional<QUuid>(owner))
        co_return fail(refuse(AssetError::notSignedIn));
    const auto token = co_await freshAccessToken(60, 4);
    if (!token)
        co_return fail(refuse(AssetError::notSignedIn));
    if (Supa::currentUserID() != std::optional<QUuid>(owner))
        co_return fail(refuse(AssetError::accountChanged));

    QUrl endpoint = config.supabaseURL;
    QString basePath = endpoint.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    endpoint.setPath(basePath + QStringLiteral("/storage/v1"));
    QString signPath = basePath + QStringLiteral("/storage/v1/object/sign/") + bucket;
    for (const QString &piece : reference->path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        signPath += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(piece));
    URLRequest request;
    request.url = config.supabaseURL;
    request.url.setPath(signPath, QUrl::StrictMode);
    request.method = "POST";
    request.timeoutSeconds = 60;
    request.setHeader("Authorization", "Bearer " + token->toUtf8());
    request.setHeader("apikey", config.supabaseKey.toUtf8());
    request.setHeader("Content-Type", "application/json");
    request.body = QByteArrayLiteral("{\"expiresIn\":300}");
    auto answer = co_await PactedURLSession::shared().data(request);
    if (!answer)
        co_return Result(tl::unexpect, Failure(answer.error()));
    const int status = answer->response.status;
    if (status < 200 || status > 299)
        co_return fail(refuse(AssetError::signFailed, status));
    const auto json = wire::parseBounded(answer->body);
    if (json.is_discarded())
        co_return Result(tl::unexpect, Failure(JSONDecodingError{QStringLiteral("dataCorrupted at root")}));
    if (!json.is_object() || !json.contains("signedURL") || !json["signedURL"].is_string())
        co_return fail(refuse(AssetError::malformedResponse));
    const QString signedText = QString::fromStdString(json["signedURL"].get<std::string>());
    QUrl resolved(signedText, QUrl::StrictMode);
    if (!(resolved.isValid() && !resolved.scheme().isEmpty())) {
        const QString candidate = endpoint.toString(QUrl::FullyEncoded)
            + (signedText.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + signedText;
        resolved = QUrl(candidate, QUrl::StrictMode);
        if (!resolved.isValid())
            co_return fail(refuse(AssetError::malformedResponse));
    }
    if (!resolved.userName().isEmpty() || !resolved.password().isEmpty() || !isSameOrigin(resolved, endpoint))
        co_return fail(refuse(AssetError::crossOriginResponse));
    auto vetted = vet(resolved, endpoint, owner);
    if (!vetted)
        co_return fail(vetted.error());
    if (Supa::currentUserID() != std::optional<QUuid>(owner))
        co_return fail(refuse(AssetError::accountChanged));
    co_return Result(resolved);
}

} // namespace pacted
