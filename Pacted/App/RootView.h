#pragma once

// The main window's content: the splash while the session finds out who is
// signed in, the signed-out screen, or for a signed-in person the surface the
// signed-in decision picks (the profile-loading hold, an onboarding screen,
// or the workspace shell). Re-decided whenever one of its inputs changes.

#include "Pacted/AppState/SignedInSurface.h"
#include "PactedKit/Support/Clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QStackedWidget>

#include <functional>

namespace pacted {

class AuthManager;
class MacAppState;
class MacStore;

class MacRootView : public QStackedWidget {
    Q_OBJECT
public:
    enum class Screen { splash, signedOut, hold, onboarding, shell };
    using Factory = std::function<QWidget *()>;
    struct Screens {
        Factory signedOut; // the sign-in screen
        Factory shell;     // the workspace
        Factory onboarding;
    };

    MacRootView(AuthManager &auth, MacStore &store, MacAppState &appState, Screens screens,
                Clock &clock = Clock::system(), QWidget *parent = nullptr);

    Screen screen() const { return m_screen; }
    static Screen decide(int phase, MacSignedInSurface signedIn);
    SignedInSurfaceInputs inputs() const;
    void redecide();

private:
    QWidget *build(Screen screen);

    QPointer<AuthManager> m_auth;
    QPointer<MacStore> m_store;
    QPointer<MacAppState> m_appState;
    Screens m_screens;
    Clock &m_clock;
    Screen m_screen = Screen::splash;
    QPointer<QWidget> m_current;
    bool m_decided = false;
};

} // namespace pacted
