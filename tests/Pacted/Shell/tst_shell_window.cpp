#include "Pacted/MacMainWindow.h"
#include "Pacted/Shell/RootWindow.h"
#include "Pacted/Shell/ShellAppState.h"
#include "Pacted/Shell/ShellControls.h"
#include "Pacted/Shell/Sidebar.h"
#include "Pacted/Shell/SidebarPresentation.h"
#include "Pacted/Shell/SurfaceDetail.h"
#include "Pacted/Shell/ToastHost.h"
#include "Pacted/Store/MacStore.h"
#include "Pacted/Ui/Announcer.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>

using namespace pacted;

namespace {

// One signed-in window: the shell in a main window of the given width.
struct Shell
{
    test::UiEnvironment &ui;
    MacStore store{nullptr, MacStore::Reads::service(), ui.clock()};
    MacShellHistoryState appState;
    MacMainWindow window{nullptr};
    RootWindow *root = nullptr;

    Shell(test::UiEnvironment &env, int width = 1240)
        : ui(env)
    {
        // The one-time capture tip has been shown on this installation.
        SettingsStore::standard().set(QString::fromLatin1(RootWindow::captureTipKey), true);
        root = window.showShell(store, appState, SettingsStore::standard(), ui.clock());
        window.resize(width, 820);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        settle();
    }
    MacShellSidebarPresentation &presentation() { return root->presentation(); }
    MacShellSplitView *split() { return root->splitView(); }
    // Moves animation time and the clock together, in display frames.
    void step(int ms)
    {
        for (int done = 0; done < ms; done += 16) {
            const int frame = std::min(16, ms - done);
            ui.clock().advance(frame);
            ui.animations().advance(frame);
        }
        QCoreApplication::processEvents();
    }
    void settle() { step(MacShellWindowObserver::quietMs + 16); }
    template<typename T = QWidget>
    T *find(const QString &id) { return test::findById<T>(&window, id); }
};

} // namespace

class TestShellWindow : public QObject
{
    Q_OBJECT
private slots:
    void everyIdentifierExistsOnceWithItsLabel_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::newRow("shell") << "mac.shell" << "";
        QTest::newRow("toggle") << "mac.shell.sidebar.toggle" << "Hide Sidebar";
        QTest::newRow("back") << "mac.shell.back" << "Back";
        QTest::newRow("forward") << "mac.shell.forward" << "Forward";
        QTest::newRow("home") << "mac.shell.home" << "Back to Pacted";
        QTest::newRow("divider") << "mac.shell.sidebar.divider" << "Sidebar divider";
        QTest::newRow("column") << "mac.shell.sidebar.column" << "";
        QTest::newRow("toolbar") << "mac.shell.toolbar" << "Window toolbar";
        QTest::newRow("capture") << "mac.sidebar.capture" << "New capture";
        QTest::newRow("today") << "mac.sidebar.today" << "Today";
        QTest::newRow("tasks") << "mac.sidebar.tasks" << "Tasks";
        QTest::newRow("calendar") << "mac.sidebar.calendar" << "Calendar";
        QTest::newRow("notes") << "mac.sidebar.notes" << "Notes";
        QTest::newRow("goals") << "mac.sidebar.goals" << "Goals";
        QTest::newRow("habits") << "mac.sidebar.habits" << "Habits";
        QTest::newRow("settings") << "mac.sidebar.settings" << "Open Settings";
        QTest::newRow("report") << "mac.sidebar.reportBug" << "Report a bug";
        QTest::newRow("pinned") << "mac.sidebar.pinned.drop-target" << "";
        QTest::newRow("pinned well") << "mac.sidebar.pinned.drop-well" << "Pinned";
        QTest::newRow("surface") << "mac.surface.today" << "";
    }
    void everyIdentifierExistsOnceWithItsLabel()
    {
        QFETCH(QString, id);
        QFETCH(QString, label);
        test::UiEnvironment ui;
        Shell shell(ui);
        const auto all = shell.window.findChildren<QWidget *>(id);
        QCOMPARE(all.size(), 1);
        if (!label.isEmpty())
            QCOMPARE(all.first()->accessibleName(), label);
        // Body is never listed, even when visible.
        QVERIFY(!shell.find(QStringLiteral("mac.sidebar.body")));
    }

    void sidebarRowsFollowTheVisibleSurfacesAndSetTheRoute()
    {
        test::UiEnvironment ui;
        Shell shell(ui);
        shell.appState.setVisibleSurfaces({MacSurface::today, MacSurface::plan, MacSurface::fuel});
        QStringList ids;
        for (auto *row : shell.split()->sidebar()->surfaceRows())
            ids << row->objectName();
        QCOMPARE(ids, (QStringList{"mac.sidebar.today", "mac.sidebar.calendar"}));
        QTest::mouseClick(shell.find(QStringLiteral("mac.sidebar.calendar")), Qt::LeftButton);
        QCOMPARE(shell.appState.lastRoute()->kind, MacRoute::Kind::calendar);
        QCOMPARE(shell.appState.surface(), MacSurface::plan);
        QVERIFY(shell.find<MacSourceListRow>(QStringLiteral("mac.sidebar.calendar"))->props().isSelected);
        QVERIFY(shell.find(QStringLiteral("mac.surface.calendar")));
        QCOMPARE(shell.split()->detail()->toolbar()->title()->title(), QStringLiteral("Calendar"));

        QTest::mouseClick(shell.find(QStringLiteral("mac.sidebar.reportBug")), Qt::LeftButton);
        QTest::mouseClick(shell.find(QStringLiteral("mac.sidebar.reportBug")), Qt::LeftButton);
        QCOMPARE(shell.appState.pendingBugReportContext(), QStringLiteral("calendar"));
        QTest::mouseClick(shell.find(QStringLiteral("mac.sidebar.capture")), Qt::LeftButton);
        QCOMPARE(shell.appState.captureRequests(), 1);
    }

    void historyButtonsFollowTheHistoryAndTakeNoFocusOnClick()
    {
        test::UiEnvironment ui;
        Shell shell(ui);
        auto *back = shell.find<MacShellHistoryButton>(QStringLiteral("mac.shell.back"));
        auto *forward = shell.find<MacShellHistoryButton>(QStringLiteral("mac.shell.forward"));
        auto *home = shell.find<MacShellHistoryButton>(QStringLiteral("mac.shell.home"));
        QVERIFY(!back->isActionEnabled());
        QCOMPARE(back->toolTip(), QStringLiteral("Back"));
        QVERIFY(!back->accessibilityPress());
        QVERIFY(home->isHidden()); // only on notes

        auto *field = new QLineEdit(shell.split()->detail());
        field->show();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        shell.appState.setPendingRoute(MacRoute::of(MacRoute::Kind::goals));
        QVERIFY(back->isActionEnabled());
        QCOMPARE(back->toolTip(), QStringLiteral("Back · Ctrl+["));
        QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(22, 22));
        QCOMPARE(shell.appState.surface(), MacSurface::today);
        QVERIFY(field->hasFocus()); // the click did not take focus
        QVERIFY(forward->isActionEnabled());

        // Pressing, dragging out and releasing outside does nothing.
        QTest::mousePress(forward, Qt::LeftButton, {}, QPoint(22, 22));
        QVERIFY(forward->isPressed());
        QMouseEvent move(QEvent::MouseMove, QPointF(80, 22), forward->mapToGlobal(QPointF(80, 22)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(forward, &move);
        QVERIFY(!forward->isPressed());
        QTest::mouseRelease(forward, Qt::LeftButton, {}, QPoint(80, 22));
        QCOMPARE(shell.appState.surface(), MacSurface::today);

        // Keyboard focus acts with Return, Space and Enter.
        forward->setFocus(Qt::TabFocusReason);
        QVERIFY(forward->showsFocusRing());
        QTest::keyClick(forward, Qt::Key_Space);
        QCOMPARE(shell.appState.surface(), MacSurface::goals);
        QVERIFY(!forward->isActionEnabled());
        QTest::keyClick(forward, Qt::Key_Return); // disabled: swallowed
        QCOMPARE(shell.appState.surface(), MacSurface::goals);

        shell.appState.setPendingRoute(MacRoute::of(MacRoute::Kind::notes));
        QVERIFY(!home->isHidden());
        QCOMPARE(home->toolTip(), QStringLiteral("Back to Pacted"));
        QTest::mouseClick(home, Qt::LeftButton, {}, QPoint(22, 22));
        QCOMPARE(shell.appState.surface(), MacSurface::today);
    }

    void toggleOpensAndClosesWithItsAnimation()
    {
        test::UiEnvironment ui;
        Shell shell(ui);
        auto &p = shell.presentation();
        auto *toggle = shell.find<MacShellSidebarControl>(QStringLiteral("mac.shell.sidebar.toggle"));
        auto *column = shell.split()->sidebarColumn();
        QCOMPARE(p.presentedWidth(), 220.0);
        QCOMPARE(column->width(), 220);
        QCOMPARE(shell.split()->detail()->x(), 221);

        auto *field = new QLineEdit(shell.split()->detail());
        field->show();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(22, 22));
        QCOMPARE(p.phase(), MacShellSidebarPhase::closing);
        QVERIFY(field->hasFocus()); // a click never takes keyboard focus
        shell.step(80);
        QVERIFY(p.presentedWidth() > 0 && p.presentedWidth() < 220);
        QVERIFY(column->isVisible());
        // Its content keeps its width while the column narrows.
        QCOMPARE(column->content()->width(), 220);
        shell.step(120);
        QCOMPARE(p.phase(), MacShellSidebarPhase::hidden);
        QVERIFY(column->isHidden());
        QCOMPARE(shell.split()->detail()->x(), 0);
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Show Sidebar"));
        QCOMPARE(toggle->property("accessibilityValue").toString(), QStringLiteral("Collapsed"));
        QVERIFY(shell.root->frameClock()->state() == QAbstractAnimation::Stopped);

        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(22, 22));
        QCOMPARE(p.phase(), MacShellSidebarPhase::opening);
        shell.step(240);
        QCOMPARE(p.phase(), MacShellSidebarPhase::pinned);
        QCOMPARE(column->width(), 220);
    }

    void notesKeepTheirOwnSidebarState()
    {
        test::UiEnvironment ui;
        SettingsStore::standard().set(MacShellSidebarPresentation::widthKey(MacShellSidebarContentMode::notes), 300.0);
        Shell shell(ui);
        auto &p = shell.presentation();
        QCOMPARE(p.contentMode(), MacShellSidebarContentMode::global);
        shell.appState.setPendingRoute(MacRoute::of(MacRoute::Kind::notes));
        QCOMPARE(p.contentMode(), MacShellSidebarContentMode::notes);
        QCOMPARE(p.presentedWidth(), 300.0);
        QCOMPARE(shell.split()->sidebarColumn()->width(), 300);
        shell.appState.navigateBack();
        QCOMPARE(p.contentMode(), MacShellSidebarContentMode::global);
        QCOMPARE(p.presentedWidth(), 220.0);
    }

    void closingHandsFocusToTheToggle()
    {
        test::UiEnvironment ui;
        Shell shell(ui);
        auto *row = shell.find(QStringLiteral("mac.sidebar.goals"));
        row->setFocus();
        QTRY_VERIFY(row->hasFocus());
        shell.presentation().requestClose();
        shell.step(200);
        QVERIFY(shell.find(QStringLiteral("mac.shell.sidebar.toggle"))->hasFocus());
    }

    void ctrlBTogglesButARichTextEditorKeepsIt()
    {
        test::UiEnvironment ui;
        Shell shell(ui);
        auto &p = shell.presentation();
        auto *rich = new QTextEdit(shell.split()->detail());
        auto *plain = new QLineEdit(shell.split()->detail());
        rich->show();
        plain->show();

        rich->setFocus();
        QTRY_VERIFY(rich->hasFocus());
        QTest::keyClick(rich, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(p.isCommittedOpen());

        plain->setFocus();
        QTRY_VERIFY(plain->hasFocus());
        QTest::keyClick(plain, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(p.isCommittedOpen());
        QCOMPARE(plain->text(), QString());

        auto *row = shell.find(QStringLiteral("mac.sidebar.goals"));
        row->setFocus();
        QTRY_VERIFY(row->hasFocus());
        QTest::keyClick(row, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(p.isCommittedOpen());
        QTest::keyClick(row, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(!p.isCommittedOpen());
        QCOMPARE(SettingsStore::standard().boolValue(QStringLiteral("pacted.mac.shell.sidebar.global.open")), false);
    }

    void ctrlBracketsGoBackAndForward()
    {
        test::UiEnvironment ui;
        Shell shell(ui);
        shell.appState.setPendingRoute(MacRoute::of(MacRoute::Kind::habits));
        auto *row = shell.find(QStringLiteral("mac.sidebar.goals"));
        row->setFocus();
        QTRY_VERIFY(row->hasFocus());
        QTest::keyClick(row, Qt::Key_BracketLeft, Qt::ControlModifier);
        QCOMPARE(shell.appState.surface(), MacSurface::today);
        QTest::keyClick(row, Qt::Key_BracketRight, Qt::ControlModifier);
        QCOMPARE(shell.appState.surface(), MacSurface::habits);
    }

    void narrowWindowFloatsTheSidebarAndAClickOutsideClosesIt()
    {
        test::UiEnvironment ui;
        Shell shell(ui, 600);
        auto &p = shell.presentation();
        QCOMPARE(p.mode(), MacShellSidebarPresentationMode::overlay);
        QCOMPARE(p.phase(), MacShellSidebarPhase::pinned);
        auto *column = shell.split()->sidebarColumn();
        QCOMPARE(column->y(), 94); // under the header band
        QCOMPARE(shell.split()->detail()->x(), 0);
        QCOMPARE(shell.split()->detail()->width(), 600);
        auto *catcher = shell.split()->outsideClickCatcher();
        QVERIFY(catcher->isVisible());
        QTest::mouseClick(catcher, Qt::LeftButton, {}, QPoint(500, 400));
        shell.step(200);
        QCOMPARE(p.phase(), MacShellSidebarPhase::hidden);
        QVERIFY(p.preferredOpen());
        QVERIFY(!catcher->isVisible());

        // Choosing a destination in a floating sidebar closes it.
        p.requestOpen(MacShellSidebarOpenReason::control);
        shell.step(240);
        QTest::mouseClick(shell.find(QStringLiteral("mac.sidebar.goals")), Qt::LeftButton);
        shell.step(200);
        QCOMPARE(p.phase(), MacShellSidebarPhase::hidden);
        QCOMPARE(shell.appState.surface(), MacSurface::goals);
    }

    void aBurstOfResizesIsOneLiveResize()
    {
        test::UiEnvironment ui;
        Shell shell(ui);
        auto &p = shell.presentation();
        for (int w : {1100, 900, 700, 640, 600}) {
            shell.window.resize(w, 820);
            QCoreApplication::processEvents();
            shell.ui.clock().advance(50);
        }
        QVERIFY(p.isLiveResizing());
        QCOMPARE(p.mode(), MacShellSidebarPresentationMode::split); // decided when the resize ends
        shell.ui.clock().advance(MacShellWindowObserver::quietMs);
        QVERIFY(!p.isLiveResizing());
        QCOMPARE(p.mode(), MacShellSidebarPresentationMode::overlay);
    }

    void dividerDragResizesAndStores()
    {
        test::UiEnvironment ui;
        Shell shell(ui);
        auto *handle = shell.find<MacShellSidebarDividerHandle>(QStringLiteral("mac.shell.sidebar.divider"));
        QVERIFY(handle->isVisible());
        QCOMPARE(handle->width(), 7);
        QCOMPARE(handle->accessibilityValue(), 220);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 300));
        QMouseEvent move(QEvent::MouseMove, QPointF(33, 300), handle->mapTo(handle->window(), QPointF(33, 300)),
                         handle->mapToGlobal(QPointF(33, 300)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QCOMPARE(shell.presentation().presentedWidth(), 250.0);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(33, 300));
        QCOMPARE(SettingsStore::standard().doubleValue(QStringLiteral("pacted.mac.shell.sidebar.global.width")), 250.0);
        QCOMPARE(shell.split()->sidebarColumn()->width(), 250);
    }

    void toastHostShowsOneToastAndTimesIt()
    {
        test::UiEnvironment ui;
        Shell shell(ui);
        auto *host = shell.root->toastHost();
        host->screenReaderRunning = [] { return false; };
        QList<MacStore::ToastDismissal> reasons;
        int undos = 0;
        shell.store.showToast(QStringLiteral("Saved"), MacStore::ToastKind::confirm, std::nullopt,
                              [&](MacStore::ToastDismissal r) { reasons << r; });
        QVERIFY(host->card());
        QVERIFY(host->card()->testAttribute(Qt::WA_TransparentForMouseEvents)); // no undo: clicks pass
        shell.store.showToast(QStringLiteral("Pinned to the sidebar"), MacStore::ToastKind::confirm, 8,
                              [&](MacStore::ToastDismissal r) { reasons << r; },
                              MacStore::ToastUndo{QStringLiteral("Undo"), [&] { ++undos; }});
        QCOMPARE(reasons, QList<MacStore::ToastDismissal>{MacStore::ToastDismissal::replaced});
        QCOMPARE(shell.window.findChildren<QWidget *>(QStringLiteral("shell.toast.undo")).size(), 1);
        auto *undo = shell.find(QStringLiteral("shell.toast.undo"));
        QCOMPARE(undo->accessibleName(), QStringLiteral("Undo · Pinned to the sidebar"));

        // Held: it stays past its window, then gets a full window after release.
        QTest::mousePress(host->card(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(host->isHeld());
        shell.ui.clock().advance(20'000);
        QVERIFY(shell.store.toast());
        QTest::mouseRelease(host->card(), Qt::LeftButton, {}, QPoint(10, 10));
        shell.ui.clock().advance(7'900);
        QVERIFY(shell.store.toast());

        QTest::mouseClick(undo, Qt::LeftButton);
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(undos, 1);
        QCOMPARE(reasons.last(), MacStore::ToastDismissal::undone);
        QCOMPARE(reasons.size(), 2);
        QVERIFY(!shell.store.toast());
    }

    void toastExpiresAfterItsWindowOrTwelveSecondsForAScreenReader_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::addColumn<double>("window");
        QTest::addColumn<int>("staysMs");
        QTest::newRow("plain 4 s") << false << 4.0 << 4000;
        QTest::newRow("reader 4 s -> 12 s") << true << 4.0 << 12000;
        QTest::newRow("reader 20 s") << true << 20.0 << 20000;
    }
    void toastExpiresAfterItsWindowOrTwelveSecondsForAScreenReader()
    {
        QFETCH(bool, reader);
        QFETCH(double, window);
        QFETCH(int, staysMs);
        test::UiEnvironment ui;
        Shell shell(ui);
        shell.root->toastHost()->screenReaderRunning = [reader] { return reader; };
        std::optional<MacStore::ToastDismissal> reason;
        shell.store.showToast(QStringLiteral("Done"), MacStore::ToastKind::confirm, window,
                              [&](MacStore::ToastDismissal r) { reason = r; });
        shell.ui.clock().advance(staysMs - 10);
        QVERIFY(shell.store.toast());
        shell.ui.clock().advance(10);
        QVERIFY(!shell.store.toast());
        QCOMPARE(reason, MacStore::ToastDismissal::expired);
        QCOMPARE(shell.root->toastHost()->announcer()->lastAnnouncement(), reader ? QStringLiteral("Done") : QString());
    }

    void hiddenHostHoldsTheToast()
    {
        test::UiEnvironment ui;
        Shell shell(ui);
        auto *host = shell.root->toastHost();
        host->screenReaderRunning = [] { return false; };
        shell.store.showToast(QStringLiteral("Done"));
        host->setToastsVisible(false);
        QVERIFY(!host->card());
        shell.ui.clock().advance(30'000);
        QVERIFY(shell.store.toast());
        host->setToastsVisible(true);
        shell.ui.clock().advance(4'000);
        QVERIFY(!shell.store.toast());
    }

    void captureTipShowsOnceAfterTheFirstWindow()
    {
        test::UiEnvironment ui;
        MacStore store(nullptr, MacStore::Reads::service(), ui.clock());
        MacShellHistoryState appState;
        SettingsStore &settings = SettingsStore::standard();
        {
            MacMainWindow window(nullptr);
            window.showShell(store, appState, settings, ui.clock());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(settings.boolValue(QString::fromLatin1(RootWindow::captureTipKey)), true);
            ui.clock().advance(1100);
            QVERIFY(!store.toast());
            ui.clock().advance(100);
            QCOMPARE(store.toast(), QStringLiteral("Tip · set your global Quick Capture shortcut in Settings."));
            QCOMPARE(store.latestToastWindowSeconds(), 4.0);
        }
        store.setToast(std::nullopt);
        MacMainWindow second(nullptr);
        auto *root = second.showShell(store, appState, settings, ui.clock());
        root->captureShortcutText = [] { return std::optional<QString>(QStringLiteral("Alt+Space")); };
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        ui.clock().advance(5000);
        QVERIFY(!store.toast());
    }

    void mainWindowRestoresItsFrame()
    {
        test::UiEnvironment ui;
        const QList<QRect> screens{QRect(0, 0, 1920, 1080)};
        QCOMPARE(MacMainWindow::usableFrame(QRect(100, 100, 1000, 700), screens), QRect(100, 100, 1000, 700));
        QVERIFY(!MacMainWindow::usableFrame(QRect(5000, 100, 1000, 700), screens));
        QVERIFY(!MacMainWindow::usableFrame(QRect(100, 100, 200, 100), screens));
        SettingsStore &settings = SettingsStore::standard();
        {
            MacMainWindow window(&settings);
            QCOMPARE(window.size(), QSize(1240, 820));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(1000, 700);
            window.close();
        }
        MacMainWindow again(&settings);
        QCOMPARE(again.size(), QSize(1000, 700));
    }

    void screenshots()
    {
        test::UiEnvironment ui;
        {
            Shell shell(ui);
            shell.store.showToast(QStringLiteral("Pinned to the sidebar"), MacStore::ToastKind::confirm, 8, {},
                                  MacStore::ToastUndo{QStringLiteral("Undo"), [] {}});
            shell.appState.setPendingRoute(MacRoute::of(MacRoute::Kind::goals));
            shell.step(400);
            QVERIFY(!test::snap(&shell.window, QStringLiteral("shell-split")).isEmpty());
        }
        {
            Shell shell(ui, 640);
            shell.step(400);
            QVERIFY(!test::snap(&shell.window, QStringLiteral("shell-overlay")).isEmpty());
        }
    }
};

QTEST_MAIN(TestShellWindow)
#include "tst_shell_window.moc"
