#include "PactedKit/Account/WebSignIn.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtGui/QDesktopServices>

#include <qcoro/qcorosignal.h>

namespace pacted {

SystemBrowserWebAuthenticationSession::SystemBrowserWebAuthenticationSession(Opener opener, QObject *parent)
    : QObject(parent), m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

PlatformError SystemBrowserWebAuthenticationSession::cancelledError()
{
    PlatformError e;
    e.domain = QStringLiteral("WebAuthenticationSession");
    e.code = 1;
    e.description = QStringLiteral("The sign-in was cancelled.");
    return e;
}

QCoro::Task<tl::expected<QUrl, PlatformError>>
SystemBrowserWebAuthenticationSession::authenticate(QUrl authorizeURL, QString callbackScheme, bool,
                                                    std::optional<WebAuthenticationPresenter>)
{
    if (m_waiting)
        cancel();
    QPointer<SystemBrowserWebAuthenticationSession> self(this);
    m_scheme = callbackScheme.toLower();
    m_result.reset();
    m_waiting = true;
    if (!m_opener(authorizeURL)) {
        m_waiting = false;
        co_return tl::unexpected(PlatformError::url(URLErrorCode::unsupportedURL,
                                                    QStringLiteral("The browser could not be opened.")));
    }
    while (self && !m_result)
        co_await qCoro(this, &SystemBrowserWebAuthenticationSession::finished);
    if (!self)
        co_return tl::unexpected(cancelledError());
    auto result = *m_result;
    m_result.reset();
    co_return result;
}

bool SystemBrowserWebAuthenticationSession::deliverCallback(const QUrl &url)
{
    if (!m_waiting || url.scheme().toLower() != m_scheme)
        return false;
    m_waiting = false;
    m_result = url;
    emit finished();
    return true;
}

void SystemBrowserWebAuthenticationSession::cancel()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_result = tl::unexpected(cancelledError());
    emit finished();
}

QCoro::Task<tl::expected<AppleCredential, PlatformError>>
UnavailableAppleAuthorizationProvider::requestAuthorization(QString)
{
    PlatformError e;
    e.domain = QStringLiteral("AppleAuthorization");
    e.code = 1003;
    e.description = QStringLiteral("Sign in with Apple is not available on this computer. Continue with Apple on the web.");
    co_return tl::unexpected(e);
}

QString randomNonce()
{
    static const char charset[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
    QString nonce;
    for (int i = 0; i < 32; ++i)
        nonce.append(QLatin1Char(charset[QRandomGenerator::system()->bounded(int(sizeof(charset) - 1))]));
    return nonce;
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<bool> signInWithAppleProvider(AuthManager &manager, AppleAuthorizationProvider &provider)
{
    QPointer<AuthManager> guard(&manager);
    const QString nonce = randomNonce();
    const QString hashed = sha256Hex(nonce);
    auto credential = co_await provider.requestAuthorization(hashed);
    if (!guard)
        co_return false;
    if (!credential) {
        manager.setLastError(credential.error().description);
        co_return false;
    }
    const AppleCredential c = *credential;
    const bool signedIn = co_await manager.signInWithApple(c.identityToken, nonce, c.authorizationCode,
                                                          AppleAuthPlatform::macos, c.fullName);
    co_return signedIn;
}

} // namespace pacted
