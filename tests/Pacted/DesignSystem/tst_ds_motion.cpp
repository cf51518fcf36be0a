#include "Pacted/DesignSystem/Motion.h"

#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::ds;

class TestMotion : public QObject
{
    Q_OBJECT
private slots:
    void curvesAtTheirEnds()
    {
        for (const Curve c : {Curve::glide(), Curve::drift(), Curve::standard(), Curve::overshoot(), Curve::easeInOut()}) {
            QCOMPARE(c.valueAt(0), 0.0);
            QCOMPARE(c.valueAt(1), 1.0);
        }
        QVERIFY(std::abs(Curve::linear().valueAt(0.25) - 0.25) < 1e-6);
        QVERIFY(std::abs(Curve::easeInOut().valueAt(0.5) - 0.5) < 1e-6);
    }

    void overshootPassesItsTarget()
    {
        double peak = 0;
        for (int i = 1; i < 100; ++i)
            peak = std::max(peak, Curve::overshoot().valueAt(i / 100.0));
        QVERIFY(peak > 1.0);
    }

    void glideIsFastEarly()
    {
        // (0.22, 1), (0.36, 1): most of the way in the first third.
        QVERIFY(Curve::glide().valueAt(0.3) > 0.8);
    }

    void timingsHonourTheirDelay()
    {
        const Timing t{Curve::linear(), 0.2, 0.1};
        QCOMPARE(t.valueAt(0.05), 0.0);
        QVERIFY(std::abs(t.valueAt(0.2) - 0.5) < 1e-6);
        QCOMPARE(t.valueAt(0.3), 1.0);
    }

    void releaseVelocity_data()
    {
        QTest::addColumn<double>("velocity");
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("initial");
        QTest::newRow("clamped") << 100.0 << 10.0 << 3.2;
        QTest::newRow("no division below one point") << 2.0 << 0.5 << 2.0;
        QTest::newRow("negative distance") << -50.0 << -25.0 << -2.0;
        QTest::newRow("not a number") << std::nan("") << 10.0 << 3.2;
    }

    void releaseVelocity()
    {
        QFETCH(double, velocity);
        QFETCH(double, distance);
        QFETCH(double, initial);
        const Spring s = Spring::release(velocity, distance);
        QCOMPARE(s.initialVelocity, initial);
        QCOMPARE(s.stiffness, 385.5);
        QCOMPARE(s.damping, 32.2);
    }

    void springsSettleAtTheirTarget()
    {
        for (const Spring &s : {Springs::standard, Springs::quick, Springs::bouncy, Spring::release(3, 1)}) {
            QCOMPARE(s.valueAt(0), 0.0);
            QVERIFY(std::abs(s.valueAt(s.settlingTime() + 0.01) - 1) < 0.002);
        }
        // A bouncy spring overshoots; a critically damped one does not.
        double peak = 0;
        for (int i = 1; i < 200; ++i)
            peak = std::max(peak, Springs::bouncy.valueAt(i / 200.0));
        QVERIFY(peak > 1.01);
        const Spring critical = Spring::fromResponse(0.5, 1.0);
        for (int i = 1; i < 200; ++i)
            QVERIFY(critical.valueAt(i / 100.0) <= 1.0 + 1e-9);
    }

    void nextFramePlay_data()
    {
        QTest::addColumn<double>("frameOffset");
        QTest::addColumn<bool>("runs");
        QTest::newRow("same timestamp waits") << 0.0 << false;
        QTest::newRow("earlier waits") << -0.01 << false;
        QTest::newRow("later runs") << 0.001 << true;
    }

    void nextFramePlay()
    {
        QFETCH(double, frameOffset);
        QFETCH(bool, runs);
        int posed = 0, played = 0;
        auto pending = PendingPlay::play([&] { ++posed; }, [&] { ++played; }, false);
        QCOMPARE(posed, 1);
        QCOMPARE(played, 0);
        pending->tick(pending->poseTime() + frameOffset);
        QCOMPARE(played, runs ? 1 : 0);
        QCOMPARE(pending->isPending(), !runs);
        pending->tick(pending->poseTime() + 1);
        QCOMPARE(played, 1);
        QVERIFY(!pending->isPending());
    }

    void cancelIsFinalAndRepeatable()
    {
        int played = 0;
        auto pending = PendingPlay::play({}, [&] { ++played; }, false);
        pending->cancel();
        pending->cancel();
        pending->tick(pending->poseTime() + 1);
        QCOMPARE(played, 0);
        QVERIFY(!pending->isPending());
    }

    void playRunsOnARealFrame()
    {
        int played = 0;
        auto pending = PendingPlay::play({}, [&] { ++played; });
        QTRY_COMPARE(played, 1);
        QVERIFY(!pending->isPending());
    }

    void animatedValuesFollowTheManualDriver()
    {
        test::UiEnvironment ui;
        AnimatedValue v(0);
        v.animateTo(1, Timing{Curve::linear(), 0.2});
        ui.animations().advance(100);
        QVERIFY(std::abs(v.value() - 0.5) < 0.02);
        ui.animations().advance(150);
        QCOMPARE(v.value(), 1.0);
        QVERIFY(!v.isAnimating());
        v.animateTo(0, std::monostate{});
        QCOMPARE(v.value(), 0.0);
    }
};

QTEST_MAIN(TestMotion)
#include "tst_ds_motion.moc"
