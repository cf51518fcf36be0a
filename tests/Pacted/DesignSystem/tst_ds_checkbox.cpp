#include "Pacted/DesignSystem/CheckBox.h"

#include "Pacted/DesignSystem/Theme.h"
#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>

using namespace pacted;
using namespace pacted::ds;
using Tone = CheckBoxMetrics::StrokeTone;

Q_DECLARE_METATYPE(pacted::ds::CheckBoxMetrics)

namespace {

// A row holding one box, the way rows lay it out.
struct Row
{
    QWidget widget;
    CheckBox *box;
    explicit Row(const CheckBoxMetrics &m, CheckBoxCompletion c = CheckBoxCompletion::squish,
                 CheckBoxFeedback f = CheckBoxFeedback::box)
    {
        auto *layout = new QHBoxLayout(&widget);
        layout->setContentsMargins(40, 40, 40, 40);
        box = new CheckBox(m, c, f);
        box->setObjectName(QStringLiteral("mac.test.box"));
        layout->addWidget(box);
        layout->addStretch();
        widget.resize(200, 120);
        widget.show();
    }
    QPoint centre() const { return box->geometry().center() + QPoint(box->width() % 2 ? 0 : 1, box->height() % 2 ? 0 : 1); }
};

bool near(double a, double b, double tolerance = 0.02) { return std::abs(a - b) <= tolerance; }

} // namespace

class TestCheckBox : public QObject
{
    Q_OBJECT
private slots:
    void presets_data()
    {
        QTest::addColumn<CheckBoxMetrics>("metrics");
        QTest::addColumn<CheckBoxMetrics>("expected");
        const Tone faint{Tone::textFaint, 1};
        const Tone ink = Tone::inkAt(0.4);
        QTest::newRow("inspectorTitle") << CheckBoxMetrics::inspectorTitle() << CheckBoxMetrics{15, 3.541243, 1.4, faint, 1.9, false, 44, 41, false};
        QTest::newRow("step") << CheckBoxMetrics::step() << CheckBoxMetrics{13, 3.069077, 1.4, faint, 1.9, false, 44, 44, false};
        QTest::newRow("standard") << CheckBoxMetrics::standard() << CheckBoxMetrics{14, 3.305160, 1.4, faint, 1.9, false, 28, 28, false};
        QTest::newRow("rowRegular") << CheckBoxMetrics::rowRegular() << CheckBoxMetrics{17, 4.5, 1.25, ink, 1.5, false, 44, 44, false};
        QTest::newRow("rowCompact") << CheckBoxMetrics::rowCompact() << CheckBoxMetrics{16, 4, 1.0, ink, 1.5, false, 28, 28, false};
        QTest::newRow("replanSheet") << CheckBoxMetrics::replanSheet() << CheckBoxMetrics{18, 5, 1.25, ink, 1.5, false, 44, 44, false};
        QTest::newRow("cardStage") << CheckBoxMetrics::cardStage() << CheckBoxMetrics{18, 5, 1.0, ink, 1.5, false, 28, 28, false};
        QTest::newRow("openedCard") << CheckBoxMetrics::openedCard() << CheckBoxMetrics{26, 7, 1.75, ink, 2.125, false, 46, 46, true};
        QTest::newRow("rowRegularDashed") << CheckBoxMetrics::rowRegularDashed() << CheckBoxMetrics{17, 4.5, 1.25, ink, 1.5, true, 44, 44, false};
        QTest::newRow("rowCompactDashed") << CheckBoxMetrics::rowCompactDashed() << CheckBoxMetrics{16, 4, 1.0, ink, 1.5, true, 28, 28, false};
    }

    void presets()
    {
        QFETCH(CheckBoxMetrics, metrics);
        QFETCH(CheckBoxMetrics, expected);
        QVERIFY(near(metrics.corner, expected.corner, 1e-5));
        metrics.corner = expected.corner;
        QVERIFY(metrics == expected);
    }

    void copiesChangeOneThing()
    {
        const auto &s = CheckBoxMetrics::step();
        const auto narrowed = s.withHitArea(24, 24);
        QCOMPARE(narrowed.hitWidth, 24.0);
        QCOMPARE(narrowed.withHitArea(44, 44), s);
        QCOMPARE(s.withStroke(2).stroke, 2.0);
        QVERIFY(s.withDashed(true).dashed);
        QVERIFY(Tone::inkAt(0.4) != Tone::inkAt(0.5));
    }

    void dashPattern()
    {
        const auto [dash, gap] = checkBoxDashPattern(CheckBoxMetrics::rowCompactDashed(), 1.0);
        QVERIFY(near(dash, 2.52, 0.005));
        QVERIFY(near(gap, 1.98, 0.005));
        // A corner smaller than half the line counts as square; at least 4 dashes.
        CheckBoxMetrics tiny = CheckBoxMetrics::rowCompactDashed();
        tiny.side = 3;
        tiny.corner = 0.2;
        const auto [d2, g2] = checkBoxDashPattern(tiny, 1.0);
        QVERIFY(near(d2 + g2, 4 * (3 - 1) / 4.0, 1e-9));
    }

    void tapPlans_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<int>("feedback");
        QTest::addColumn<bool>("motion");
        QTest::addColumn<bool>("haptic");
        QTest::newRow("undone, box") << false << false << int(CheckBoxFeedback::box) << true << true;
        QTest::newRow("undone, caller") << false << false << int(CheckBoxFeedback::caller) << true << false;
        QTest::newRow("undone, reduced") << false << true << int(CheckBoxFeedback::box) << false << true;
        QTest::newRow("done") << true << false << int(CheckBoxFeedback::box) << false << false;
    }

    void tapPlans()
    {
        QFETCH(bool, done);
        QFETCH(bool, reduce);
        QFETCH(int, feedback);
        QFETCH(bool, motion);
        QFETCH(bool, haptic);
        QCOMPARE(CheckBoxTapPlan::resolve(done, reduce, CheckBoxFeedback(feedback)), (CheckBoxTapPlan{motion, haptic}));
    }

    void takesClicksOverItsHitAreaWhileLaidOutAtItsSide_data()
    {
        QTest::addColumn<CheckBoxMetrics>("metrics");
        QTest::addColumn<int>("inside");
        QTest::addColumn<int>("outside");
        QTest::newRow("standard 28 around 14") << CheckBoxMetrics::standard() << 13 << 15;
        QTest::newRow("rowRegular 44 around 17") << CheckBoxMetrics::rowRegular() << 21 << 23;
    }

    void takesClicksOverItsHitAreaWhileLaidOutAtItsSide()
    {
        QFETCH(CheckBoxMetrics, metrics);
        QFETCH(int, inside);
        QFETCH(int, outside);
        test::UiEnvironment ui;
        Row row(metrics);
        QVERIFY(QTest::qWaitForWindowExposed(&row.widget));
        QCOMPARE(row.box->size(), QSize(int(metrics.side), int(metrics.side)));
        QCOMPARE(row.box->hitArea()->size(), QSize(int(metrics.hitWidth), int(metrics.hitHeight)));

        const QPoint c = row.box->hitArea()->geometry().center() + QPoint(1, 1);
        for (const QPoint &d : {QPoint(inside, 0), QPoint(-inside, 0), QPoint(0, inside), QPoint(0, -inside)})
            QCOMPARE(row.widget.childAt(c + d), row.box->hitArea());
        for (const QPoint &d : {QPoint(outside, 0), QPoint(0, outside)})
            QVERIFY(row.widget.childAt(c + d) != row.box->hitArea());

        QSignalSpy triggered(row.box, &CheckBox::triggered);
        const QPoint corner = row.box->hitArea()->mapFrom(&row.widget, c + QPoint(inside, inside));
        QTest::mouseClick(row.box->hitArea(), Qt::LeftButton, {}, corner);
        QCOMPARE(triggered.count(), 1);
    }

    void aCompletingClickCountsAndPlaysThenRunsTheAction_data()
    {
        QTest::addColumn<int>("feedback");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("motions");
        QTest::addColumn<int>("feedbacks");
        QTest::newRow("box feedback") << int(CheckBoxFeedback::box) << false << 1 << 1;
        QTest::newRow("caller feedback") << int(CheckBoxFeedback::caller) << false << 1 << 0;
        QTest::newRow("done box only runs the action") << int(CheckBoxFeedback::box) << true << 0 << 0;
    }

    void aCompletingClickCountsAndPlaysThenRunsTheAction()
    {
        QFETCH(int, feedback);
        QFETCH(bool, done);
        QFETCH(int, motions);
        QFETCH(int, feedbacks);
        test::UiEnvironment ui;
        Row row(CheckBoxMetrics::rowCompact(), CheckBoxCompletion::pop, CheckBoxFeedback(feedback));
        row.box->setDone(done);
        int countsSeenByAction = -1;
        connect(row.box, &CheckBox::triggered, row.box, [&] { countsSeenByAction = row.box->motionCount(); });
        QTest::mouseClick(row.box->hitArea(), Qt::LeftButton);
        QCOMPARE(row.box->motionCount(), motions);
        QCOMPARE(row.box->boxFeedbackCount(), feedbacks);
        QCOMPARE(countsSeenByAction, motions);
    }

    void squishKeyframesAtTheirStatedPoints_data()
    {
        QTest::addColumn<int>("completion");
        QTest::addColumn<double>("atFraction");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("squish squashed") << int(CheckBoxCompletion::squish) << 0.28 << 0.80 << 0.84;
        QTest::newRow("squish swells") << int(CheckBoxCompletion::squish) << 0.62 << 1.12 << 1.12;
        QTest::newRow("squish rests") << int(CheckBoxCompletion::squish) << 1.0 << 1.0 << 1.0;
        QTest::newRow("pop peaks") << int(CheckBoxCompletion::pop) << 0.5 << 1.15 << 1.15;
        QTest::newRow("pop rests") << int(CheckBoxCompletion::pop) << 1.0 << 1.0 << 1.0;
    }

    void squishKeyframesAtTheirStatedPoints()
    {
        QFETCH(int, completion);
        QFETCH(double, atFraction);
        QFETCH(double, x);
        QFETCH(double, y);
        const auto style = CheckBoxCompletion(completion);
        const double total = CheckBoxMotion::duration(style);
        // The pure sampling, and the same through a click and the manual driver.
        const BoxScale pure = CheckBoxMotion::scaleAt(style, atFraction * total);
        QVERIFY(near(pure.x, x, 1e-6) && near(pure.y, y, 1e-6));

        test::UiEnvironment ui;
        Row row(CheckBoxMetrics::rowCompact(), style);
        QTest::mouseClick(row.box->hitArea(), Qt::LeftButton);
        ui.animations().advance(qint64(std::round(atFraction * total * 1000)));
        // The drawn scale is the table's at the motion's own time, and that
        // time is where the driver put it (a frame may land a little late).
        const double t = row.box->glyph()->completionTime();
        QVERIFY2(std::abs(t - atFraction * total) < 0.02, qPrintable(QString::number(t)));
        QCOMPARE(row.box->glyph()->boxScale(), CheckBoxMotion::scaleAt(style, t));
        if (atFraction >= 1)
            QCOMPARE(row.box->glyph()->boxScale(), (BoxScale{1, 1}));
    }

    void doneByDataGrowsTheFillWithoutTheSquish()
    {
        test::UiEnvironment ui;
        Row row(CheckBoxMetrics::rowCompact());
        row.box->setDone(true);
        ui.animations().advance(50);
        QCOMPARE(row.box->glyph()->boxScale(), (BoxScale{1, 1}));
        QVERIFY(row.box->glyph()->fillScale() > 0.001 && row.box->glyph()->fillScale() < 1);
        QCOMPARE(row.box->glyph()->fillOpacity(), 1.0);
        ui.animations().advance(400);
        QCOMPARE(row.box->glyph()->fillScale(), 1.0);
        QCOMPARE(row.box->glyph()->tickEnd(), 1.0);
    }

    void reducedMotionFadesInsteadOfDrawing()
    {
        test::UiEnvironment ui;
        ui.setReduceMotion(true);
        Row row(CheckBoxMetrics::rowCompact());
        QTest::mouseClick(row.box->hitArea(), Qt::LeftButton);
        QCOMPARE(row.box->motionCount(), 0);
        row.box->setDone(true);
        ui.animations().advance(100);
        auto *g = row.box->glyph();
        QCOMPARE(g->boxScale(), (BoxScale{1, 1}));
        QCOMPARE(g->fillScale(), 1.0);
        QCOMPARE(g->tickEnd(), 1.0);
        // mid-fade on the standard ease (0.2 s): neither hidden nor shown yet
        QVERIFY2(g->fillOpacity() > 0.25 && g->fillOpacity() < 0.75, qPrintable(QString::number(g->fillOpacity())));
        ui.animations().advance(150);
        QCOMPARE(g->fillOpacity(), 1.0);
    }

    void borderRules_data()
    {
        QTest::addColumn<CheckBoxMetrics>("metrics");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("contrast");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("stroke");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("width");
        const QColor green = color(Token::deepGreen, Appearance::Light);
        const QColor ink = color(Token::ink, Appearance::Light);
        const QColor ink40 = color(Token::ink, Appearance::Light, 0.4);
        const QColor subtle = color(Token::textSubtle, Appearance::Light);
        const QColor given(Qt::red);
        QTest::newRow("done is green") << CheckBoxMetrics::standard() << true << true << true << true << green << 1.6;
        QTest::newRow("contrast: full ink, 1.6 wide") << CheckBoxMetrics::standard() << false << true << false << true << ink << 1.6;
        QTest::newRow("contrast keeps a wider stroke") << CheckBoxMetrics::openedCard() << false << true << false << false << ink << 1.75;
        QTest::newRow("hover: full ink") << CheckBoxMetrics::openedCard() << false << false << true << true << ink << 1.75;
        QTest::newRow("caller's colour") << CheckBoxMetrics::standard() << false << false << false << true << given << 1.4;
        QTest::newRow("ink tone") << CheckBoxMetrics::rowCompact() << false << false << false << false << ink40 << 1.0;
        QTest::newRow("faint tone") << CheckBoxMetrics::standard() << false << false << false << false << subtle << 1.4;
    }

    void borderRules()
    {
        QFETCH(CheckBoxMetrics, metrics);
        QFETCH(bool, done);
        QFETCH(bool, contrast);
        QFETCH(bool, hovering);
        QFETCH(bool, stroke);
        QFETCH(QColor, color);
        QFETCH(double, width);
        const std::optional<QColor> given = stroke ? std::optional(QColor(Qt::red)) : std::nullopt;
        QCOMPARE(checkBoxBorderColor(metrics, done, contrast, hovering, given, Appearance::Light), color);
        QCOMPARE(checkBoxBorderWidth(metrics, contrast), width);
    }

    void onlyTheOpenedCardReactsToHover()
    {
        test::UiEnvironment ui;
        CheckBoxGlyph opened(CheckBoxMetrics::openedCard());
        CheckBoxGlyph standard(CheckBoxMetrics::standard());
        opened.setHovering(true);
        standard.setHovering(true);
        QVERIFY(opened.isHovering());
        QVERIFY(!standard.isHovering());
    }

    void aDoneBoxIsDeepGreenWithAnInverseTick()
    {
        test::UiEnvironment ui;
        CheckBoxGlyph glyph(CheckBoxMetrics::openedCard());
        glyph.resize(46, 46);
        glyph.setDone(true);
        ui.animations().advance(600);
        for (auto a : {Appearance::Light, Appearance::Dark}) {
            const QImage img = test::render(&glyph, a);
            // inside the box, away from the tick
            QVERIFY(test::colorDistance(img.pixelColor(23, 14), color(Token::deepGreen, a)) <= 2);
        }
        test::snap(&glyph, QStringLiteral("checkbox-openedCard-done"));
    }

    void accessibility()
    {
        test::UiEnvironment ui;
        Row row(CheckBoxMetrics::rowCompact());
        row.box->setAccessibilityLabel(QStringLiteral("Mark done"));
        row.box->setAccessibilityTitle(std::nullopt);
        QCOMPARE(row.box->hitArea()->accessibleName(), QStringLiteral("Mark done"));
        QCOMPARE(row.box->hitArea()->accessibleDescription(), QString());
        row.box->setAccessibilityTitle(QStringLiteral("Call the bank"));
        QCOMPARE(row.box->hitArea()->accessibleDescription(), QStringLiteral("Call the bank"));
        QVERIFY(!row.box->hitArea()->isChecked());
        QTest::mouseClick(row.box->hitArea(), Qt::LeftButton);
        QVERIFY(!row.box->hitArea()->isChecked()); // only the caller's action changes it
        row.box->setDone(true);
        QVERIFY(row.box->hitArea()->isChecked());
        QCOMPARE(test::findById<CheckBox>(&row.widget, QStringLiteral("mac.test.box")), row.box);
    }
};

QTEST_MAIN(TestCheckBox)
#include "tst_ds_checkbox.moc"
