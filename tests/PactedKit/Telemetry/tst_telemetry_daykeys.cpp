#include "PactedKit/Telemetry/DayBoundary.h"

#include <QtTest/QtTest>

#include <ctime>

using namespace pacted;

namespace {
void setDeviceZone(const char *zone)
{
    qputenv("TZ", zone);
    ::tzset();
}
} // namespace

class DayKeysTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setDeviceZone("America/New_York");
        DayBoundary::configure(std::nullopt, std::nullopt);
    }

    void keys_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("key");
        const QTimeZone ny("America/New_York");
        QTest::newRow("23:30 on 31 December") << QDateTime(QDate(2025, 12, 31), QTime(23, 30), ny) << "2025-12-31";
        QTest::newRow("midnight starts the new day") << QDateTime(QDate(2026, 1, 1), QTime(0, 0), ny) << "2026-01-01";
        QTest::newRow("a UTC moment in the evening before")
            << QDateTime(QDate(2026, 1, 1), QTime(3, 0), Qt::UTC) << "2025-12-31";
        QTest::newRow("a year before 1000") << QDateTime(QDate(999, 6, 1), QTime(12, 0), ny) << "0999-06-01";
    }
    void keys()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, key);
        QCOMPARE(formatLocalDayKey(at), key);
        QCOMPARE(DayBoundary::dayKey(at), key);
    }

    void dateFromDayKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        QTest::newRow("a day") << "2026-03-08" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("today") << "today" << false;
        QTest::newRow("no such day") << "2026-02-30" << false;
        QTest::newRow("Arabic digits") << QString::fromUtf8("\u0662\u0660\u0662\u0666-03-08") << false;
    }
    void dateFromDayKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        const auto date = DayBoundary::dateFromDayKey(key);
        QCOMPARE(date.has_value(), valid);
        if (valid) {
            QCOMPARE(date->toTimeZone(QTimeZone("America/New_York")).time(), QTime(0, 0));
            QCOMPARE(formatLocalDayKey(*date), key);
        }
    }

    void theZoneChangesOnlyAtConfigure()
    {
        const QDateTime at(QDate(2026, 5, 1), QTime(2, 0), Qt::UTC); // 22:00 the day before in New York
        setDeviceZone("Europe/Berlin");
        QCOMPARE(formatLocalDayKey(at), QStringLiteral("2026-04-30"));
        DayBoundary::configure(QStringLiteral("04:00"), QStringLiteral("America/New_York"));
        QCOMPARE(formatLocalDayKey(at), QStringLiteral("2026-05-01"));
        QCOMPARE(DayBoundary::offsetMinutes(), 0);
        setDeviceZone("America/New_York");
        DayBoundary::configure(std::nullopt, std::nullopt);
    }
};

QTEST_GUILESS_MAIN(DayKeysTest)
#include "tst_telemetry_daykeys.moc"
