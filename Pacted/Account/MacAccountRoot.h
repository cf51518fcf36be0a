#pragma once

// The main window's content as far as the account goes: nothing while the
// session is loading, the sign-in screen while nobody is signed in, and the
// signed-in content (made by the caller) once somebody is. Each is created when
// it is shown and dropped when it is left, so the sign-in screen starts afresh.

#include "Pacted/Account/MacDistributionChannel.h"

#include <QtWidgets/QWidget>

#include <functional>

class QStackedLayout;

namespace pacted {

class AuthManager;
class MacSignInServices;
class MacSignInView;
class MacSignOutDoorHost;

class MacAccountRoot : public QWidget
{
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget *(QWidget *parent)>;

    MacAccountRoot(AuthManager &auth, MacSignInServices &services, MacDistributionChannel channel,
                   ContentFactory signedIn, QWidget *parent = nullptr);

    MacSignInView *signInView() const { return m_signIn; }
    QWidget *signedInContent() const { return m_signedIn; }

    // The placeholder of the signed-in content until the workspace shell
    // exists: the account's address and a "Sign out" through the door.
    static QWidget *signedInPane(QWidget *parent);
    static QWidget *signedInPlaceholder(AuthManager &auth, MacSignOutDoorHost *door, QWidget *parent);

private:
    void follow();

    AuthManager &m_auth;
    MacSignInServices &m_services;
    MacDistributionChannel m_channel;
    ContentFactory m_factory;
    QStackedLayout *m_stack;
    MacSignInView *m_signIn = nullptr;
    QWidget *m_signedIn = nullptr;
    QWidget *m_loading = nullptr;
};

} // namespace pacted
