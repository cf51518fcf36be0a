#pragma once

// The full-window views shown before the workspace: the splash while the
// session finds out who is signed in, and the profile-loading hold for a
// signed-in person whose account is not ready yet (it admits the failure
// after a grace period, or at once on a refresh error).

#include "Pacted/DesignSystem/Motion.h"
#include "PactedKit/Support/Clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace pacted {

class AuthManager;
class MacStore;

namespace ds {
class ActionButton;
}

// The canvas with a faint radial wash from the top trailing corner (radius
// 560): #173362 at 2 % in light, white at 4.5 % in dark.
class WindowBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit WindowBackdrop(QWidget *parent = nullptr);
    static void paint(QPainter &painter, const QRectF &rect, const QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class SplashView : public WindowBackdrop {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 480;
    explicit SplashView(QWidget *parent = nullptr);
};

class ProfileLoadingView : public WindowBackdrop {
    Q_OBJECT
public:
    static constexpr qint64 gracePeriodMs = 4000;

    // What the view reads and asks of the account; the app passes the store's.
    struct Account {
        std::function<bool()> hasProfile;
        std::function<bool()> hasRefreshError;
        std::function<bool()> syncing;
        // Refreshes the profile and calls `done` when it ended.
        std::function<void(std::function<void()> done)> refreshProfile;
    };
    struct SignOut {
        std::function<bool()> isAvailable;
        std::function<void()> run;
    };

    ProfileLoadingView(Account account, SignOut signOut, Clock &clock = Clock::system(), QWidget *parent = nullptr);
    ~ProfileLoadingView() override;

    // The account as the store presents it; refreshing reads the profile table again.
    static Account accountOf(MacStore &store);

    bool waitedLongEnough() const { return m_waitedLongEnough; }
    bool retrying() const { return m_retrying; }
    bool failureShown() const;

    // Restarts the grace period (shown first, and whenever the signed-in user changes).
    void restartWaiting();
    // Re-reads the account (profile, refresh error, syncing changed).
    void refresh();
    void tryAgain();
    void signOut();

private:
    void apply(bool animated);

    Account m_account;
    SignOut m_signOut;
    Clock &m_clock;
    bool m_waitedLongEnough = false;
    bool m_retrying = false;
    bool m_shown = false;
    TimerHandle m_wait;
    QWidget *m_failure;
    ds::ActionButton *m_tryAgain;
    ds::AnimatedValue m_opacity{0};
};

} // namespace pacted
