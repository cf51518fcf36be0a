#include "Pacted/DesignSystem/TodayMetrics.h"

#include <QtTest/QTest>

using namespace pacted::ds;
using Role = TodayType::Role;

Q_DECLARE_METATYPE(pacted::ds::TodayRamp::Entry)

class TestTodayMetrics : public QObject
{
    Q_OBJECT
private slots:
    void rowPresets()
    {
        const auto &s = TodayRowMetrics::standard();
        const auto &c = TodayRowMetrics::compact();
        QCOMPARE(s.pitch, 36.0);
        QCOMPARE(c.pitch, 28.0);
        QCOMPARE(s.boxTop, 2.5);
        QCOMPARE(c.factSize, 12.5);
        // the larger Today-row box (17, hit 44) and the compact one (16, hit 28)
        QCOMPARE(s.box.side, 17.0);
        QCOMPARE(s.box.hitWidth, 44.0);
        QCOMPARE(c.box.side, 16.0);
        QCOMPARE(c.box.hitHeight, 28.0);
        // equal only when the boxes are equal field by field
        TodayRowMetrics other = s;
        other.box = s.box.withStroke(2);
        QVERIFY(other != s);
    }

    void desktopRamp_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<TodayRamp::Entry>("entry");
        QTest::newRow("slip title") << int(Role::slipTitle) << TodayRamp::Entry{15.5, 20, QFont::DemiBold};
        QTest::newRow("time chip") << int(Role::timeChip) << TodayRamp::Entry{11, 15, QFont::Bold};
        QTest::newRow("eyebrow") << int(Role::eyebrow) << TodayRamp::Entry{10.5, std::nullopt, QFont::Bold};
        QTest::newRow("page body") << int(Role::pageBody) << TodayRamp::Entry{13, 20, QFont::Normal};
        QTest::newRow("menu note") << int(Role::menuNote) << TodayRamp::Entry{11.5, std::nullopt, QFont::Normal};
    }

    void desktopRamp()
    {
        QFETCH(int, role);
        QFETCH(TodayRamp::Entry, entry);
        QVERIFY(TodayRamp::entry(Role(role)) == entry);
    }

    void rampFonts()
    {
        QVERIFY(TodayRamp::font(Role::why).italic());
        QCOMPARE(TodayRamp::font(Role::display).families().value(0), QStringLiteral("Noto Serif Display"));
        QCOMPARE(TodayRamp::font(Role::timeChip).weight(), QFont::Bold);
    }
};

QTEST_MAIN(TestTodayMetrics)
#include "tst_ds_todaymetrics.moc"
