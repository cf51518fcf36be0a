#include "Pacted/App/RootView.h"

#include "Pacted/App/StartupViews.h"
#include "Pacted/AppState/MacAppState.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Account/AuthManager.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace pacted {

namespace {

// A plain holding screen for a surface whose own view is not part of this build.
QWidget *placeholder(const QString &id, const QString &text)
{
    auto *view = new WindowBackdrop;
    view->setObjectName(id);
    auto *layout = new QVBoxLayout(view);
    auto *label = new QLabel(text, view);
    label->setFont(ds::sans(15, QFont::Medium));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return view;
}

} // namespace

MacRootView::MacRootView(AuthManager &auth, MacStore &store, MacAppState &appState, Screens screens, Clock &clock,
                         QWidget *parent)
    : QStackedWidget(parent), m_auth(&auth), m_store(&store), m_appState(&appState), m_screens(std::move(screens)),
      m_clock(clock)
{
    setObjectName(QStringLiteral("mac.root"));
    for (auto signal : {&AuthManager::phaseChanged, &AuthManager::userIDChanged})
        connect(&auth, signal, this, &MacRootView::redecide);
    for (auto signal : {&MacStore::profileChanged, &MacStore::uidChanged, &MacStore::accountGenerationChanged})
        connect(&store, signal, this, &MacRootView::redecide);
    connect(&appState, &MacAppState::changed, this, [this](const QByteArray &property) {
        if (property == "initialConfigurationScope" || property == "settledInitialConfigurationScope")
            redecide();
    });
    redecide();
}

MacRootView::Screen MacRootView::decide(int phase, MacSignedInSurface signedIn)
{
    switch (AuthManager::Phase(phase)) {
    case AuthManager::Phase::loading:
        return Screen::splash;
    case AuthManager::Phase::signedOut:
        return Screen::signedOut;
    case AuthManager::Phase::signedIn:
        break;
    }
    switch (signedIn) {
    case MacSignedInSurface::hold:
        return Screen::hold;
    case MacSignedInSurface::shell:
        return Screen::shell;
    default:
        return Screen::onboarding;
    }
}

SignedInSurfaceInputs MacRootView::inputs() const
{
    SignedInSurfaceInputs in;
    if (!m_auth || !m_store || !m_appState)
        return in;
    in.storeScope = m_store->accountScope();
    in.configurationSettled = m_appState->isInitialConfigurationSettled(in.storeScope);
    in.profile = m_store->profile();
    in.sessionUserID = m_auth->userID();
    in.storeUserID = m_store->uid();
    return in;
}

void MacRootView::redecide()
{
    if (!m_auth)
        return;
    const Screen next = decide(int(m_auth->phase()), signedInSurface(inputs()));
    if (m_decided && next == m_screen)
        return;
    m_decided = true;
    m_screen = next;
    QWidget *view = build(next);
    addWidget(view);
    setCurrentWidget(view);
    if (m_current)
        m_current->deleteLater();
    m_current = view;
}

QWidget *MacRootView::build(Screen screen)
{
    switch (screen) {
    case Screen::splash:
        return new SplashView;
    case Screen::signedOut:
        return m_screens.signedOut ? m_screens.signedOut()
                                   : placeholder(QStringLiteral("mac.signedOut"), QStringLiteral("Signed out"));
    case Screen::hold: {
        QPointer<AuthManager> auth = m_auth;
        ProfileLoadingView::SignOut signOut{[auth] { return bool(auth); }, [auth] {
                                                if (!auth)
                                                    return;
                                                auto signingOut = auth->signOut();
                                                Q_UNUSED(signingOut);
                                            }};
        auto *view = new ProfileLoadingView(ProfileLoadingView::accountOf(*m_store), std::move(signOut), m_clock);
        for (auto signal : {&MacStore::profileChanged, &MacStore::refreshErrorChanged, &MacStore::syncingChanged})
            connect(m_store, signal, view, &ProfileLoadingView::refresh);
        connect(m_auth, &AuthManager::userIDChanged, view, &ProfileLoadingView::restartWaiting);
        return view;
    }
    case Screen::onboarding:
        return m_screens.onboarding ? m_screens.onboarding()
                                    : placeholder(QStringLiteral("mac.onboarding"), QStringLiteral("Finish setting up Pacted"));
    case Screen::shell:
        return m_screens.shell ? m_screens.shell() : placeholder(QStringLiteral("mac.shell"), QStringLiteral("Pacted"));
    }
    return new SplashView;
}

} // namespace pacted
