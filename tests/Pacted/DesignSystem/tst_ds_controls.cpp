#include "Pacted/DesignSystem/Pill.h"
#include "Pacted/DesignSystem/PillText.h"
#include "Pacted/DesignSystem/Press.h"
#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/DesignSystem/Toast.h"

#include "tests/support/ui/UiEnvironment.h"

#include <QtGui/QEnterEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

using namespace pacted;
using namespace pacted::ds;

namespace {

ToastPlate *makeToast(bool stacked, const QString &text)
{
    auto *message = new QLabel(text);
    message->setWordWrap(true);
    auto *undo = new PillButton(QStringLiteral("Undo"), PillButton::Tone::quiet, PillButton::Size::small);
    auto *plate = new ToastPlate(stacked, message, undo);
    const QMargins m = ToastPlate::shadowMargins();
    const int width = ToastPlate::plateMaximumWidth + m.left() + m.right();
    const int height = plate->hasHeightForWidth() ? plate->heightForWidth(width) : plate->sizeHint().height();
    plate->resize(width, std::max(height, plate->minimumHeight()));
    return plate;
}

void hover(QWidget *w, bool in)
{
    if (in) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
}

} // namespace

class TestControls : public QObject
{
    Q_OBJECT
private slots:
    void pillInsets_data()
    {
        QTest::addColumn<int>("tone");
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("font");
        QTest::addColumn<double>("horizontal");
        QTest::addColumn<double>("vertical");
        QTest::newRow("tone regular") << int(PillButton::Tone::tone) << int(PillButton::Size::regular) << 12.5 << 14.0 << 8.0;
        QTest::newRow("outline small") << int(PillButton::Tone::outline) << int(PillButton::Size::small) << 12.0 << 12.0 << 6.0;
        QTest::newRow("quiet small") << int(PillButton::Tone::quiet) << int(PillButton::Size::small) << 12.0 << 8.0 << 6.0;
        QTest::newRow("quiet regular") << int(PillButton::Tone::quiet) << int(PillButton::Size::regular) << 12.5 << 8.0 << 8.0;
    }

    void pillInsets()
    {
        QFETCH(int, tone);
        QFETCH(int, size);
        QFETCH(double, font);
        QFETCH(double, horizontal);
        QFETCH(double, vertical);
        const auto i = PillButton::insets(PillButton::Tone(tone), PillButton::Size(size));
        QCOMPARE(i.fontPx, font);
        QCOMPARE(i.horizontal, horizontal);
        QCOMPARE(i.vertical, vertical);
    }

    void onlyTheToneWashRespondsToHover()
    {
        test::UiEnvironment ui;
        PillButton tone(QStringLiteral("Plan"), PillButton::Tone::tone, PillButton::Size::regular);
        tone.setEnabled(false); // the wash does not depend on the enabled state
        hover(&tone, true);
        ui.animations().advance(200);
        QVERIFY(std::abs(tone.washOpacity() - 0.13) < 1e-6);
        hover(&tone, false);
        ui.animations().advance(60);
        QVERIFY(tone.washOpacity() > 0.08 && tone.washOpacity() < 0.13);
        ui.animations().advance(100);
        QVERIFY(std::abs(tone.washOpacity() - 0.08) < 1e-6);
    }

    void aDisabledPillIsDrawnAtFortyPercent()
    {
        test::UiEnvironment ui;
        PillButton enabled(QStringLiteral("Plan"), PillButton::Tone::tone, PillButton::Size::regular);
        PillButton disabled(QStringLiteral("Plan"), PillButton::Tone::tone, PillButton::Size::regular);
        disabled.setEnabled(false);
        enabled.resize(enabled.sizeHint());
        disabled.resize(enabled.sizeHint());
        const QImage on = test::render(&enabled, Appearance::Light);
        const QImage off = test::render(&disabled, Appearance::Light);
        // the border line halfway down the left end: 40 % of its contrast
        const QColor canvas = color(Token::canvas, Appearance::Light);
        const int y = on.height() / 2;
        const auto darkness = [&](const QImage &img) { return canvas.red() - img.pixelColor(0, y).red(); };
        QVERIFY(darkness(on) > 10);
        QVERIFY(std::abs(darkness(off) - 0.4 * darkness(on)) <= 3);
    }

    void aNarrowPillGrowsTallerInsteadOfCutting()
    {
        test::UiEnvironment ui;
        PillButton pill(QStringLiteral("Review the quarterly plan with the team"), PillButton::Tone::outline,
                        PillButton::Size::regular);
        const int oneLine = pill.sizeHint().height();
        QVERIFY(pill.heightForWidth(90) > oneLine);
        QCOMPARE(pill.heightForWidth(pill.sizeHint().width()), oneLine);
    }

    void theCapsuleCornersTakeClicks()
    {
        test::UiEnvironment ui;
        PillButton pill(QStringLiteral("Plan"), PillButton::Tone::tone, PillButton::Size::regular);
        pill.resize(pill.sizeHint());
        QSignalSpy clicked(&pill, &QAbstractButton::clicked);
        QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicked.count(), 1);
    }

    void pressScalesAndDims_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<double>("pressedScale");
        QTest::newRow("motion") << false << 0.96;
        QTest::newRow("reduced: no shrink, still dims") << true << 1.0;
    }

    void pressScalesAndDims()
    {
        QFETCH(bool, reduce);
        QFETCH(double, pressedScale);
        test::UiEnvironment ui;
        ui.setReduceMotion(reduce);
        PillButton pill(QStringLiteral("Go"), PillButton::Tone::tone, PillButton::Size::regular);
        pill.resize(pill.sizeHint());
        Pressable *press = Pressable::attach(&pill, 0.96);
        QCOMPARE(Pressable::attach(&pill, 0.96), press); // one per button
        QTest::mousePress(&pill, Qt::LeftButton);
        ui.animations().advance(600);
        QVERIFY(std::abs(press->currentScale() - pressedScale) < 0.003);
        QCOMPARE(press->currentOpacity(), 0.92);
        QTest::mouseRelease(&pill, Qt::LeftButton);
        ui.animations().advance(600);
        QVERIFY(std::abs(press->currentScale() - 1.0) < 0.003);
        QCOMPARE(press->currentOpacity(), 1.0);
    }

    void switchFlipsFromAnywhereOnItsRow()
    {
        test::UiEnvironment ui;
        SwitchToggle toggle(QStringLiteral("Use cloud AI"));
        toggle.resize(300, toggle.heightForWidth(300));
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(200, toggle.height() / 2)); // empty space
        QVERIFY(toggle.isChecked());
        toggle.setEnabled(false);
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(10, toggle.height() / 2));
        QVERIFY(toggle.isChecked());
        QCOMPARE(toggle.accessibleName(), QStringLiteral("Use cloud AI"));
        QVERIFY(toggle.height() >= 44);
    }

    void adaptiveToggleStacksForLargeText()
    {
        test::UiEnvironment ui;
        SwitchToggle toggle(QStringLiteral("Use cloud AI"));
        toggle.resize(300, toggle.heightForWidth(300));
        QVERIFY(toggle.switchRect().left() > 200); // beside
        toggle.setStacked(true);
        toggle.resize(300, toggle.heightForWidth(300));
        QCOMPARE(toggle.switchRect().left(), 0.0); // under, leading
        QVERIFY(toggle.switchRect().top() > 8);
    }

    void aOneRowToastIs44TallWithRoundEndsAndTransparentCorners()
    {
        test::UiEnvironment ui;
        std::unique_ptr<ToastPlate> plate(makeToast(false, QStringLiteral("Task completed")));
        test::snap(plate.get(), QStringLiteral("toast-one-row"));
        QCOMPARE(plate->plateRect().height(), 44);
        QCOMPARE(plate->cornerRadius(), 22.0);
        for (auto a : {Appearance::Light, Appearance::Dark}) {
            const QImage img = test::render(plate.get(), a);
            const QRect r = plate->plateRect();
            const QColor surface = test::over(color(Token::cardSurface, a), color(Token::canvas, a));
            // the middle of the plate is the surface ...
            QVERIFY(test::colorDistance(img.pixelColor(r.left() + 200, r.center().y()), surface) <= 6);
            // ... its corner lies outside the round end: no surface there
            QVERIFY(test::colorDistance(img.pixelColor(r.topLeft() + QPoint(1, 1)), surface) > 6);
            QVERIFY(test::colorDistance(img.pixelColor(r.left() + 22, r.top() + 1), surface) <= 40);
        }
    }

    void aStackedToastHasCardCornersAndMoreRoom()
    {
        test::UiEnvironment ui;
        std::unique_ptr<ToastPlate> plate(makeToast(true, QStringLiteral("Filed under Work · Weekly review")));
        QCOMPARE(plate->cornerRadius(), 22.0);
        QVERIFY(plate->plateRect().height() >= 44 + 16);
        QVERIFY(plate->plateRect().width() <= ToastPlate::plateMaximumWidth);
    }

    void toastMotion()
    {
        QCOMPARE(ToastMotion::transition(true).insertOffsetY, 0.0);
        QCOMPARE(ToastMotion::transition(false).insertOffsetY, 16.0);
        QVERIFY(!ToastMotion::transition(false).removalMoves);
        QVERIFY(std::holds_alternative<std::monostate>(ToastMotion::animation(true)));
        QCOMPARE(std::get<Spring>(ToastMotion::animation(false)), Spring::fromResponse(0.34, 0.73));
    }

    void aPresentedToastRisesIntoPlace()
    {
        test::UiEnvironment ui;
        QWidget host;
        host.resize(500, 300);
        auto *plate = makeToast(false, QStringLiteral("Task completed"));
        plate->setParent(&host);
        plate->move(20, 200);
        host.show();
        ToastMotion::present(plate);
        QCOMPARE(plate->pos(), QPoint(20, 216));
        ui.animations().advanceInFrames(1500);
        QCOMPARE(plate->pos(), QPoint(20, 200));
        QCOMPARE(plate->graphicsEffect(), nullptr);
    }

    void pillTextShrinksBeforeCutting_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("shrunk");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("short") << 2 << false << false;
        QTest::newRow("long shrinks") << 26 << true << false;
        QTest::newRow("very long is cut at eight lines") << 400 << true << true;
    }

    void pillTextShrinksBeforeCutting()
    {
        QFETCH(int, words);
        QFETCH(bool, shrunk);
        QFETCH(bool, truncated);
        test::UiEnvironment ui;
        QStringList list;
        for (int i = 0; i < words; ++i)
            list << QStringLiteral("word");
        const auto fit = PillTextPolicy::fit(list.join(QLatin1Char(' ')), QFont(QStringLiteral("Lato")), 120);
        QCOMPARE(fit.scale < 1, shrunk);
        QCOMPARE(fit.truncated, truncated);
        QVERIFY(fit.lines <= PillTextPolicy::lineLimit);
        QVERIFY(fit.scale >= PillTextPolicy::minimumScaleFactor - 1e-9);
    }

    void whisperEnvelope()
    {
        QCOMPARE(WhisperEnvelope::at(0).opacity, 0.0);
        QVERIFY(std::abs(WhisperEnvelope::at(0.001 + 0.27).opacity - 0.55) < 1e-6);
        QVERIFY(WhisperEnvelope::at(0.9).opacity < 0.01);
        QVERIFY(std::abs(WhisperEnvelope::at(0.9).y + 11) < 1e-6);
        QCOMPARE(WhisperEnvelope::fadeOutDuration, 0.9 - 0.27);
    }

    void whisperReplaysOnlyOnANewValue()
    {
        test::UiEnvironment ui;
        PlusOneWhisper whisper;
        whisper.setFire(1);
        ui.animations().advance(280);
        QVERIFY(whisper.state().opacity > 0.5);
        ui.animations().advance(700);
        whisper.setFire(1);
        ui.animations().advance(280);
        QVERIFY(whisper.state().opacity < 0.01);
        ui.setReduceMotion(true);
        whisper.setFire(2);
        ui.animations().advance(280);
        QCOMPARE(whisper.state().opacity, 0.0);
    }
};

QTEST_MAIN(TestControls)
#include "tst_ds_controls.moc"
