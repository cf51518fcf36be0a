#include "Pacted/AppState/MacAppState.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/Shell/DisabledModules.h"
#include "Pacted/Shell/ShellAppState.h"
#include "Pacted/Shell/ShellControls.h"
#include "Pacted/Shell/ShellKeys.h"
#include "Pacted/Shell/Sidebar.h"
#include "Pacted/Shell/SidebarContainer.h"
#include "Pacted/Shell/SidebarPresentation.h"
#include "Pacted/Shell/SurfaceDetail.h"
#include "Pacted/Shell/ToastHost.h"
#include "Pacted/Shell/WindowObservers.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/ui/UiEnvironment.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

using namespace pacted;

class TestShellParts : public QObject
{
    Q_OBJECT
private slots:
    void composedValue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("disclosure"); // -1 none, 0 collapsed, 1 expanded
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << QString() << 0 << -1 << QString() << QString();
        QTest::newRow("disclosure only") << QString() << 0 << 1 << QString() << "Expanded";
        QTest::newRow("every part") << "Folder" << 2 << 0 << "3 notes" << "Folder, level 2, Collapsed, 3 notes";
    }
    void composedValue()
    {
        QFETCH(QString, kind);
        QFETCH(int, level);
        QFETCH(int, disclosure);
        QFETCH(QString, count);
        QFETCH(QString, expected);
        const auto v = composedAccessibilityValue(kind.isEmpty() ? std::nullopt : std::optional(kind),
                                                  level ? std::optional(level) : std::nullopt,
                                                  disclosure < 0 ? std::nullopt : std::optional(disclosure == 1),
                                                  count.isEmpty() ? std::nullopt : std::optional(count));
        QCOMPARE(v.value_or(QString()), expected);
        QCOMPARE(v.has_value(), !expected.isEmpty());
    }

    void pinnedSectionAndNotesGate()
    {
        QCOMPARE(pinnedSectionPresence(0, 0, false), MacPinnedSectionPresence::absent);
        QCOMPARE(pinnedSectionPresence(0, 0, true), MacPinnedSectionPresence::emptyWell);
        QCOMPARE(pinnedSectionPresence(0, 1, false), MacPinnedSectionPresence::rows);
        QVERIFY(isNotesModuleOn(std::nullopt));
        AppConfiguration configured;
        QVERIFY(isNotesModuleOn(configured)); // a missing entry counts as on
        configured.modules[QStringLiteral("notes")] = false;
        QVERIFY(!isNotesModuleOn(configured));
    }

    void surfacesRoutesAndIdentifiers()
    {
        QCOMPARE(surfaceForRoute(MacRoute::of(MacRoute::Kind::calendar)), MacSurface::plan);
        QCOMPARE(surfaceForRoute(MacRoute::withID(MacRoute::Kind::task, QUuid::createUuid())), MacSurface::focus);
        QVERIFY(!surfaceForRoute(MacRoute::of(MacRoute::Kind::capture)));
        QCOMPARE(surfaceAccessibilityID(MacSurface::plan), QStringLiteral("mac.surface.calendar"));
        QCOMPARE(surfaceAccessibilityID(MacSurface::fuel), QStringLiteral("mac.surface.body"));
        QCOMPARE(surfaceTitle(MacSurface::focus), QStringLiteral("Tasks"));
        QCOMPARE(bugReportContext(MacSurface::plan), QStringLiteral("calendar"));
        QCOMPARE(Sidebar::listedSurfaces(MacSurfaces::all()),
                 (QList<MacSurface>{MacSurface::today, MacSurface::focus, MacSurface::plan, MacSurface::notes,
                                    MacSurface::goals, MacSurface::habits}));
        QCOMPARE(MacNavigableShellToolbarBar::contextFor(MacSurface::focus, QStringLiteral("x")), std::nullopt);
        QCOMPARE(MacNavigableShellToolbarBar::contextFor(MacSurface::goals, QStringLiteral("x")), QStringLiteral("x"));
    }

    void disabledModules()
    {
        QCOMPARE(MacDisabledModules::explainerAccessibilityID(MacDisabledModule::body),
                 QStringLiteral("mac.body-disabled-explainer"));
        QCOMPARE(MacDisabledModules::symbol(MacDisabledModule::habits),
                 QStringLiteral("checkmark.circle.trianglebadge.exclamationmark"));
        QCOMPARE(MacDisabledModules::fromRaw(QStringLiteral("notes")), MacDisabledModule::notes);
        QVERIFY(!MacDisabledModules::fromRaw(QStringLiteral("windDown")));
        QCOMPARE(MacDisabledModules::gate(MacDisabledModule::body), ModuleGate::body);
        test::UiEnvironment ui;
        int turnedOn = 0, dismissed = 0;
        MacModuleOffExplainer sheet(MacDisabledModule::notes, [&] { ++turnedOn; }, [&] { ++dismissed; });
        sheet.show();
        QCOMPARE(sheet.objectName(), QStringLiteral("mac.notes-disabled-explainer"));
        QTest::mouseClick(sheet.findChild<QWidget *>(QStringLiteral("mac.notes-disabled-explainer.notNow")), Qt::LeftButton);
        QCOMPARE(dismissed, 1);
        QCOMPARE(turnedOn, 0);
        QVERIFY(!test::snap(&sheet, QStringLiteral("module-off-explainer")).isEmpty());
    }

    void sidebarModulesFollowTheProfile()
    {
        QVERIFY(!accountSidebarModules(std::nullopt, {}));
        Profile profile;
        QCOMPARE(*accountSidebarModules(profile, {}), QSet<OptionalSidebarModule>{OptionalSidebarModule::habits});
        profile.cadencePrefs = JSONObject{{QStringLiteral("sidebar_modules"),
                                           JSONObject{{QStringLiteral("habits"), false}, {QStringLiteral("body"), true}}}};
        QCOMPARE(*accountSidebarModules(profile, {}), QSet<OptionalSidebarModule>{OptionalSidebarModule::body});

        test::UiEnvironment ui;
        SettingsStore &d = SettingsStore::standard();
        MacAppState appState(MacSidebarVisibilityPreference{&d, MacSidebarVisibilityPreference::standardMarkerKeys()}, &d,
                             ui.clock());
        MacStore store(nullptr, MacStore::Reads::service(), ui.clock());
        MacSidebarModuleVisibilityDriver driver(store, appState);
        QVERIFY(!appState.accountSidebarModules());
        store.setProfile(profile);
        QCOMPARE(appState.accountSidebarModules(), QSet<OptionalSidebarModule>{OptionalSidebarModule::body});
    }

    void tabItemsAreRemovedAtAnyDepth()
    {
        test::UiEnvironment ui;
        QMenu window;
        auto *merge = window.addAction(QStringLiteral("Merge All Windows"));
        merge->setObjectName(QStringLiteral("mergeAllWindows:"));
        window.addAction(QStringLiteral("Minimize"));
        QMenu *sub = window.addMenu(QStringLiteral("Tabs"));
        sub->addAction(QStringLiteral("Next"))->setObjectName(QStringLiteral("selectNextTab:"));
        sub->addAction(QStringLiteral("Other"));
        QCOMPARE(MacWindowTabbingPolicy::removeTabItems(&window), 2);
        QCOMPARE(window.actions().size(), 2);
        QCOMPARE(sub->actions().size(), 1);
    }

    void responderKinds()
    {
        test::UiEnvironment ui;
        QWidget window;
        auto *rich = new QTextEdit(&window);
        auto *readOnly = new QTextEdit(&window);
        readOnly->setReadOnly(true);
        auto *field = new QLineEdit(&window);
        auto *label = new QLabel(&window);
        QCOMPARE(focusedResponderKind(rich), MacShellFocusedResponder::richTextEditor);
        QCOMPARE(focusedResponderKind(rich->viewport()), MacShellFocusedResponder::richTextEditor);
        QCOMPARE(focusedResponderKind(readOnly), MacShellFocusedResponder::plainTextField);
        QCOMPARE(focusedResponderKind(field), MacShellFocusedResponder::plainTextField);
        QCOMPARE(focusedResponderKind(label), MacShellFocusedResponder::none);
        QCOMPARE(focusedResponderKind(nullptr), MacShellFocusedResponder::none);
        QVERIFY(isSidebarShortcut(QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier)));
        QVERIFY(!isSidebarShortcut(QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier)));
        QVERIFY(!isSidebarShortcut(QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier)));
    }

    void toastWaits()
    {
        QCOMPARE(toastExpiryWait(4, false), 4.0);
        QCOMPARE(toastExpiryWait(4, true), 12.0);
        QCOMPARE(toastExpiryWait(20, true), 20.0);
        QCOMPARE(toastExpiryWait(-1, false), 0.0);
    }

    void dividerHandle_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("allocation");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("value");
        QTest::newRow("0.5 inactive") << 0 << 0.5 << false << 1;
        QTest::newRow("0.6 active") << 0 << 0.6 << true << 1;
        QTest::newRow("247.5 -> 248") << 0 << 247.5 << true << 248;
        QTest::newRow("247.4 -> 247") << 0 << 247.4 << true << 247;
        QTest::newRow("overlay inactive") << 1 << 240.0 << false << 0;
    }
    void dividerHandle()
    {
        QFETCH(int, mode);
        QFETCH(double, allocation);
        QFETCH(bool, active);
        QFETCH(int, value);
        test::UiEnvironment ui;
        MacShellSidebarPresentation presentation(SettingsStore::standard());
        QWidget parent;
        auto *handle = new MacShellSidebarDividerHandle(&presentation, &parent);
        parent.show();
        MacShellSidebarEffectiveGeometry g;
        g.mode = MacShellSidebarPresentationMode(mode);
        g.splitAllocation = allocation;
        handle->apply(g);
        QCOMPARE(handle->isActive(), active);
        QCOMPARE(handle->isVisible(), active);
        QCOMPARE(handle->accessibilityValue(), value);
        // A drag without an accepted press does nothing.
        QMouseEvent move(QEvent::MouseMove, QPointF(30, 5), QPointF(30, 5), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QVERIFY(!presentation.isDividerDragging());
        QCOMPARE(presentation.presentedWidth(), 220.0);
    }

    void containerKeepsItsContentWidthAndHandsFocusOff()
    {
        test::UiEnvironment ui;
        QWidget window;
        MacShellSidebarFocusHandoff handoff;
        auto *toggle = new QWidget(&window);
        toggle->setFocusPolicy(Qt::TabFocus);
        handoff.control = toggle;
        auto *content = new QWidget;
        auto *field = new QLineEdit(content);
        auto *container = new MacShellSidebarContainer(content, &handoff, &window);
        container->setGeometry(0, 0, 100, 300);
        auto *outside = new QLineEdit(&window);
        outside->move(300, 0);
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();

        QCOMPARE(content->width(), 220);
        const int layouts = container->contentLayouts();
        container->apply({true, 220.0005, false});
        QCOMPARE(container->contentLayouts(), layouts);
        container->apply({true, 220.002, false});
        QCOMPARE(container->contentLayouts(), layouts + 1);
        container->apply({true, -10, false});
        QCOMPARE(content->width(), 0);
        container->apply({true, 220, false});

        QList<bool> focus;
        container->focusChanged = [&](bool inside) { focus << inside; };
        outside->setFocus();
        QTRY_VERIFY(outside->hasFocus());
        container->apply({false, 220, false}); // focus is in the workspace: it stays
        QVERIFY(outside->hasFocus());
        container->apply({true, 220, false});
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(focus, QList<bool>{true});
        container->apply({false, 220, true});
        QVERIFY(toggle->hasFocus());
        QCOMPARE(focus, (QList<bool>{true, false}));
        QVERIFY(container->isHidden());

        // Escape with a cancel that answers false goes on to the parent.
        bool cancelled = false;
        container->cancel = [&] {
            cancelled = true;
            return false;
        };
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(container, &escape);
        QVERIFY(cancelled);
        QVERIFY(!escape.isAccepted());
    }

    void headerLaneRuleFollowsTheScrolledSurface()
    {
        test::UiEnvironment ui;
        MacShellHistoryState appState;
        appState.setPendingRoute(MacRoute::of(MacRoute::Kind::goals));
        SurfaceDetail detail(appState, nullptr);
        QPointer<QScrollArea> area;
        detail.setSurfaceFactory([&](MacSurface) {
            area = new QScrollArea;
            auto *tall = new QWidget;
            tall->setMinimumSize(200, 3000);
            area->setWidget(tall);
            return area.data();
        });
        detail.resize(600, 700);
        detail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&detail));
        QCOMPARE(detail.objectName(), QStringLiteral("mac.surface.goals"));
        QVERIFY(!detail.lane()->isScrolled());
        area->verticalScrollBar()->setValue(1);
        QVERIFY(detail.lane()->isScrolled());
        area->verticalScrollBar()->setValue(0);
        QVERIFY(!detail.lane()->isScrolled());
        // Today has no header lane.
        appState.navigateHome();
        QVERIFY(detail.lane()->isHidden());
        QCOMPARE(detail.objectName(), QStringLiteral("mac.surface.today"));
    }

    void bridgeFollowsTheAppState()
    {
        test::UiEnvironment ui;
        SettingsStore &d = SettingsStore::standard();
        MacAppState appState(MacSidebarVisibilityPreference{&d, MacSidebarVisibilityPreference::standardMarkerKeys()}, &d,
                             ui.clock());
        MacShellAppStateBridge bridge(appState);
        int changes = 0;
        connect(&bridge, &MacShellAppState::changed, &bridge, [&] { ++changes; });
        bridge.setPendingRoute(MacRoute::of(MacRoute::Kind::goals));
        QCOMPARE(appState.pendingRoute(), MacRoute::of(MacRoute::Kind::goals));
        QVERIFY(changes > 0);
        appState.showSurface(MacSurface::plan);
        QCOMPARE(bridge.surface(), MacSurface::plan);
        bridge.requestSidebarBugReport();
        QCOMPARE(appState.pendingBugReport()->contextSurface, QStringLiteral("calendar"));
        appState.setToolbarContext({{MacSurface::goals, QStringLiteral("3 active")}});
        QCOMPARE(bridge.toolbarContext(MacSurface::goals), QStringLiteral("3 active"));
        QVERIFY(!bridge.toolbarContext(MacSurface::plan));
        QCOMPARE(bridge.canNavigateBack(), appState.canGoBack());
    }

    void syncStatusSitsInTheLaneOnlyWhereTheSidebarDoesNotShowIt()
    {
        test::UiEnvironment ui;
        double t = 0;
        MacShellSidebarPresentation p(SettingsStore::standard(), [&t] { return t; });
        QVERIFY(!laneShowsSyncStatus(MacSurface::goals, nullptr));
        QVERIFY(!laneShowsSyncStatus(MacSurface::goals, &p)); // split and open
        QVERIFY(!laneShowsSyncStatus(MacSurface::today, &p));
        p.setReduceMotion(true);
        p.requestClose();
        QVERIFY(laneShowsSyncStatus(MacSurface::goals, &p));
        QVERIFY(!laneShowsSyncStatus(MacSurface::notes, &p));
        p.requestOpen(MacShellSidebarOpenReason::control);
        p.updateWindow(600, false, false);
        QVERIFY(laneShowsSyncStatus(MacSurface::plan, &p)); // floating
    }

    void historyButtonPressRidesTheSpring()
    {
        test::UiEnvironment ui;
        MacShellHistoryButton back(MacShellHistoryDirection::back);
        back.setEnabledState(true);
        back.show();
        QTest::mousePress(&back, Qt::LeftButton, {}, QPoint(22, 22));
        QCOMPARE(back.faceScale(), 1.0);
        ui.animations().advanceInFrames(40);
        QVERIFY(back.faceScale() < 1.0 && back.faceScale() > 0.97);
        ui.animations().advanceInFrames(600);
        QVERIFY(qAbs(back.faceScale() - 0.97) < 0.002);
        QTest::mouseRelease(&back, Qt::LeftButton, {}, QPoint(22, 22));
        ui.animations().advanceInFrames(600);
        QVERIFY(qAbs(back.faceScale() - 1.0) < 0.002);

        ui.setReduceMotion(true);
        QTest::mousePress(&back, Qt::LeftButton, {}, QPoint(22, 22));
        QCOMPARE(back.faceScale(), 1.0); // dims only
        QVERIFY(back.isPressed());
        QTest::mouseRelease(&back, Qt::LeftButton, {}, QPoint(22, 22));
    }

    void disclosureTogglesWithoutActivatingTheRow()
    {
        test::UiEnvironment ui;
        MacSourceListRow::Props props;
        props.label = QStringLiteral("Work");
        props.systemImage = ds::sym("folder");
        props.accessibilityID = QStringLiteral("mac.notes.sidebar.folder.work");
        props.indent = 16;
        MacSourceListRow row(props);
        row.resize(220, 44);
        row.show();
        int toggles = 0, activations = 0;
        bool expanded = false;
        connect(&row, &MacSourceListRow::activated, &row, [&] { ++activations; });
        const auto apply = [&] {
            row.setDisclosure(MacSourceListRow::Disclosure{expanded, QStringLiteral("Work"), [&] {
                                                               ++toggles;
                                                               expanded = !expanded;
                                                           }});
        };
        apply();
        auto *chevron = row.disclosureButton();
        QCOMPARE(chevron->objectName(), QStringLiteral("mac.notes.sidebar.folder.work.disclosure"));
        QCOMPARE(chevron->accessibleName(), QStringLiteral("Expand Work"));
        QCOMPARE(chevron->x(), 0); // at the leading edge whatever the indent
        QCOMPARE(row.property("accessibilityValue").toString(), QStringLiteral("Collapsed"));
        QTest::mouseClick(chevron, Qt::LeftButton);
        QCOMPARE(toggles, 1);
        QCOMPARE(activations, 0);
        apply();
        QCOMPARE(chevron->accessibleName(), QStringLiteral("Collapse Work"));

        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(&row, &right);
        QVERIFY(!right.isAccepted()); // expanded: Right goes on to the list
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QCoreApplication::sendEvent(&row, &left);
        QVERIFY(left.isAccepted());
        QCOMPARE(toggles, 2);
        QTest::keyClick(&row, Qt::Key_Return);
        QCOMPARE(activations, 1);
    }

    void captureButtonOpacity()
    {
        test::UiEnvironment ui;
        SidebarCaptureButton button;
        QCOMPARE(button.drawnOpacity(), 1.0);
        button.setEnabled(false);
        QCOMPARE(button.drawnOpacity(), 0.4);
        QCOMPARE(button.toolTip(),
                 QStringLiteral("Capture a task, note, or any thought and see it get filed automatically."));
    }

    void selectedRowUsesPaperShadeInLightAndInkInDark()
    {
        test::UiEnvironment ui;
        MacSourceListRow::Props props;
        props.label = QStringLiteral("Goals");
        props.systemImage = ds::sym("target");
        props.accessibilityID = QStringLiteral("mac.sidebar.goals");
        props.isSelected = true;
        MacSourceListRow row(props);
        row.resize(200, 44);
        const QImage light = test::render(&row, ds::Appearance::Light);
        QVERIFY(test::colorDistance(light.pixelColor(190, 22), ds::color(ds::Token::paperShade, ds::Appearance::Light)) <= 2);
        const QImage dark = test::render(&row, ds::Appearance::Dark);
        // Over whatever the row stands on (its corner lies outside the rounded fill).
        const QColor expected = test::over(ds::color(ds::Token::ink, ds::Appearance::Dark, 0.1), dark.pixelColor(0, 0));
        QVERIFY(test::colorDistance(dark.pixelColor(190, 22), expected) <= 3);
    }
};

QTEST_MAIN(TestShellParts)
#include "tst_shell_parts.moc"
