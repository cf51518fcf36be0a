#include "PactedKit/Account/GoogleSignIn.h"

#include "PactedKit/Session/PactedURLSession.h"
#include "PactedKit/Support/JsonText.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrlQuery>

#include <nlohmann/json.hpp>

namespace pacted {

namespace {
PlatformError googleError(const QString &description)
{
    PlatformError e;
    e.domain = QStringLiteral("GoogleSignIn");
    e.code = -1;
    e.description = description;
    return e;
}
} // namespace

GoogleSignInClient::GoogleSignInClient(Options options, std::shared_ptr<WebAuthenticationSession> browser)
    : m_options(std::move(options)), m_browser(std::move(browser))
{
}

QString GoogleSignInClient::randomURLSafe(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString GoogleSignInClient::codeChallenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl GoogleSignInClient::authorizeURL(const QString &state, const QString &challenge) const
{
    QUrl url = m_options.authorizeEndpoint;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), m_options.clientID);
    query.addQueryItem(QStringLiteral("redirect_uri"), m_options.redirectURI.toString());
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email profile"));
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    url.setQuery(query);
    return url;
}

QCoro::Task<tl::expected<GoogleSignInClient::Tokens, PlatformError>> GoogleSignInClient::authorize()
{
    using Result = tl::expected<Tokens, PlatformError>;
    if (m_options.clientID.isEmpty())
        co_return Result(tl::unexpect, googleError(QStringLiteral("Google sign-in is not set up in this build.")));
    const QString verifier = randomURLSafe(48);
    const QString state = randomURLSafe(24);
    const QUrl url = authorizeURL(state, codeChallenge(verifier));
    auto browser = m_browser;
    const QString scheme = m_options.redirectURI.scheme();
    auto callback = co_await browser->authenticate(url, scheme, false, std::nullopt);
    if (!callback)
        co_return Result(tl::unexpect, callback.error());
    const QUrlQuery answer(*callback);
    if (answer.hasQueryItem(QStringLiteral("error")))
        co_return Result(tl::unexpect, googleError(answer.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded)));
    if (answer.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
        co_return Result(tl::unexpect, googleError(QStringLiteral("The Google sign-in answer did not match this request.")));
    const QString code = answer.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        co_return Result(tl::unexpect, googleError(QStringLiteral("Google returned no authorization code.")));

    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    form.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(QUrl::toPercentEncoding(m_options.clientID)));
    form.addQueryItem(QStringLiteral("redirect_uri"),
                      QString::fromLatin1(QUrl::toPercentEncoding(m_options.redirectURI.toString())));
    form.addQueryItem(QStringLiteral("code_verifier"), verifier);
    URLRequest request;
    request.url = m_options.tokenEndpoint;
    request.method = "POST";
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = form.toString(QUrl::FullyEncoded).toLatin1();
    auto exchanged = co_await PactedURLSession::shared().data(request);
    if (!exchanged)
        co_return Result(tl::unexpect, exchanged.error());
    const auto json = wire::parseBounded(exchanged->body);
    if (exchanged->response.status < 200 || exchanged->response.status > 299 || !json.is_object()
        || !json.contains("id_token") || !json["id_token"].is_string() || !json.contains("access_token")
        || !json["access_token"].is_string())
        co_return Result(tl::unexpect, googleError(QStringLiteral("Google did not confirm the sign-in.")));
    co_return Result(Tokens{QString::fromStdString(json["id_token"].get<std::string>()),
                            QString::fromStdString(json["access_token"].get<std::string>())});
}

QCoro::Task<bool> GoogleSignInClient::signIn(AuthManager &manager)
{
    QPointer<AuthManager> guard(&manager);
    auto tokens = co_await authorize();
    if (!guard)
        co_return false;
    if (!tokens) {
        if (!AuthManager::isWebAuthenticationCancel(tokens.error()))
            manager.setLastError(QStringLiteral("Couldn't continue with Google. ") + tokens.error().description);
        co_return false;
    }
    const Tokens t = *tokens;
    const bool accepted = co_await manager.signInWithGoogle(t.idToken, t.accessToken);
    co_return accepted;
}

} // namespace pacted
