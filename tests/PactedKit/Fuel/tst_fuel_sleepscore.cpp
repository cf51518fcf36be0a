#include "PactedKit/Fuel/SleepScore.h"

#include <QtTest/QTest>

using namespace pacted;

Q_DECLARE_METATYPE(std::vector<double>)

namespace {
const QUuid person = QUuid::fromString(QStringLiteral("{33333333-3333-3333-3333-333333333333}"));

SleepDay night(const QString &date, std::optional<QString> end = std::nullopt, QUuid user = person)
{
    SleepDay d;
    d.userId = user;
    d.date = date;
    d.sleepEnd = std::move(end);
    return d;
}

QDateTime utc(const QString &text) { return QDateTime::fromString(text, Qt::ISODate).toUTC(); }
} // namespace

class TestFuelSleepScore : public QObject
{
    Q_OBJECT
private slots:
    void wholeNights()
    {
        QCOMPARE(SleepScore::compute({}), (SleepScore::Breakdown{23, 0, 0, 100, 0, 75}));
        SleepScore::Input good{450, 480, 270, 80, 100, 30, 3, {}, std::vector<double>{180, 200, 170}};
        QCOMPARE(SleepScore::compute(good), (SleepScore::Breakdown{96, 100, 100, 82, 100, 86}));
        good.coreMin = 0;
        QCOMPARE(SleepScore::compute(good).score, 96);
    }
    void duration_data()
    {
        QTest::addColumn<double>("asleep");
        QTest::addColumn<double>("component");
        QTest::newRow("none") << 0.0 << 0.0;
        QTest::newRow("2.5 hours") << 150.0 << 30.0;
        QTest::newRow("5 hours") << 300.0 << 60.0;
        QTest::newRow("6 hours") << 360.0 << 80.0;
        QTest::newRow("7 hours") << 420.0 << 100.0;
        QTest::newRow("9 hours") << 540.0 << 100.0;
        QTest::newRow("10 hours") << 600.0 << 92.5;
        QTest::newRow("11 hours") << 660.0 << 85.0;
        QTest::newRow("floor") << 700.0 << 85.0;
    }
    void duration()
    {
        QFETCH(double, asleep);
        QFETCH(double, component);
        QCOMPARE(SleepScore::durationComponent(asleep), component);
    }
    void roundsHalvesAway()
    {
        SleepScore::Input tenHours;
        tenHours.asleepMin = 600;
        QCOMPARE(SleepScore::compute(tenHours).duration, 93);
    }
    void efficiencyAndRest()
    {
        QCOMPARE(SleepScore::efficiencyComponent(480, 500), 100.0);
        QCOMPARE(SleepScore::efficiencyComponent(250, 500), 0.0);
        QCOMPARE(SleepScore::efficiencyComponent(480, 0), 0.0);
        QCOMPARE(SleepScore::restfulnessComponent(30, 100), 0.0);
        QCOMPARE(SleepScore::restfulnessComponent(1, 20), 100.0);
        QCOMPARE(SleepScore::restfulnessComponent(0, 0), 100.0);
        QCOMPARE(SleepScore::restfulnessComponent(3, 30), 82.0);
    }
    void stages()
    {
        QCOMPARE(SleepScore::stagesComponent(80, 100, 450), 100.0);
        QCOMPARE(SleepScore::stagesComponent(0, 0, 0), 0.0);
        QCOMPARE(SleepScore::stagesComponent(22.5, 45, 450), 0.0);  // 5 % deep, 10 % REM
        QCOMPARE(SleepScore::stagesComponent(157.5, 157.5, 450), 0.0); // 35 % each
    }
    void consistency_data()
    {
        QTest::addColumn<std::vector<double>>("minutes");
        QTest::addColumn<qint64>("component");
        QTest::newRow("either side of midnight") << std::vector<double>{1430, 10} << 89LL;
        QTest::newRow("twelve hours apart") << std::vector<double>{0, 720} << 0LL;
        QTest::newRow("identical") << std::vector<double>{200, 200, 200} << 100LL;
        QTest::newRow("single") << std::vector<double>{200} << 75LL;
        QTest::newRow("negative folds into the day") << std::vector<double>{-10, 10} << 89LL;
    }
    void consistency()
    {
        QFETCH(std::vector<double>, minutes);
        QFETCH(qint64, component);
        SleepScore::Input input;
        input.midpointLocalMinutes = minutes;
        QCOMPARE(SleepScore::compute(input).consistency, component);
    }
    void consistencyFromEpochMilliseconds()
    {
        SleepScore::Input input;
        // 23:50 and 00:10 UTC on consecutive nights.
        input.midpointsMs = {double(utc("2024-03-09T23:50:00Z").toMSecsSinceEpoch()),
                             double(utc("2024-03-11T00:10:00Z").toMSecsSinceEpoch())};
        QCOMPARE(SleepScore::compute(input).consistency, 89);
    }
    void nonFiniteInputIsNotUndefined()
    {
        SleepScore::Input input;
        input.asleepMin = std::numeric_limits<double>::quiet_NaN();
        input.inBedMin = 400;
        const auto result = SleepScore::compute(input);
        QVERIFY(result.score >= 0 && result.score <= 100);
        QVERIFY(result.efficiency >= 0 && result.efficiency <= 100);
    }
    void nightKeys()
    {
        const auto instant = utc("2024-03-10T04:30:00Z"); // 23:30 on the 9th at UTC-5
        QCOMPARE(SleepNightChronology::nightKey(instant, QTimeZone(-5 * 3600)), QStringLiteral("2024-03-09"));
        QCOMPARE(SleepNightChronology::nightKey(instant, QTimeZone::utc()), QStringLiteral("2024-03-10"));
    }
    void lastNight_data()
    {
        QTest::addColumn<QList<SleepDay>>("days");
        QTest::addColumn<QString>("winner");
        QTest::newRow("today's end beats yesterday's")
            << QList<SleepDay>{night("2024-03-09", "2024-03-09T07:10:00Z"), night("2024-03-10", "2024-03-10T06:50:00Z")}
            << "2024-03-10";
        QTest::newRow("today without an end ranks at midnight")
            << QList<SleepDay>{night("2024-03-09", "2024-03-09T07:10:00Z"), night("2024-03-10")} << "2024-03-10";
        QTest::newRow("yesterday ending today is skipped")
            << QList<SleepDay>{night("2024-03-08", "2024-03-08T07:00:00Z"), night("2024-03-09", "2024-03-10T06:00:00Z")}
            << "";
        QTest::newRow("end after now is skipped")
            << QList<SleepDay>{night("2024-03-10", "2024-03-10T09:30:00Z"), night("2024-03-09", "2024-03-09T07:00:00Z")}
            << "2024-03-09";
        QTest::newRow("unreadable end is skipped")
            << QList<SleepDay>{night("2024-03-10", "soon"), night("2024-03-09", "2024-03-09T07:00:00Z")} << "2024-03-09";
        QTest::newRow("outside the window") << QList<SleepDay>{night("2024-03-07"), night("2024-03-12")} << "";
        QTest::newRow("empty") << QList<SleepDay>{} << "";
        QTest::newRow("same end: smaller user id wins")
            << QList<SleepDay>{night("2024-03-10", "2024-03-10T06:00:00Z",
                                     QUuid::fromString(QStringLiteral("{ffffffff-0000-0000-0000-000000000000}"))),
                               night("2024-03-10", "2024-03-10T06:00:00Z",
                                     QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}")))}
            << "00000000-0000-0000-0000-00000000000A";
    }
    void lastNight()
    {
        QFETCH(QList<SleepDay>, days);
        QFETCH(QString, winner);
        const auto now = utc("2024-03-10T09:00:00Z");
        const auto found = SleepNightChronology::lastNight(std::vector<SleepDay>(days.begin(), days.end()), now,
                                                           QTimeZone::utc());
        QString got;
        if (found)
            got = winner.contains('#') || winner.size() == 10 ? found->date : wire::uuidText(found->userId);
        QCOMPARE(got, winner);
        QVERIFY(!SleepNightChronology::lastNight(std::vector<SleepDay>(days.begin(), days.end()), QDateTime(),
                                                 QTimeZone::utc()));
    }
    void nightZones()
    {
        auto day = night("2024-03-10");
        day.timeZone = QStringLiteral("Nowhere/Special");
        QCOMPARE(SleepNightChronology::timeZone(day, QTimeZone(3600)), QTimeZone(3600));
        day.timeZone = QStringLiteral("Europe/Paris");
        QCOMPARE(SleepNightChronology::timeZone(day, QTimeZone(3600)).id(), QByteArray("Europe/Paris"));
    }
    void spans()
    {
        auto day = night("2024-03-10", "2024-03-10T06:50:00Z");
        day.sleepStart = QStringLiteral("2024-03-09T22:45:00Z");
        day.timeZone = QStringLiteral("Nowhere/Special");
        QCOMPARE(SleepNightChronology::spanText(day, QLocale(QLocale::English, QLocale::UnitedKingdom), QTimeZone::utc()),
                 std::optional<QString>(QStringLiteral("22:45 \u2013 06:50")));
        const auto us = SleepNightChronology::spanText(day, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc());
        QVERIFY(us && us->contains("10:45") && us->contains("6:50") && us->contains(QStringLiteral(" \u2013 ")));
        day.sleepStart = QStringLiteral("2024-03-10T06:51:00Z");
        QVERIFY(!SleepNightChronology::spanText(day, QLocale::c(), QTimeZone::utc()));
        day.sleepStart.reset();
        QVERIFY(!SleepNightChronology::spanText(day, QLocale::c(), QTimeZone::utc()));
    }
};

QTEST_GUILESS_MAIN(TestFuelSleepScore)
#include "tst_fuel_sleepscore.moc"
