// The start-up screens: the splash, the profile-loading hold (waiting, and
// after the grace period with its failure), and the tray's panel.
#include "Pacted/DesignSystem/Gallery/Sheet.h"

#include "Pacted/App/MenuBarExtra.h"
#include "Pacted/App/StartupViews.h"

namespace pacted::gallery {

namespace {

ProfileLoadingView *profileLoading(ManualClock &clock, bool failed)
{
    ProfileLoadingView::Account account;
    account.hasProfile = [] { return false; };
    account.hasRefreshError = [failed] { return failed; };
    account.syncing = [] { return false; };
    auto *view = new ProfileLoadingView(account, {}, clock);
    view->setFixedSize(720, 480);
    return view;
}

} // namespace

QList<SheetSpec> appSheets()
{
    return {
        {QStringLiteral("app-startup"),
         [] {
             auto *sheet = new Sheet(QStringLiteral("Start-up"));
             static ManualClock clock;
             sheet->row(QStringLiteral("Splash"));
             auto *splash = new SplashView;
             splash->setFixedSize(SplashView::minimumWidth, SplashView::minimumHeight);
             sheet->add(QStringLiteral("loading the session"), splash);
             sheet->row(QStringLiteral("Profile loading"));
             sheet->add(QStringLiteral("within the grace period"), profileLoading(clock, false));
             sheet->add(QStringLiteral("the account did not load"), profileLoading(clock, true));
             sheet->row(QStringLiteral("Tray panel"));
             auto *panel = new MenuBarPanel({});
             panel->setWindowFlags(Qt::Widget);
             sheet->add(QStringLiteral("popup"), panel);
             return sheet;
         }},
    };
}

} // namespace pacted::gallery
