#include "PactedKit/Habits/WeekBoundary.h"

#include <QtTest/QTest>

#include <limits>

using namespace pacted;

class TestHabitsWeekBoundary : public QObject
{
    Q_OBJECT
private slots:
    void offsets_data()
    {
        QTest::addColumn<qint64>("weekday");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("offset");
        QTest::newRow("Sunday from Saturday") << 1LL << 7LL << 1LL;
        QTest::newRow("Saturday from Sunday") << 7LL << 1LL << 6LL;
        QTest::newRow("same day") << 3LL << 3LL << 0LL;
        QTest::newRow("Monday from Saturday") << 2LL << 7LL << 2LL;
        QTest::newRow("15 from 1") << 15LL << 1LL << 0LL;
        QTest::newRow("0 from 6") << 0LL << 6LL << 1LL;
        QTest::newRow("-8 from 0") << -8LL << 0LL << 6LL;
        QTest::newRow("extremes do not overflow") << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max()
                                                  << 6LL;
    }
    void offsets()
    {
        QFETCH(qint64, weekday);
        QFETCH(qint64, first);
        QFETCH(qint64, offset);
        QCOMPARE(WeekBoundary::weekdayOffset(weekday, first), offset);
    }
    void daysIntoWeek_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<qint64>("offset");
        QTest::newRow("Monday weeks, Sunday") << 2 << QDate(2025, 1, 5) << 6LL;
        QTest::newRow("Monday weeks, Monday") << 2 << QDate(2025, 1, 6) << 0LL;
        QTest::newRow("Monday weeks, Wednesday") << 2 << QDate(2025, 1, 8) << 2LL;
        QTest::newRow("Sunday weeks, Sunday") << 1 << QDate(2025, 1, 5) << 0LL;
        QTest::newRow("Sunday weeks, Saturday") << 1 << QDate(2025, 1, 11) << 6LL;
    }
    void daysIntoWeek()
    {
        QFETCH(int, first);
        QFETCH(QDate, day);
        QFETCH(qint64, offset);
        const auto calendar = makeGregorianCalendar(QTimeZone::utc(), first, QLocale::c());
        QCOMPARE(WeekBoundary::daysIntoWeek(QDateTime(day, QTime(12, 0), QTimeZone::utc()), calendar), offset);
    }
    void zoneDecidesTheDay()
    {
        const QDateTime lateMonday(QDate(2025, 1, 6), QTime(23, 30), QTimeZone::utc());
        const auto utc = makeGregorianCalendar(QTimeZone::utc(), 2, QLocale::c());
        const auto east = makeGregorianCalendar(QTimeZone(3 * 3600), 2, QLocale::c());
        QCOMPARE(WeekBoundary::daysIntoWeek(lateMonday, utc), 0);
        QCOMPARE(WeekBoundary::daysIntoWeek(lateMonday, east), 1);
        const int first = WeekBoundary::currentFirstWeekday();
        QVERIFY(first >= 1 && first <= 7);
    }
};

QTEST_GUILESS_MAIN(TestHabitsWeekBoundary)
#include "tst_habits_weekboundary.moc"
