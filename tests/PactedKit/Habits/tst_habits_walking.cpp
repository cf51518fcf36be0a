#include "PactedKit/Habits/HabitHealthWalking.h"

#include <QtTest/QTest>

using namespace pacted;
namespace W = HabitHealthWalkingDuration;

namespace {

const QTimeZone zone = QTimeZone(QByteArrayLiteral("Europe/Berlin"));
const QDateTime asOf(QDate(2024, 5, 10), QTime(20, 0), zone);

QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute, second), zone);
}

HabitHealthWalkingWorkoutSample walk(QDateTime start, QDateTime end, double minutes, bool walking = true,
                                     QUuid id = QUuid::createUuid())
{
    return {id, start, end, minutes, walking};
}

} // namespace

class TestHabitsWalking : public QObject
{
    Q_OBJECT
private slots:
    void overlappingWalksCountOnce()
    {
        const auto walked = W::result({walk(at(10, 10, 15), at(10, 10, 45), 30), walk(at(10, 10, 0), at(10, 10, 30), 30)},
                                      "2024-05-10", asOf, zone);
        QVERIFY(walked);
        QCOMPARE(walked->minutes, 45.0);
        QCOMPARE(walked->periodEnd, at(10, 10, 45));
        QVERIFY(!walked->meetsThreshold);
    }
    void credits_data()
    {
        QTest::addColumn<QList<HabitHealthWalkingWorkoutSample>>("samples");
        QTest::addColumn<double>("minutes"); // -1: no result
        QTest::newRow("recorded duration caps") << QList{walk(at(10, 10, 0), at(10, 10, 30), 20)} << 20.0;
        QTest::newRow("inside an earlier walk")
            << QList{walk(at(10, 10, 0), at(10, 10, 30), 30), walk(at(10, 10, 5), at(10, 10, 20), 15)} << 30.0;
        QTest::newRow("zero recorded minutes") << QList{walk(at(10, 10, 0), at(10, 10, 30), 0)} << 0.0;
        QTest::newRow("start equals end") << QList{walk(at(10, 10, 0), at(10, 10, 0), 5)} << -1.0;
        QTest::newRow("across midnight") << QList{walk(at(9, 23, 50), at(10, 0, 20), 30)} << -1.0;
        QTest::newRow("still running") << QList{walk(at(10, 19, 30), asOf.addSecs(1), 30)} << -1.0;
        QTest::newRow("not a walk") << QList{walk(at(10, 10, 0), at(10, 10, 30), 30, false)} << -1.0;
        QTest::newRow("negative recorded minutes") << QList{walk(at(10, 10, 0), at(10, 10, 30), -3)} << -1.0;
        const auto shared = QUuid::createUuid();
        QTest::newRow("a repeated id after a selected one")
            << QList{walk(at(10, 10, 0), at(10, 10, 30), 30, true, shared), walk(at(10, 11, 0), at(10, 11, 30), 30, true, shared)}
            << 30.0;
        QTest::newRow("a repeated id after a skipped one")
            << QList{walk(at(10, 10, 0), at(10, 10, 30), 30, false, shared), walk(at(10, 11, 0), at(10, 11, 20), 20, true, shared)}
            << 20.0;
    }
    void credits()
    {
        QFETCH(QList<HabitHealthWalkingWorkoutSample>, samples);
        QFETCH(double, minutes);
        const auto walked = W::result(std::vector(samples.begin(), samples.end()), "2024-05-10", asOf, zone);
        QCOMPARE(walked ? walked->minutes : -1.0, minutes);
    }
    void window_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("counted");
        QTest::newRow("15 days before") << QDate(2024, 4, 25) << false;
        QTest::newRow("14 days before") << QDate(2024, 4, 26) << true;
        QTest::newRow("the reading's day") << QDate(2024, 5, 10) << true;
    }
    void window()
    {
        QFETCH(QDate, date);
        QFETCH(bool, counted);
        const QDateTime start(date, QTime(9, 0), zone);
        QCOMPARE(W::result({walk(start, start.addSecs(600), 10)}, date.toString(Qt::ISODate), asOf, zone).has_value(),
                 counted);
    }
    void thresholds()
    {
        const std::vector samples{walk(at(10, 10, 0), at(10, 10, 30), 30)};
        QVERIFY(!W::result(samples, "2024-05-10", asOf, zone, 0.0));
        QVERIFY(!W::result(samples, "2024-05-10", asOf, zone, -5.0));
        QVERIFY(!W::result(samples, "2024-05-10", asOf, zone, std::numeric_limits<double>::quiet_NaN()));
        QCOMPARE(W::result(samples, "2024-05-10", asOf, zone, 30.0)->meetsThreshold, std::optional<bool>(true));
        QCOMPARE(W::result(samples, "2024-05-10", asOf, zone, 30.5)->meetsThreshold, std::optional<bool>(false));
        const std::vector none{walk(at(10, 10, 0), at(10, 10, 30), 0)};
        QCOMPARE(W::result(none, "2024-05-10", asOf, zone, 10.0)->meetsThreshold, std::optional<bool>(false));
        QVERIFY(!W::result(samples, "2024-5-10", asOf, zone));
    }
    void observationsPerDay()
    {
        const auto observed = W::observations({walk(at(10, 8, 0), at(10, 8, 40), 40), walk(at(9, 18, 0), at(9, 18, 25), 25),
                                               walk(at(9, 7, 0), at(9, 7, 10), 10, false)},
                                              asOf, zone);
        QCOMPARE(observed.size(), 2u);
        QCOMPARE(observed[0].date, QStringLiteral("2024-05-09"));
        QCOMPARE(observed[0].value, 25.0);
        QCOMPARE(observed[1].date, QStringLiteral("2024-05-10"));
        for (const auto &o : observed) {
            QCOMPARE(o.metric, HabitHealthMetric::workoutMin);
            QCOMPARE(o.observedAt, QStringLiteral("2024-05-10T18:00:00.000Z"));
            QCOMPARE(o.timezone, QStringLiteral("Europe/Berlin"));
            QVERIFY(o.toJson());
        }
        QCOMPARE(observed[1].periodEnd, QStringLiteral("2024-05-10T06:40:00.000Z"));
    }
    void observationRefusals()
    {
        const HabitHealthWalkingDurationResult walked{"2024-05-10", 30, at(10, 10, 30), std::nullopt};
        QVERIFY(W::observation(walked, asOf, zone));
        QVERIFY(!W::observation(walked, at(10, 10, 0), zone)); // read before the walk ended
        auto otherDay = walked;
        otherDay.day = "2024-05-09";
        QVERIFY(!W::observation(otherDay, asOf, zone));
        auto negative = walked;
        negative.minutes = -1;
        QVERIFY(!W::observation(negative, asOf, zone));
    }
};

QTEST_GUILESS_MAIN(TestHabitsWalking)
#include "tst_habits_walking.moc"
