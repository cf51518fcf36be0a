#include "Pacted/AppState/DailyNoteCalendarRange.h"

#include <QtTest/QtTest>

using namespace pacted;

namespace {

MacCalendar in(const char *zone)
{
    MacCalendar c;
    c.timeZone = QTimeZone(QByteArray(zone));
    c.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return c;
}

QDateTime at(const char *zone, QDate date, QTime time) { return QDateTime(date, time, QTimeZone(QByteArray(zone))); }

} // namespace

class DailyRangeTest : public QObject {
    Q_OBJECT
private slots:
    void defaultSpan_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("lower");
        QTest::addColumn<QDate>("upper");
        QTest::newRow("march") << QDate(2025, 3, 10) << QDate(2024, 3, 10) << QDate(2025, 4, 9);
        QTest::newRow("into next year") << QDate(2025, 12, 15) << QDate(2024, 12, 15) << QDate(2026, 1, 14);
        QTest::newRow("over february") << QDate(2025, 1, 31) << QDate(2024, 1, 31) << QDate(2025, 3, 2);
        QTest::newRow("leap day") << QDate(2024, 2, 29) << QDate(2023, 2, 28) << QDate(2024, 3, 30);
    }
    void defaultSpan()
    {
        QFETCH(QDate, day);
        QFETCH(QDate, lower);
        QFETCH(QDate, upper);
        const MacCalendar c = in("UTC");
        for (const QTime time : {QTime(0, 0), QTime(23, 59)}) {
            const auto bounds = MacDailyNoteCalendarRange::defaultBounds(at("UTC", day, time), c);
            QCOMPARE(bounds.first, at("UTC", lower, QTime(0, 0)));
            QCOMPARE(bounds.second, at("UTC", upper, QTime(0, 0)));
        }
    }

    void daysAreCalendarDaysNotSeconds()
    {
        const MacCalendar berlin = in("Europe/Berlin");
        const QDateTime moment = at("Europe/Berlin", QDate(2025, 3, 15), QTime(12, 0));
        const auto bounds = MacDailyNoteCalendarRange::defaultBounds(moment, berlin);
        const QDateTime dayStart = at("Europe/Berlin", QDate(2025, 3, 15), QTime(0, 0));
        QCOMPARE(dayStart.secsTo(bounds.second), qint64(719) * 3600);
        QCOMPARE(bounds.first, at("Europe/Berlin", QDate(2024, 3, 15), QTime(0, 0)));
    }

    void rangeIsWholeDays()
    {
        const MacCalendar utc = in("UTC");
        const QDate d(2025, 5, 6);
        const MacDailyNoteCalendarRange oneDay({at("UTC", d, QTime(8, 0)), at("UTC", d, QTime(23, 59, 59))}, utc);
        QCOMPARE(oneDay.lowerBound, oneDay.upperBound);
        QCOMPARE(oneDay.upperBound, at("UTC", d, QTime(0, 0)));
        const MacDailyNoteCalendarRange reversed({at("UTC", d.addDays(3), QTime(1, 0)), at("UTC", d, QTime(5, 0))}, utc);
        QCOMPARE(reversed.lowerBound, at("UTC", d, QTime(0, 0)));
        QCOMPARE(reversed.upperBound, reversed.lowerBound);
        // The day is the calendar's, not the system's.
        const QDateTime instant(QDate(2024, 3, 9), QTime(23, 30), Qt::UTC);
        const MacDailyNoteCalendarRange tokyo({instant, instant}, in("Asia/Tokyo"));
        QCOMPARE(tokyo.lowerBound.toUTC(), QDateTime(QDate(2024, 3, 9), QTime(15, 0), Qt::UTC));
    }

    void localizedCalendar()
    {
        MacCalendar bare;
        bare.timeZone = QTimeZone(QByteArray("Asia/Tokyo"));
        const MacCalendar filled = MacDailyNoteCalendarRange::localizedCalendar(bare);
        QVERIFY(filled.locale);
        QVERIFY(filled.localeFollowsSystem);
        QCOMPARE(filled.timeZone, bare.timeZone);
        MacCalendar french = bare;
        french.locale = QLocale(QLocale::French, QLocale::France);
        const MacCalendar kept = MacDailyNoteCalendarRange::localizedCalendar(french);
        QCOMPARE(kept.locale->name(), QStringLiteral("fr_FR"));
        QVERIFY(!kept.localeFollowsSystem);
    }
};

QTEST_GUILESS_MAIN(DailyRangeTest)
#include "tst_appstate_dailyrange.moc"
