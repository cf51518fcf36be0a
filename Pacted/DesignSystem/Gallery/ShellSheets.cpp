#include "Pacted/DesignSystem/Gallery/Sheet.h"

#include "Pacted/Shell/RootWindow.h"
#include "Pacted/Shell/ShellAppState.h"
#include "Pacted/Shell/SidebarPresentation.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Support/Settings.h"


namespace pacted::gallery {

namespace {

// One signed-in shell at a window size, on the given surface, with a toast.
QWidget *shell(Sheet *sheet, QSize size, MacRoute::Kind route, bool toast)
{
    auto *store = new MacStore(nullptr, MacStore::Reads::service(), Clock::system(), sheet);
    auto *appState = new MacShellHistoryState(sheet);
    appState->setPendingRoute(MacRoute::of(route));
    appState->setToolbarContext(MacSurface::goals, QStringLiteral("3 active"));
    SettingsStore &settings = SettingsStore::suite(QStringLiteral("gallery.shell"));
    settings.set(QString::fromLatin1(RootWindow::captureTipKey), true);
    auto *root = new RootWindow(*store, *appState, settings, Clock::system());
    root->setFixedSize(size);
    root->resize(size);
    if (toast)
        store->showToast(QStringLiteral("Pinned to the sidebar"), MacStore::ToastKind::confirm, 8, {},
                         MacStore::ToastUndo{QStringLiteral("Undo"), [] {}});
    return root;
}

} // namespace

QList<SheetSpec> shellSheets()
{
    return {
        {QStringLiteral("shell"),
         [] {
             auto *sheet = new Sheet(QStringLiteral("Main window shell"));
             sheet->row(QStringLiteral("Split: sidebar in its own column"));
             sheet->add(QStringLiteral("1240 x 820, Goals, a toast with Undo"),
                        shell(sheet, QSize(1240, 820), MacRoute::Kind::goals, true));
             sheet->row(QStringLiteral("Overlay: sidebar floating over the workspace"));
             sheet->add(QStringLiteral("640 x 820, Calendar"), shell(sheet, QSize(640, 820), MacRoute::Kind::calendar, false));
             auto *closed = shell(sheet, QSize(640, 820), MacRoute::Kind::today, false);
             auto &presentation = static_cast<RootWindow *>(closed)->presentation();
             presentation.setReduceMotion(true);
             presentation.updateWindow(640, false, false);
             presentation.collapseOverlay();
             sheet->add(QStringLiteral("640 x 820, Today, sidebar closed"), closed);
             return sheet;
         }},
    };
}

} // namespace pacted::gallery
