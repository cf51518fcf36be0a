#include "Pacted/DesignSystem/Indicators.h"

#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

using namespace pacted;
using namespace pacted::ds;

class TestIndicators : public QObject
{
    Q_OBJECT
private slots:
    void sweepBand_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("band");
        QTest::newRow("at rest before the text") << 200.0 << 0.0 << -110.0 << 110.0;
        QTest::newRow("at the end after it") << 200.0 << 1.0 << 200.0 << 110.0;
        QTest::newRow("empty label: one point") << 0.0 << 0.0 << -0.55 << 0.55;
    }

    void sweepBand()
    {
        QFETCH(double, width);
        QFETCH(double, phase);
        QFETCH(double, left);
        QFETCH(double, band);
        const auto [l, b] = ThinkingIndicator::band(width, phase);
        QVERIFY(std::abs(l - left) < 1e-9);
        QVERIFY(std::abs(b - band) < 1e-9);
    }

    void theSweepRepeatsAndStopsUnderReducedMotion()
    {
        test::UiEnvironment ui;
        ThinkingIndicator thinking(QStringLiteral("Thinking"));
        thinking.show();
        QVERIFY(thinking.isSweeping());
        ui.animations().advance(725);
        QVERIFY(std::abs(thinking.sweepPhase() - 0.5) < 0.03);
        ui.animations().advanceInFrames(800);
        QVERIFY(thinking.isSweeping());
        QVERIFY(thinking.sweepPhase() < 0.2); // jumped back and runs again
        thinking.hide();

        ui.setReduceMotion(true);
        ThinkingIndicator still(QStringLiteral("Thinking"));
        still.show();
        QVERIFY(!still.isSweeping());
        still.setLabel(QStringLiteral("Reading your notes"));
        QCOMPARE(still.accessibleName(), QStringLiteral("Reading your notes"));
    }

    void slotHeightComesFromTheCurrentKey()
    {
        QCOMPARE(SlotCrossfade::heightFor({{QStringLiteral("a"), 60}, {QStringLiteral("b"), 20}}, QStringLiteral("b")), 20.0);
        QCOMPARE(SlotCrossfade::heightFor({{QStringLiteral("b"), 60}, {QStringLiteral("b"), 20}}, QStringLiteral("b")), 20.0);
        QCOMPARE(SlotCrossfade::heightFor({{QStringLiteral("a"), 60}}, QStringLiteral("c")), 0.0);
        QCOMPARE(SlotCrossfade::heightFor({{QString(), 60}}, QString()), 60.0);
    }

    void aSlotCrossfadesToItsNewKey()
    {
        test::UiEnvironment ui;
        SlotCrossfade slot(QStringLiteral("three"), [](const QString &key) {
            auto *l = new QLabel(key == QLatin1String("three") ? QStringLiteral("one\ntwo\nthree") : QStringLiteral("one"));
            return l;
        }, Motions::glide(0.24));
        slot.resize(200, slot.heightForWidth(200));
        const int tall = slot.heightForWidth(200);
        slot.show();
        slot.setKey(QStringLiteral("one"));
        QVERIFY(slot.outgoing());
        QVERIFY(slot.heightForWidth(200) < tall);
        ui.animations().advance(300);
        QVERIFY(!slot.outgoing());
    }
};

QTEST_MAIN(TestIndicators)
#include "tst_ds_indicators.moc"
