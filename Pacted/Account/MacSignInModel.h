#pragma once

// The sign-in screen's state and operations, without widgets. The screen holds
// only form state; sending and checking codes, the pending address, the resend
// cooldown and every failure message belong to the session manager, whose
// phase change (not this model) replaces the screen on success.
//
// One operation at a time: send, verify, resend, Apple and Google start only
// while `working` is empty, set it before their first await and clear it on
// every path.

#include "Pacted/Account/MacDistributionChannel.h"
#include "Pacted/Account/SignInRules.h"
#include "PactedKit/Account/GoogleSignIn.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

namespace pacted {

class AppleWebSignInAvailability;
class AuthManager;

class MacSignInModel : public QObject
{
    Q_OBJECT
public:
    enum class Step { email, code };
    enum class Work { email, code, resend, apple, google };
    enum class Field { email, code };

    // What the provider section needs of the application: the Google client's
    // browser sign-in and the window a sign-in is presented from (none when no
    // window is open).
    struct Providers
    {
        std::function<QCoro::Task<tl::expected<GoogleSignInClient::Tokens, PlatformError>>()> googleAuthorize;
        std::function<QPointer<QObject>()> presentingWindow;
        AppleWebSignInAvailability *appleWebAvailability = nullptr; // the shared one when none
    };

    MacSignInModel(AuthManager &auth, MacDistributionChannel channel, Providers providers, QObject *parent = nullptr);

    Step step() const { return m_step; }
    QString email() const { return m_email; }
    QString code() const { return m_code; }
    std::optional<Work> working() const { return m_working; }
    std::optional<QString> notice() const { return m_notice; }
    std::optional<QString> lastError() const;
    MacDistributionChannel distributionChannel() const { return m_channel; }
    SignInRules::AppleControl appleControl() const;

    bool canSend() const;
    bool canVerify() const;
    // Whole seconds until another code may be asked for (0: now).
    int resendSecondsLeft() const;
    bool canResend() const { return !m_working && resendSecondsLeft() < 1; }

    // Edits of the two fields (not the initial values).
    void editEmail(const QString &text);
    void editCode(const QString &text);

    QCoro::Task<void> sendCode();
    QCoro::Task<void> verify();
    QCoro::Task<void> resend();
    void changeEmail();
    QCoro::Task<void> signInWithApple();
    QCoro::Task<void> signInWithGoogle();
    // Shows the code step for `address` as after a sent code, without sending
    // one (previews and the gallery).
    void presentCodeStep(const QString &address);
    // Asks whether web Sign in with Apple works, on the developer-ID channel only.
    QCoro::Task<void> probeAppleAvailability();

signals:
    void changed();
    void focusRequested(pacted::MacSignInModel::Field field);

private:
    void setWorking(std::optional<Work> work);
    void setNotice(std::optional<QString> notice);
    AppleWebSignInAvailability &availability() const;

    AuthManager &m_auth;
    MacDistributionChannel m_channel;
    Providers m_providers;
    Step m_step = Step::email;
    QString m_email;
    QString m_code;
    std::optional<Work> m_working;
    std::optional<QString> m_notice;
};

} // namespace pacted
