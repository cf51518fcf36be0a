#include "Pacted/Shell/ShellGeometry.h"
#include "Pacted/Shell/SidebarPresentation.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/TempHome.h"

#include <QtTest/QTest>

using namespace pacted;

Q_DECLARE_METATYPE(pacted::MacShellSidebarEffectiveGeometry)

using Mode = MacShellSidebarPresentationMode;
using Phase = MacShellSidebarPhase;

namespace {

struct Fixture
{
    test::TempHome home;
    double t = 100;
    SettingsStore &defaults = SettingsStore::standard();
    std::unique_ptr<MacShellSidebarPresentation> p;
    MacShellSidebarPresentation &make()
    {
        p = std::make_unique<MacShellSidebarPresentation>(defaults, [this] { return t; });
        return *p;
    }
};

// Runs the animation to its end in 1/60 s frames.
void settle(Fixture &f)
{
    for (int i = 0; i < 600 && f.p->isAnimating(); ++i) {
        f.t += 1.0 / 60;
        f.p->advanceAnimation(f.t);
    }
}

} // namespace

class TestShellSidebarModel : public QObject
{
    Q_OBJECT
private slots:
    void columnWidthRules()
    {
        QCOMPARE(MacShellColumnWidths::workspaceMinimum(true, 1240), 450.0);
        QCOMPARE(MacShellColumnWidths::sidebarMaximum(true, 1240), 320.0);
        QCOMPARE(MacShellColumnWidths::sidebarMaximum(false, 10), 320.0);
        QCOMPARE(MacShellColumnWidths::inspectorTarget(1240), 460.0);
        QCOMPARE(MacShellColumnWidths::inspectorTarget(5), 0.0);
        QCOMPARE(MacShellColumnWidths::inspectorTarget(qQNaN()), 0.0);
        QVERIFY(MacShellColumnWidths::workspaceMinimum(false, 1e9) <= 460 - 9);
        QCOMPARE(maximumOpenWidth(true, 900), 220.0);
        QCOMPARE(maximumOpenWidth(true, -1), 220.0);
    }

    // Split below / overlay above the thresholds, with and without the inspector.
    void modeThresholds_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("inspecting");
        QTest::addColumn<int>("expected");
        const int S = int(Mode::split), O = int(Mode::overlay);
        QTest::newRow("split stays at 664") << S << 664.0 << false << S;
        QTest::newRow("split turns below 664") << S << 663.9 << false << O;
        QTest::newRow("overlay stays at 680") << O << 680.0 << false << O;
        QTest::newRow("overlay stays just under 688") << O << 687.9 << false << O;
        QTest::newRow("overlay turns at 688") << O << 688.0 << false << S;
        QTest::newRow("inspector: split stays at 965") << S << 965.0 << true << S;
        QTest::newRow("inspector: split turns below 965") << S << 964.0 << true << O;
        QTest::newRow("inspector: overlay stays at 988") << O << 988.0 << true << O;
        QTest::newRow("inspector: overlay turns at 989") << O << 989.0 << true << S;
        QTest::newRow("not a number counts as 0") << S << qQNaN() << false << O;
    }
    void modeThresholds()
    {
        QFETCH(int, from);
        QFETCH(double, width);
        QFETCH(bool, inspecting);
        QFETCH(int, expected);
        QCOMPARE(int(nextPresentationMode(Mode(from), width, inspecting, 1)), expected);
    }

    void geometryTable_data()
    {
        QTest::addColumn<double>("presented");
        QTest::addColumn<double>("preferred");
        QTest::addColumn<bool>("previewing");
        QTest::addColumn<double>("previewTarget");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("hold");
        QTest::addColumn<bool>("inspecting");
        QTest::addColumn<double>("window");
        QTest::addColumn<MacShellSidebarEffectiveGeometry>("expected");
        const int S = int(Mode::split), O = int(Mode::overlay);
        QTest::newRow("open split") << 260.0 << 260.0 << false << 0.0 << S << 0.0 << false << 1240.0
                                    << MacShellSidebarEffectiveGeometry{Mode::split, 260, 1, 260, 1, 0, 0};
        QTest::newRow("half open") << 130.0 << 260.0 << false << 0.0 << S << 0.0 << false << 1240.0
                                   << MacShellSidebarEffectiveGeometry{Mode::split, 130, 1, 260, 0.5, 0, 0};
        QTest::newRow("closed: no divider") << 0.4 << 260.0 << false << 0.0 << S << 0.0 << false << 1240.0
                                            << MacShellSidebarEffectiveGeometry{Mode::split, 0.4, 0, 260, 0.4 / 260, 0, 0};
        QTest::newRow("preferred 0: progress 1") << 0.0 << 0.0 << false << 0.0 << S << 0.0 << false << 1240.0
                                                 << MacShellSidebarEffectiveGeometry{Mode::split, 0, 0, 0, 1, 0, 0};
        QTest::newRow("inspector caps at 220") << 300.0 << 300.0 << false << 0.0 << S << 0.0 << true << 900.0
                                               << MacShellSidebarEffectiveGeometry{Mode::split, 220, 1, 220, 1, 0, 0};
        QTest::newRow("preview revealing") << 100.0 << 260.0 << true << 240.0 << S << 0.0 << false << 1240.0
                                           << MacShellSidebarEffectiveGeometry{Mode::overlay, 0, 0, 240, 0, 100, 0};
        QTest::newRow("overlay") << 240.0 << 240.0 << false << 0.0 << O << 0.0 << false << 600.0
                                 << MacShellSidebarEffectiveGeometry{Mode::overlay, 0, 0, 240, 0, 240, 0};
        QTest::newRow("promotion hold") << 50.0 << 280.0 << false << 240.0 << S << 240.0 << false << 1240.0
                                        << MacShellSidebarEffectiveGeometry{Mode::split, 50, 1, 280, 50.0 / 280, 0, 240};
    }
    void geometryTable()
    {
        QFETCH(double, presented);
        QFETCH(double, preferred);
        QFETCH(bool, previewing);
        QFETCH(double, previewTarget);
        QFETCH(int, mode);
        QFETCH(double, hold);
        QFETCH(bool, inspecting);
        QFETCH(double, window);
        QFETCH(MacShellSidebarEffectiveGeometry, expected);
        const auto g = effectiveGeometry({presented, preferred, previewing, previewTarget, Mode(mode), hold},
                                         inspecting, window);
        QCOMPARE(int(g.mode), int(expected.mode));
        QCOMPARE(g.splitAllocation, expected.splitAllocation);
        QCOMPARE(g.dividerWidth, expected.dividerWidth);
        QCOMPARE(g.targetOpenWidth, expected.targetOpenWidth);
        QVERIFY(qAbs(g.transitionProgress - expected.transitionProgress) < 1e-9);
        QCOMPARE(g.overlayRevealWidth, expected.overlayRevealWidth);
        QCOMPARE(g.sidebarHoldWidth, expected.sidebarHoldWidth);
    }

    void columnsLayout()
    {
        const QRectF B(0, 0, 1000, 700);
        MacShellColumnsLayout split{{Mode::split, 240, 1, 240, 1, 0, 0}, 94};
        auto p = split.place(B);
        QCOMPARE(*p.sidebar, QRectF(0, 0, 240, 700));
        QCOMPARE(*p.divider, QRectF(240, 0, 1, 700));
        QCOMPARE(*p.dividerHandle, QRectF(240.5 - 3.5, 0, 7, 700));
        QCOMPARE(*p.workspace, QRectF(241, 0, 759, 700));

        // Collapsing: the content keeps its hold width while the allocation is 0.
        MacShellColumnsLayout held{{Mode::split, -5, 0, 240, 0, 0, 240}, 0};
        p = held.place(B);
        QCOMPARE(*p.sidebar, QRectF(0, 0, 240, 700));
        QCOMPARE(p.dividerHandle->width(), 0.0);
        QCOMPARE(*p.workspace, QRectF(0, 0, 1000, 700));

        MacShellColumnsLayout tooWide{{Mode::split, 1200, 1, 1200, 1, 0, 0}, 0};
        QCOMPARE(tooWide.place(B).workspace->width(), 0.0);

        MacShellColumnsLayout overlay{{Mode::overlay, 0, 0, 240, 0, 200, 0}, 94};
        p = overlay.place(B);
        QCOMPARE(*p.workspace, B);
        QCOMPARE(*p.sidebar, QRectF(0, 94, 200, 606));
        QCOMPARE(p.divider->width(), 0.0);
        overlay.overlayTopInset = 5000;
        QCOMPARE(overlay.place(B).sidebar->height(), 0.0);
        overlay.overlayTopInset = -3;
        overlay.geometry.overlayRevealWidth = -4;
        QCOMPARE(*overlay.place(B).sidebar, QRectF(0, 0, 0, 700));

        QVERIFY(!split.place(B, false).workspace);
        QVERIFY(!split.place(B, true, false).sidebar);
        QVERIFY(split.place(B, true, true, false).workspace);
        QCOMPARE(MacShellColumnsLayout::sizeThatFits(std::nullopt, 30), QSizeF(0, 30));
    }

    void headerSeats()
    {
        namespace Seat = MacShellHeaderSeat;
        // At the very top: 94 tall, header line 78 down.
        QCOMPARE(Seat::fixedHeight(94, 0), 94.0);
        QCOMPARE(Seat::baselineInside(78, 0), 78.0);
        QCOMPARE(Seat::baselineInside(78, 28), 50.0);
        QCOMPARE(Seat::fixedHeight(94, 28), 66.0);
        // 100 below the content top: no fixed height, content not placed above the top.
        QVERIFY(!Seat::fixedHeight(94, 100));
        QCOMPARE(Seat::contentY(0, Seat::baselineInside(78, 100), 16, 1), 0.0);
        QCOMPARE(Seat::height(30, 50, 60, std::nullopt), 30.0); // header line already below
        QCOMPARE(Seat::height(30, 50, 20, 40.0), 60.0);         // 40 is ignored
        QCOMPARE(Seat::snap(50.3, 2), 50.5);
        QCOMPARE(Seat::snap(50.3, 0), 50.0);
        QCOMPARE(Seat::contentY(0, 50.3, 10, 2), 40.5);
    }

    void storedValuesAreClampedAndMissingOnesOpenAtTheDefault()
    {
        Fixture f;
        auto &p = f.make();
        QVERIFY(p.preferredOpen());
        QCOMPARE(p.preferredWidth(), 220.0);
        QCOMPARE(p.presentedWidth(), 220.0);
        QCOMPARE(p.phase(), Phase::pinned);

        f.defaults.set(MacShellSidebarPresentation::widthKey(MacShellSidebarContentMode::global), 500.0);
        QCOMPARE(f.make().preferredWidth(), 320.0);
        f.defaults.set(MacShellSidebarPresentation::widthKey(MacShellSidebarContentMode::global), 100.0);
        QCOMPARE(f.make().preferredWidth(), 220.0);
        f.defaults.set(MacShellSidebarPresentation::openKey(MacShellSidebarContentMode::global), false);
        auto &closed = f.make();
        QCOMPARE(closed.phase(), Phase::hidden);
        QCOMPARE(closed.presentedWidth(), 0.0);

        closed.setPreferredWidth(400);
        QCOMPARE(f.defaults.doubleValue(QStringLiteral("pacted.mac.shell.sidebar.global.width")), 320.0);
        int writes = 0;
        connect(&f.defaults, &SettingsStore::changed, &closed, [&] { ++writes; });
        closed.setPreferredWidth(320.0005);
        QCOMPARE(writes, 0);
    }

    void animationDurationsAndEndStates()
    {
        Fixture f;
        f.defaults.set(MacShellSidebarPresentation::widthKey(MacShellSidebarContentMode::global), 240.0);
        f.defaults.set(MacShellSidebarPresentation::openKey(MacShellSidebarContentMode::global), false);
        auto &p = f.make();

        p.requestOpen(MacShellSidebarOpenReason::control);
        QCOMPARE(p.phase(), Phase::opening);
        QVERIFY(qAbs(p.animationDuration() - 0.22) < 1e-9);
        QCOMPARE(f.defaults.boolValue(MacShellSidebarPresentation::openKey(MacShellSidebarContentMode::global)), true);
        // Before the start: progress 0.
        QVERIFY(p.advanceAnimation(f.t - 1));
        QCOMPARE(p.presentedWidth(), 0.0);
        // Midway: eased, more than half way already.
        QVERIFY(p.advanceAnimation(f.t + 0.11));
        QVERIFY(p.presentedWidth() > 120 && p.presentedWidth() < 240);
        QVERIFY(!p.advanceAnimation(f.t + 0.2201));
        QCOMPARE(p.presentedWidth(), 240.0);
        QCOMPARE(p.phase(), Phase::pinned);
        QVERIFY(!p.isAnimating());

        p.animateWidth(120, 0, true, false);
        QVERIFY(qAbs(p.animationDuration() - 0.09) < 1e-9);
        QCOMPARE(p.phase(), Phase::closing);
        settle(f);
        p.animateWidth(110, 0, true, false);
        QCOMPARE(p.animationDuration(), 0.08);
        settle(f);

        p.requestClose();
        QVERIFY(!p.isCommittedOpen());
        settle(f);
        QCOMPARE(p.phase(), Phase::hidden);
        QCOMPARE(p.presentedWidth(), 0.0);
        QCOMPARE(f.defaults.boolValue(MacShellSidebarPresentation::openKey(MacShellSidebarContentMode::global)), false);
    }

    void revealDoesNotPersistAndReduceMotionSnaps()
    {
        Fixture f;
        f.defaults.set(MacShellSidebarPresentation::openKey(MacShellSidebarContentMode::global), false);
        auto &p = f.make();
        p.setReduceMotion(true);
        QList<Phase> phases;
        connect(&p, &MacShellSidebarPresentation::changed, &p, [&] { phases << p.phase(); });
        p.requestOpen(MacShellSidebarOpenReason::reveal);
        QCOMPARE(p.presentedWidth(), 220.0);
        QCOMPARE(p.phase(), Phase::pinned);
        QVERIFY(!p.preferredOpen());
        p.requestClose();
        QCOMPARE(p.presentedWidth(), 0.0);
        QVERIFY(!phases.contains(Phase::opening) && !phases.contains(Phase::closing));
    }

    void easingCurve()
    {
        QCOMPARE(MacShellSidebarPresentation::ease(-1), 0.0);
        QCOMPARE(MacShellSidebarPresentation::ease(1.5), 1.0);
        double last = 0;
        for (int i = 1; i < 100; ++i) {
            const double y = MacShellSidebarPresentation::ease(i / 100.0);
            QVERIFY(y >= last);
            last = y;
        }
        QVERIFY(MacShellSidebarPresentation::ease(0.5) > 0.85);
    }

    void windowWidthSwitchesModeButNotDuringLiveResize()
    {
        Fixture f;
        auto &p = f.make();
        p.updateWindow(900, false, false);
        QCOMPARE(p.mode(), Mode::split);
        p.updateWindow(600, false, false);
        QCOMPARE(p.mode(), Mode::overlay);
        settle(f);
        QCOMPARE(p.phase(), Phase::pinned); // still open, now floating
        p.updateWindow(680, false, false);
        QCOMPARE(p.mode(), Mode::overlay);
        p.beginLiveResize();
        p.updateWindow(900, false, false);
        QCOMPARE(p.mode(), Mode::overlay);
        p.endLiveResize();
        QCOMPARE(p.mode(), Mode::split);
    }

    void dividerDragClampsAndStores()
    {
        Fixture f;
        auto &p = f.make();
        p.dragDivider(300); // not dragging: ignored
        QCOMPARE(p.presentedWidth(), 220.0);
        p.beginDividerDrag();
        p.dragDivider(400);
        QCOMPARE(p.presentedWidth(), 320.0);
        p.dragDivider(100);
        QCOMPARE(p.presentedWidth(), 220.0);
        p.dragDivider(270);
        p.endDividerDrag();
        QCOMPARE(p.preferredWidth(), 270.0);
        QCOMPARE(f.defaults.doubleValue(QStringLiteral("pacted.mac.shell.sidebar.global.width")), 270.0);
        QVERIFY(!p.isDividerDragging());
    }

    void overlayCollapsesWithoutChangingThePreference()
    {
        Fixture f;
        auto &p = f.make();
        p.updateWindow(600, false, false);
        settle(f);
        p.collapseOverlay();
        settle(f);
        QCOMPARE(p.phase(), Phase::hidden);
        QVERIFY(p.preferredOpen());
    }

    void contentModesKeepTheirOwnState()
    {
        Fixture f;
        f.defaults.set(MacShellSidebarPresentation::widthKey(MacShellSidebarContentMode::notes), 300.0);
        auto &p = f.make();
        p.setContentMode(MacShellSidebarContentMode::notes);
        QCOMPARE(p.presentedWidth(), 300.0);
        QCOMPARE(p.phase(), Phase::pinned);
        p.requestClose();
        settle(f);
        p.setContentMode(MacShellSidebarContentMode::global);
        QCOMPARE(p.presentedWidth(), 220.0);
        QVERIFY(p.preferredOpen());
        // Notes content in overlay mode stays hidden even when stored as pinned.
        f.defaults.set(MacShellSidebarPresentation::openKey(MacShellSidebarContentMode::notes), true);
        p.updateWindow(600, false, false);
        settle(f);
        p.setContentMode(MacShellSidebarContentMode::notes);
        QCOMPARE(p.phase(), Phase::hidden);
    }

    void previewAndPromotion()
    {
        Fixture f;
        f.defaults.set(MacShellSidebarPresentation::widthKey(MacShellSidebarContentMode::notes), 300.0);
        f.defaults.set(MacShellSidebarPresentation::openKey(MacShellSidebarContentMode::notes), false);
        auto &p = f.make();
        p.updateWindow(500, false, false);
        p.setContentMode(MacShellSidebarContentMode::notes);
        p.beginPreview(0.22);
        QVERIFY(p.isPreviewing());
        QCOMPARE(p.previewTargetWidth(), 220.0);
        QVERIFY(!p.isCommittedOpen());
        settle(f);
        p.promotePreview(MacShellSidebarOpenReason::control, 0.22);
        QVERIFY(!p.isPreviewing());
        QCOMPARE(p.preferredWidth(), 220.0);
        QCOMPARE(f.defaults.doubleValue(MacShellSidebarPresentation::widthKey(MacShellSidebarContentMode::notes)), 220.0);
        QCOMPARE(p.promotionHoldWidth(), 220.0);
        QCOMPARE(p.presentedWidth(), 0.0);
        QVERIFY(p.isAnimating());
        settle(f);
        QCOMPARE(p.promotionHoldWidth(), 0.0);
        QCOMPARE(p.presentedWidth(), 220.0);
        QVERIFY(p.isCommittedOpen());
    }
};

QTEST_GUILESS_MAIN(TestShellSidebarModel)
#include "tst_shell_sidebar_model.moc"
