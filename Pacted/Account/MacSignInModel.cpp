#include "Pacted/Account/MacSignInModel.h"

#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Session/AppleSignIn.h"

#include <QtCore/QDateTime>

namespace pacted {

MacSignInModel::MacSignInModel(AuthManager &auth, MacDistributionChannel channel, Providers providers,
                               QObject *parent)
    : QObject(parent), m_auth(auth), m_channel(channel), m_providers(std::move(providers))
{
    connect(&m_auth, &AuthManager::lastErrorChanged, this, &MacSignInModel::changed);
    connect(&m_auth, &AuthManager::emailCodeSentAtChanged, this, &MacSignInModel::changed);
    connect(&availability(), &AppleWebSignInAvailability::isAvailableChanged, this, &MacSignInModel::changed);
}

AppleWebSignInAvailability &MacSignInModel::availability() const
{
    return m_providers.appleWebAvailability ? *m_providers.appleWebAvailability : AppleWebSignInAvailability::shared();
}

std::optional<QString> MacSignInModel::lastError() const { return m_auth.lastError(); }

SignInRules::AppleControl MacSignInModel::appleControl() const
{
    const auto &available = availability();
    return SignInRules::appleControl(m_channel,
                                     available.settled() ? std::optional<bool>(available.isAvailable()) : std::nullopt);
}

bool MacSignInModel::canSend() const { return !m_working && SignInRules::isPlausibleEmail(m_email); }

bool MacSignInModel::canVerify() const { return !m_working && m_code.size() == SignInRules::codeLength; }

int MacSignInModel::resendSecondsLeft() const { return m_auth.codeCooldownRemaining(QDateTime::currentDateTimeUtc()); }

void MacSignInModel::setWorking(std::optional<Work> work)
{
    if (m_working == work)
        return;
    m_working = work;
    emit changed();
}

void MacSignInModel::setNotice(std::optional<QString> notice)
{
    if (m_notice == notice)
        return;
    m_notice = std::move(notice);
    emit changed();
}

void MacSignInModel::editEmail(const QString &text)
{
    if (text == m_email)
        return;
    m_email = text;
    setNotice(std::nullopt);
    m_auth.clearError();
    emit changed();
}

void MacSignInModel::editCode(const QString &text)
{
    const QString kept = SignInRules::filteredCode(text);
    const bool rewritten = kept != text;
    const bool differs = kept != m_code;
    m_code = kept;
    if (!kept.isEmpty()) {
        setNotice(std::nullopt);
        m_auth.clearError();
    }
    if (rewritten || differs)
        emit changed();
}

QCoro::Task<void> MacSignInModel::sendCode()
{
    if (!canSend())
        co_return;
    QPointer<MacSignInModel> self(this);
    setWorking(Work::email);
    setNotice(std::nullopt);
    const QString typed = m_email;
    const bool sent = co_await m_auth.sendCode(typed);
    if (!self)
        co_return;
    if (sent) {
        m_email = SignInRules::normalizedEmail(m_email);
        m_code.clear();
        m_step = Step::code;
        emit focusRequested(Field::code);
    }
    setWorking(std::nullopt);
    emit changed();
}

QCoro::Task<void> MacSignInModel::verify()
{
    if (!canVerify())
        co_return;
    QPointer<MacSignInModel> self(this);
    setWorking(Work::code);
    setNotice(std::nullopt);
    const QString address = m_email;
    const QString typed = m_code;
    co_await m_auth.verifyCode(address, typed);
    if (!self)
        co_return;
    setWorking(std::nullopt);
}

QCoro::Task<void> MacSignInModel::resend()
{
    if (m_working)
        co_return;
    QPointer<MacSignInModel> self(this);
    setWorking(Work::resend);
    setNotice(std::nullopt);
    const QString address = m_email;
    const bool sent = co_await m_auth.sendCode(address);
    if (!self)
        co_return;
    if (sent) {
        m_code.clear();
        setNotice(QString::fromLatin1(SignInRules::noticeNewCode));
        emit focusRequested(Field::code);
    }
    setWorking(std::nullopt);
    emit changed();
}

void MacSignInModel::changeEmail()
{
    m_auth.resetCodeEntry();
    m_notice.reset();
    m_code.clear();
    m_step = Step::email;
    emit changed();
    emit focusRequested(Field::email);
}

QCoro::Task<void> MacSignInModel::signInWithApple()
{
    // Linux has no native Apple sign-in: both Apple controls run the web flow.
    if (m_working)
        co_return;
    QPointer<MacSignInModel> self(this);
    setWorking(Work::apple);
    setNotice(std::nullopt);
    m_auth.clearError();
    QPointer<QObject> window = m_providers.presentingWindow ? m_providers.presentingWindow() : QPointer<QObject>();
    co_await m_auth.continueWithAppleOnWeb(window);
    if (!self)
        co_return;
    setWorking(std::nullopt);
}

QCoro::Task<void> MacSignInModel::signInWithGoogle()
{
    if (m_working)
        co_return;
    QPointer<MacSignInModel> self(this);
    QPointer<AuthManager> auth(&m_auth);
    setWorking(Work::google);
    setNotice(std::nullopt);
    m_auth.clearError();
    const QPointer<QObject> window = m_providers.presentingWindow ? m_providers.presentingWindow() : QPointer<QObject>();
    if (!window || !m_providers.googleAuthorize) {
        m_auth.setLastError(QString::fromLatin1(SignInRules::googleNoWindow));
        setWorking(std::nullopt);
        co_return;
    }
    auto authorize = m_providers.googleAuthorize;
    auto tokens = co_await authorize();
    if (!self || !auth)
        co_return;
    if (!tokens) {
        if (!AuthManager::isWebAuthenticationCancel(tokens.error()))
            m_auth.setLastError(QString::fromLatin1(SignInRules::googleFailedPrefix) + tokens.error().description);
        setWorking(std::nullopt);
        co_return;
    }
    if (tokens->idToken.isEmpty()) {
        m_auth.setLastError(QString::fromLatin1(SignInRules::googleNoIdentityToken));
        setWorking(std::nullopt);
        co_return;
    }
    const GoogleSignInClient::Tokens obtained = *tokens;
    co_await m_auth.signInWithGoogle(obtained.idToken, obtained.accessToken);
    if (!self)
        co_return;
    setWorking(std::nullopt);
}

void MacSignInModel::presentCodeStep(const QString &address)
{
    m_email = SignInRules::normalizedEmail(address);
    m_code.clear();
    m_step = Step::code;
    emit changed();
}

QCoro::Task<void> MacSignInModel::probeAppleAvailability()
{
    if (m_channel != MacDistributionChannel::developerID)
        co_return;
    co_await availability().refreshIfNeeded();
}

} // namespace pacted
