#include "Pacted/DesignSystem/Brand.h"
#include "Pacted/DesignSystem/Components.h"
#include "Pacted/DesignSystem/Press.h"
#include "Pacted/DesignSystem/Scaffold.h"
#include "Pacted/DesignSystem/Scroller.h"
#include "Pacted/DesignSystem/Theme.h"

#include "PactedKit/Records/AreaPalette.h"
#include "tests/support/ui/UiEnvironment.h"

#include <QtGui/QEnterEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

using namespace pacted;
using namespace pacted::ds;
using Phase = ScrollbarPolicy::Phase;

namespace {

void enter(QWidget *w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class TestComponents : public QObject
{
    Q_OBJECT
private slots:
    void knobByPhase_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("contrast");
        QTest::addColumn<double>("thickness");
        QTest::addColumn<double>("opacity");
        QTest::newRow("rest") << int(Phase::rest) << false << 6.0 << 0.55;
        QTest::newRow("scrolling") << int(Phase::scrolling) << false << 6.0 << 0.8;
        QTest::newRow("hover") << int(Phase::hover) << false << 8.0 << 0.95;
        QTest::newRow("drag") << int(Phase::drag) << false << 9.0 << 1.0;
        QTest::newRow("rest, contrast") << int(Phase::rest) << true << 8.0 << 1.0;
        QTest::newRow("scrolling, contrast") << int(Phase::scrolling) << true << 8.0 << 1.0;
        QTest::newRow("hover, contrast") << int(Phase::hover) << true << 10.0 << 1.0;
        QTest::newRow("drag, contrast") << int(Phase::drag) << true << 10.0 << 1.0;
    }

    void knobByPhase()
    {
        QFETCH(int, phase);
        QFETCH(bool, contrast);
        QFETCH(double, thickness);
        QFETCH(double, opacity);
        QCOMPARE(ScrollbarPolicy::thickness(Phase(phase), contrast), thickness);
        QCOMPARE(ScrollbarPolicy::opacity(Phase(phase), contrast), opacity);
    }

    void phasePrecedence()
    {
        QCOMPARE(ScrollbarPolicy::phaseOf(true, true, true), Phase::drag);
        QCOMPARE(ScrollbarPolicy::phaseOf(false, true, true), Phase::hover);
        QCOMPARE(ScrollbarPolicy::phaseOf(false, false, true), Phase::scrolling);
        QCOMPARE(ScrollbarPolicy::phaseFromRaw(QStringLiteral("Drag")), std::optional<Phase>());
        QCOMPARE(ScrollbarPolicy::phaseFromRaw(QStringLiteral("drag")), std::optional(Phase::drag));
    }

    void knobRectangles()
    {
        QCOMPARE(ScrollbarPolicy::knobRect(QRectF(0, 10, 15, 100), true, 7), QRectF(4, 10, 7, 100));
        QCOMPARE(ScrollbarPolicy::knobRect(QRectF(0, 0, 0, 100), true, 7), QRectF());
        QCOMPARE(ScrollbarPolicy::knobRect(QRectF(0, 0, 80, 4), false, 7), QRectF(0, 0, 80, 4));
    }

    void knobColours()
    {
        QCOMPARE(ScrollbarPolicy::knobBaseColor(Appearance::Dark, false), QColor(0x5E, 0x62, 0x6B));
        QCOMPARE(ScrollbarPolicy::knobBaseColor(Appearance::Dark, true), color(Token::textMuted, Appearance::Dark));
        QCOMPARE(ScrollbarPolicy::knobColor(Appearance::Light, Phase::rest, true, false, Qt::white).alpha(), 255);
        // reduced transparency: opaque, blended with the ground by the phase's share
        const QColor blended = ScrollbarPolicy::knobColor(Appearance::Dark, Phase::rest, false, true, QColor(0, 0, 0));
        QCOMPARE(blended.alpha(), 255);
        QCOMPARE(blended.red(), int(std::round(0x5E * 0.55)));
        QVERIFY(std::abs(ScrollbarPolicy::knobColor(Appearance::Light, Phase::scrolling, false, false, Qt::white).alphaF() - 0.8) < 0.01);
    }

    void scrollerFollowsWhatThePersonDoes()
    {
        test::UiEnvironment ui;
        QScrollArea area;
        auto *content = new QWidget;
        content->setMinimumSize(200, 2000);
        area.setWidget(content);
        installScroller(&area);
        installScroller(&area); // idempotent
        area.resize(220, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        auto *bar = qobject_cast<Scroller *>(area.verticalScrollBar());
        QVERIFY(bar);
        QCOMPARE(bar->phase(), Phase::rest);
        QCOMPARE(bar->paintedWidth(), 6.0);

        bar->setValue(100);
        QCOMPARE(bar->phase(), Phase::scrolling);
        QTRY_COMPARE_WITH_TIMEOUT(bar->phase(), Phase::rest, 2000); // 0.56 s after the last change

        enter(bar);
        QCOMPARE(bar->phase(), Phase::hover);
        ui.animations().advance(70);
        QVERIFY(bar->paintedWidth() > 6 && bar->paintedWidth() < 8);
        ui.animations().advance(100);
        QCOMPARE(bar->paintedWidth(), 8.0);
        leave(bar);
        ui.animations().advance(200);

        ui.setReduceMotion(true);
        enter(bar);
        QCOMPARE(bar->paintedWidth(), 8.0); // at once
        leave(bar);

        bar->setAccessibilityOverride(Scroller::Accessibility{true, false, true});
        QCOMPARE(bar->paintedWidth(), 8.0);
        QCOMPARE(bar->currentKnobColor().alpha(), 255);
        test::snap(&area, QStringLiteral("scroller"));
    }

    void ringProgress()
    {
        test::UiEnvironment ui;
        RingProgress ring(0.5, 40, 4, Token::deepGreen, Token::hairlineOverlay);
        ring.setProgress(1.4);
        ui.animations().advance(120);
        QVERIFY(ring.drawnProgress() > 0.5);
        ui.animations().advance(200);
        QCOMPARE(ring.drawnProgress(), 1.4); // drawn clamped to a full ring
        QCOMPARE(ring.trackColor(), color(Token::hairlineOverlay, Appearance::Light));
        ui.setIncreaseContrast(true);
        QCOMPARE(ring.trackColor(), color(Token::ink, Appearance::Light, 0.25));
        ui.setReduceMotion(true);
        ring.setProgress(0.2);
        QCOMPARE(ring.drawnProgress(), 0.2);
        // the arc starts at twelve o'clock: the top centre is tinted, the bottom is track
        ring.setProgress(0.25);
        const QImage img = test::render(&ring, Appearance::Light);
        QVERIFY(test::colorDistance(img.pixelColor(22, 2), color(Token::deepGreen, Appearance::Light)) <= 8);
        QVERIFY(test::colorDistance(img.pixelColor(20, 37), color(Token::deepGreen, Appearance::Light)) > 40);
    }

    void progressTrackClamps_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("width");
        QTest::newRow("below 0") << -0.5 << 0.0;
        QTest::newRow("half") << 0.5 << 100.0;
        QTest::newRow("above 1") << 3.0 << 200.0;
    }

    void progressTrackClamps()
    {
        QFETCH(double, progress);
        QFETCH(double, width);
        QCOMPARE(ProgressTrack::fillWidth(200, progress), width);
    }

    void areaDotsFallBackToTheDefaultColour()
    {
        test::UiEnvironment ui;
        AreaPalette::setUserAreas({AreaDef{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#2F5D4A")}});
        QCOMPARE(AreaDot(QStringLiteral("work"), 8).dotColor(), QColor(0x2F, 0x5D, 0x4A));
        QCOMPARE(AreaDot(std::nullopt, 8).dotColor(), color(Token::textSubtle, Appearance::Light));
        QCOMPARE(AreaDot(QStringLiteral("zz unknown"), 8).dotColor(), color(Token::textSubtle, Appearance::Light));
        AreaPalette::setUserAreas({});
    }

    void filterPills_data()
    {
        QTest::addColumn<bool>("iconOnly");
        QTest::addColumn<bool>("hasSymbol");
        QTest::addColumn<bool>("showsMark");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("drawsIcon");
        QTest::addColumn<bool>("drawsMark");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("icon only") << true << true << false << false << true << false << "Today";
        QTest::newRow("icon only without symbol: text") << true << false << false << false << false << false << "";
        QTest::newRow("mark when selected") << false << true << true << true << false << true << "";
        QTest::newRow("no mark when not selected") << false << true << true << false << false << false << "";
    }

    void filterPills()
    {
        QFETCH(bool, iconOnly);
        QFETCH(bool, hasSymbol);
        QFETCH(bool, showsMark);
        QFETCH(bool, selected);
        QFETCH(bool, drawsIcon);
        QFETCH(bool, drawsMark);
        QFETCH(QString, tooltip);
        test::UiEnvironment ui;
        FilterPill pill(QStringLiteral("Today"), hasSymbol ? std::optional(QStringLiteral("sun.max")) : std::nullopt,
                        iconOnly, showsMark, selected);
        QCOMPARE(pill.drawsIconOnly(), drawsIcon);
        QCOMPARE(pill.drawsSelectionMark(), drawsMark);
        QCOMPARE(pill.toolTip(), tooltip);
        QCOMPARE(pill.accessibleName(), QStringLiteral("Today"));
        QCOMPARE(pill.accessibleDescription(), selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
        QCOMPARE(pill.isChecked(), selected);
        QSignalSpy clicked(&pill, &QAbstractButton::clicked);
        pill.resize(pill.sizeHint());
        QTest::mouseClick(&pill, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(pill.isChecked(), selected); // the owner decides
        QVERIFY(Pressable::of(&pill));
    }

    void rowHover()
    {
        test::UiEnvironment ui;
        QWidget row;
        row.resize(200, 36);
        RowHover *navigating = RowHover::attach(&row, true, 11);
        QCOMPARE(RowHover::attach(&row, true, 11), navigating);
        enter(&row);
        QVERIFY(navigating->isHovering());
        QCOMPARE(row.cursor().shape(), Qt::PointingHandCursor);
        leave(&row);
        QVERIFY(!navigating->isHovering());
        QCOMPARE(row.cursor().shape(), Qt::ArrowCursor);

        QWidget plain;
        plain.resize(200, 36);
        RowHover::attach(&plain, false, 11);
        enter(&plain);
        QCOMPARE(plain.cursor().shape(), Qt::ArrowCursor);
    }

    void pressedPrimaryButtonUnderReducedMotionOnlyDims()
    {
        test::UiEnvironment ui;
        ui.setReduceMotion(true);
        ActionButton button(ActionButton::Kind::primary, QStringLiteral("Continue"));
        button.resize(button.sizeHint());
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(Pressable::of(&button)->currentScale(), 1.0);
        QCOMPARE(Pressable::of(&button)->currentOpacity(), 0.92);
        QTest::mouseRelease(&button, Qt::LeftButton);
    }

    void buttonsLabelsAndGrounds()
    {
        test::UiEnvironment ui;
        ActionButton plain(ActionButton::Kind::primary, QStringLiteral("Continue"));
        ActionButton withSymbol(ActionButton::Kind::primary, QStringLiteral("Continue"), QStringLiteral("checkmark"));
        QVERIFY(withSymbol.sizeHint().width() > plain.sizeHint().width() + 8);
        plain.resize(plain.sizeHint());
        for (auto a : {Appearance::Light, Appearance::Dark}) {
            const QImage img = test::render(&plain, a);
            QVERIFY(test::colorDistance(img.pixelColor(8, plain.height() / 2), color(Token::ink, a)) <= 2);
        }
        ActionButton secondary(ActionButton::Kind::secondary, QStringLiteral("Not now"));
        secondary.resize(secondary.sizeHint());
        QSignalSpy clicked(&secondary, &QAbstractButton::clicked);
        QTest::mouseClick(&secondary, Qt::LeftButton, {}, QPoint(1, 1)); // outside the rounded shape
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(&secondary, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void cards_data()
    {
        QTest::addColumn<bool>("raised");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("expected");
        QTest::newRow("flat keeps its radius") << false << 14.0 << 14.0;
        QTest::newRow("raised ignores it") << true << 14.0 << 28.0;
    }

    void cards()
    {
        QFETCH(bool, raised);
        QFETCH(double, radius);
        QFETCH(double, expected);
        test::UiEnvironment ui;
        Card card(16, radius, raised);
        QCOMPARE(card.cornerRadius(), expected);
        const auto light = Card::ambientShadow(Appearance::Light, raised);
        QCOMPARE(light.radius, raised ? 38.0 : 28.0);
        QCOMPARE(light.y, raised ? 24.0 : 18.0);
        QCOMPARE(Card::contactShadow(Appearance::Dark, raised).color.red(), 0);
    }

    void cardBorderUnderIncreasedContrast()
    {
        test::UiEnvironment ui;
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(40, 40, 40, 40);
        auto *card = new Card(16, 14, false);
        auto *inner = new QVBoxLayout(card);
        inner->addWidget(new QLabel(QStringLiteral("Card content")));
        layout->addWidget(card);
        host.resize(300, 160);
        host.show();
        const QImage plain = test::render(card, Appearance::Light);
        ui.setIncreaseContrast(true);
        const QImage strong = test::render(card, Appearance::Light);
        const int y = card->height() / 2;
        QVERIFY(strong.pixelColor(0, y).red() < plain.pixelColor(0, y).red() - 40);
        ui.setIncreaseContrast(false);
        test::snap(&host, QStringLiteral("card"));
    }

    void sectionHeaderActionNeedsBoth_data()
    {
        QTest::addColumn<bool>("title");
        QTest::addColumn<bool>("action");
        QTest::addColumn<bool>("shown");
        QTest::newRow("both") << true << true << true;
        QTest::newRow("title only") << true << false << false;
        QTest::newRow("action only") << false << true << false;
    }

    void sectionHeaderActionNeedsBoth()
    {
        QFETCH(bool, title);
        QFETCH(bool, action);
        QFETCH(bool, shown);
        test::UiEnvironment ui;
        int runs = 0;
        SectionHeader header(QStringLiteral("Up next"), title ? std::optional(QStringLiteral("See all")) : std::nullopt,
                             action ? std::function<void()>([&] { ++runs; }) : std::function<void()>());
        QCOMPARE(header.actionButton() != nullptr, shown);
        if (shown) {
            QTest::mouseClick(header.actionButton(), Qt::LeftButton);
            QCOMPARE(runs, 1);
            QCOMPARE(header.actionButton()->height(), 28);
        }
    }

    void brandAssets_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("asset");
        QTest::newRow("automatic 35.5") << int(Brand::SealStyle::automatic) << 35.5 << "PactedSealFlat";
        QTest::newRow("automatic 36") << int(Brand::SealStyle::automatic) << 36.0 << "PactedSeal3D";
        QTest::newRow("flat 200") << int(Brand::SealStyle::flat) << 200.0 << "PactedSealFlat";
        QTest::newRow("dimensional 12") << int(Brand::SealStyle::dimensional) << 12.0 << "PactedSeal3D";
    }

    void brandAssets()
    {
        QFETCH(int, style);
        QFETCH(double, size);
        QFETCH(QString, asset);
        QCOMPARE(Brand::sealAsset(Brand::SealStyle(style), size), asset);
    }

    void wordmarkFollowsTheAppearance()
    {
        test::UiEnvironment ui;
        BrandWordmark mark(180, Brand::WordmarkTone::automatic);
        test::setAppearance(&mark, Appearance::Dark);
        QCOMPARE(mark.asset(), QStringLiteral("PactedWordmarkWhite"));
        QVERIFY(std::abs(mark.baseline() - mark.height() * 0.7227384615384616) < 1e-9);
        test::setAppearance(&mark, Appearance::Light);
        QCOMPARE(mark.asset(), QStringLiteral("PactedWordmarkInk"));
        QVERIFY(std::abs(mark.baseline() - mark.height() * 0.7316) < 1e-9);
        QCOMPARE(BrandLockup(200, false).accessibleName(), QStringLiteral("Pacted"));
        QCOMPARE(BrandMark(24, Brand::SealStyle::flat).accessibleName(), QString());
    }

    void revealGrowsIntoPlace_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced") << true;
    }

    void revealGrowsIntoPlace()
    {
        QFETCH(bool, reduce);
        test::UiEnvironment ui;
        ui.setReduceMotion(reduce);
        BrandReveal reveal(240);
        QVERIFY(!reveal.isVisibleState());
        reveal.show();
        QVERIFY(reveal.isVisibleState());
        if (reduce) {
            QCOMPARE(reveal.drawnOpacity(), 1.0);
            QCOMPARE(reveal.drawnScale(), 1.0);
            return;
        }
        QCOMPARE(reveal.drawnScale(), 0.96);
        ui.animations().advance(100);
        QVERIFY(reveal.drawnOpacity() > 0.1 && reveal.drawnOpacity() < 0.9);
        QVERIFY(reveal.drawnScale() > 0.96 && reveal.drawnScale() < 1.0);
        ui.animations().advanceInFrames(1500);
        QCOMPARE(reveal.drawnOpacity(), 1.0);
        QCOMPARE(reveal.drawnScale(), 1.0);
        reveal.hide();
        reveal.show(); // turns true once, never back
        QCOMPARE(reveal.drawnOpacity(), 1.0);
    }

    void titleBlockArrangements()
    {
        QVERIFY(SurfaceTitleBlock::fitsBeside(200, 100, 312));
        QVERIFY(!SurfaceTitleBlock::fitsBeside(200, 100, 311));
        test::UiEnvironment ui;
        SurfaceTitleBlock block(QStringLiteral("Goals"), QStringLiteral("what you are building this season"));
        const int beside = block.heightForWidth(900);
        QVERIFY(block.heightForWidth(150) > beside);
        SurfaceTitleBlock empty(QStringLiteral("Goals"), QString());
        QCOMPARE(empty.accessibleName(), QStringLiteral("Goals"));
        QCOMPARE(empty.heightForWidth(10), empty.heightForWidth(900));
    }

    void scaffoldColumnAndInsets()
    {
        test::UiEnvironment ui;
        SurfaceScaffold untitled({std::nullopt, std::nullopt, 40, 600, false});
        QVERIFY(!untitled.titleBlock());
        QCOMPARE(untitled.widget()->layout()->contentsMargins(), QMargins(32, 40, 32, 16));
        SurfaceScaffold titled({QStringLiteral("Habits"), std::nullopt, 40, 600, false});
        QCOMPARE(titled.widget()->layout()->contentsMargins(), QMargins(32, 24, 32, 24));
        QVERIFY(qobject_cast<Scroller *>(titled.verticalScrollBar()));
        titled.resize(1200, 500);
        titled.show();
        QTRY_COMPARE(titled.column()->width(), 600);
        QCOMPARE(titled.column()->mapTo(titled.widget(), QPoint(0, 0)).x(), 32);
    }

    void scaffoldScrollsToItsTarget()
    {
        test::UiEnvironment ui;
        SurfaceScaffold page({QStringLiteral("Notes"), std::nullopt, 16, 600, false});
        for (int i = 0; i < 40; ++i) {
            auto *row = new QLabel(QStringLiteral("Row %1").arg(i));
            row->setObjectName(QStringLiteral("row.%1").arg(i));
            row->setMinimumHeight(40);
            page.content()->addWidget(row);
        }
        page.resize(500, 400);
        page.setScrollTarget(QStringLiteral("row.30"));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(page.verticalScrollBar()->value() > 0);
        auto *target = page.findChild<QWidget *>(QStringLiteral("row.30"));
        const int centre = target->mapTo(page.viewport(), QPoint(0, target->height() / 2)).y();
        QVERIFY(std::abs(centre - page.viewport()->height() / 2) <= 2);
        const int at = page.verticalScrollBar()->value();
        page.verticalScrollBar()->setValue(0);
        page.setScrollTarget(QStringLiteral("row.30")); // same value: no new scroll
        QCOMPARE(page.verticalScrollBar()->value(), 0);
        page.setScrollTarget(std::nullopt);
        QCOMPARE(page.verticalScrollBar()->value(), 0);
        page.setScrollTarget(QStringLiteral("row.30"));
        QCOMPARE(page.verticalScrollBar()->value(), at);
        test::snap(&page, QStringLiteral("scaffold"));
    }
};

QTEST_MAIN(TestComponents)
#include "tst_ds_components.moc"
