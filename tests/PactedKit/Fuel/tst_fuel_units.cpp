#include "PactedKit/Fuel/Units.h"
#include "PactedKit/Records/Profile.h"

#include <QtTest/QTest>

#include <limits>

using namespace pacted;

Q_DECLARE_METATYPE(UnitSystem)

class TestFuelUnits : public QObject
{
    Q_OBJECT
private slots:
    void preference_data()
    {
        QTest::addColumn<bool>("localeMetric");
        QTest::addColumn<bool>("hasProfile");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("metric");
        QTest::newRow("metric wins over an imperial locale") << false << true << std::optional<QString>("metric") << true;
        QTest::newRow("imperial wins over a metric locale") << true << true << std::optional<QString>("imperial") << false;
        QTest::newRow("capital M follows the locale") << false << true << std::optional<QString>("Metric") << false;
        QTest::newRow("unknown text follows the locale") << true << true << std::optional<QString>("si") << true;
        QTest::newRow("no preference") << true << true << std::optional<QString>() << true;
        QTest::newRow("no profile") << false << false << std::optional<QString>("metric") << false;
    }
    void preference()
    {
        QFETCH(bool, localeMetric);
        QFETCH(bool, hasProfile);
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, metric);
        Profile profile;
        profile.unitSystem = stored;
        QCOMPARE(Units::usesMetricUnits(hasProfile ? &profile : nullptr, localeMetric), metric);
    }
    void weights_data()
    {
        QTest::addColumn<UnitSystem>("system");
        QTest::addColumn<double>("kilograms");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << UnitSystem::metric << 72.0 << "72 kg";
        QTest::newRow("rounds down to whole") << UnitSystem::metric << 72.04 << "72 kg";
        QTest::newRow("rounds half up") << UnitSystem::metric << 72.05 << "72.1 kg";
        QTest::newRow("pounds") << UnitSystem::imperial << 70.0 << "154.3 lb";
        QTest::newRow("negative whole") << UnitSystem::metric << -3.0 << "-3 kg";
        QTest::newRow("not a number") << UnitSystem::metric << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("\u2014");
        QTest::newRow("infinite") << UnitSystem::imperial << std::numeric_limits<double>::infinity() << QStringLiteral("\u2014");
        QTest::newRow("beyond 64 bits") << UnitSystem::metric << 1e20 << "1e+20 kg";
    }
    void weights()
    {
        QFETCH(UnitSystem, system);
        QFETCH(double, kilograms);
        QFETCH(QString, text);
        QCOMPARE(Units::weightText(system, true, kilograms), text);
    }
    void weightConversions()
    {
        QCOMPARE(Units::kilogramsToPounds(1), 2.2046226218);
        QCOMPARE(Units::poundsToKilograms(2.2046226218), 1.0);
        QCOMPARE(Units::weightText(UnitSystem::metric, false, 72.05), QStringLiteral("72.1"));
        QCOMPARE(Units::displayWeight(UnitSystem::metric, 70), 70.0);
    }
    void heights_data()
    {
        QTest::addColumn<double>("cm");
        QTest::addColumn<qint64>("feet");
        QTest::addColumn<qint64>("inches");
        QTest::addColumn<QString>("metric");
        QTest::newRow("six feet") << 182.88 << 6LL << 0LL << "183 cm";
        QTest::newRow("five eleven") << 180.0 << 5LL << 11LL << "180 cm";
        QTest::newRow("inches carry") << 182.5 << 6LL << 0LL << "183 cm";
    }
    void heights()
    {
        QFETCH(double, cm);
        QFETCH(qint64, feet);
        QFETCH(qint64, inches);
        QFETCH(QString, metric);
        QCOMPARE(Units::feetAndInches(cm), (std::optional<Units::FeetAndInches>({feet, inches})));
        QCOMPARE(Units::heightText(UnitSystem::metric, cm), metric);
        QCOMPARE(Units::heightText(UnitSystem::imperial, cm), QStringLiteral("%1\u2032%2\u2033").arg(feet).arg(inches));
        QCOMPARE(Units::centimeters(6, 0), 182.88);
    }
    void unwritableHeights()
    {
        QVERIFY(!Units::feetAndInches(std::numeric_limits<double>::infinity()));
        QVERIFY(!Units::feetAndInches(1e300));
        QCOMPARE(Units::heightText(UnitSystem::metric, std::numeric_limits<double>::quiet_NaN()), QStringLiteral("\u2014"));
        QCOMPARE(Units::heightText(UnitSystem::imperial, 1e300), QStringLiteral("\u2014"));
    }
    void distances_data()
    {
        QTest::addColumn<UnitSystem>("system");
        QTest::addColumn<bool>("onePlace");
        QTest::addColumn<double>("meters");
        QTest::addColumn<QString>("text");
        QTest::newRow("999 m") << UnitSystem::metric << true << 999.0 << "999 m";
        QTest::newRow("1 km one place") << UnitSystem::metric << true << 1000.0 << "1.0 km";
        QTest::newRow("1 km two places") << UnitSystem::metric << false << 1000.0 << "1.00 km";
        QTest::newRow("150 m in feet") << UnitSystem::imperial << true << 150.0 << "492 ft";
        QTest::newRow("161 m in miles") << UnitSystem::imperial << true << 161.0 << "0.1 mi";
        QTest::newRow("5 km in miles") << UnitSystem::imperial << false << 5000.0 << "3.11 mi";
        QTest::newRow("not a number") << UnitSystem::metric << true << std::numeric_limits<double>::quiet_NaN()
                                      << QStringLiteral("\u2014");
        QTest::newRow("huge negative") << UnitSystem::metric << true << -1e300 << QStringLiteral("\u2014");
    }
    void distances()
    {
        QFETCH(UnitSystem, system);
        QFETCH(bool, onePlace);
        QFETCH(double, meters);
        QFETCH(QString, text);
        QCOMPARE(Units::distanceText(system, onePlace, meters), text);
    }
};

QTEST_GUILESS_MAIN(TestFuelUnits)
#include "tst_fuel_units.moc"
