#include "Pacted/Account/MacSignInServices.h"

#include "Pacted/Account/SignInRules.h"
#include "PactedKit/Account/AuthManager.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace pacted {

MacSignInServices::MacSignInServices(AuthManager &auth, SystemBrowserWebAuthenticationSession::Opener opener,
                                     GoogleSignInClient::Options google, QObject *parent)
    : QObject(parent),
      m_browser(std::make_shared<SystemBrowserWebAuthenticationSession>(std::move(opener))),
      m_google(std::make_shared<GoogleSignInClient>(std::move(google), m_browser))
{
    auth.setWebAuthenticationSession(m_browser);
}

GoogleSignInClient::Options MacSignInServices::defaultGoogleOptions()
{
    GoogleSignInClient::Options options;
    options.clientID = SignInRules::googleClientID();
    return options;
}

bool MacSignInServices::isAuthLink(const QUrl &link)
{
    return link.scheme().compare(QLatin1String("pacted"), Qt::CaseInsensitive) == 0
           && link.host().compare(QLatin1String("auth"), Qt::CaseInsensitive) == 0;
}

bool MacSignInServices::handleLink(const QUrl &link)
{
    if (!isAuthLink(link))
        return false;
    return m_browser->deliverCallback(link);
}

MacSignInModel::Providers MacSignInServices::providers() const
{
    MacSignInModel::Providers providers;
    std::shared_ptr<GoogleSignInClient> google = m_google;
    providers.googleAuthorize = [google] { return google->authorize(); };
    providers.presentingWindow = &MacSignInServices::presentingWindow;
    return providers;
}

QPointer<QObject> MacSignInServices::presentingWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace pacted
