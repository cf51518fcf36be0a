#include "PactedKit/Calendar/Temporal.h"

#include <QtTest/QTest>

using namespace pacted;

class TstRecordsTemporal : public QObject
{
    Q_OBJECT

private slots:
    void readsTheThreeForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expectedUtc"); // empty for absent
        QTest::newRow("fractional") << "2024-05-01T10:15:30.250Z" << "2024-05-01T10:15:30.250Z";
        QTest::newRow("plain") << "2024-05-01T10:15:30Z" << "2024-05-01T10:15:30.000Z";
        QTest::newRow("offset") << "2024-05-01T12:15:30+02:00" << "2024-05-01T10:15:30.000Z";
        QTest::newRow("day key in Berlin") << "2024-05-01" << "2024-04-30T22:00:00.000Z";
        QTest::newRow("day with trailing text") << "2024-05-01 junk" << "2024-04-30T22:00:00.000Z";
        QTest::newRow("garbage") << "soon" << "";
        QTest::newRow("empty") << "" << "";
    }
    void readsTheThreeForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, expectedUtc);
        const auto instant = Temporal::date(text, QTimeZone("Europe/Berlin"));
        if (expectedUtc.isEmpty()) {
            QVERIFY(!instant);
            return;
        }
        QVERIFY(instant);
        QCOMPARE(instant->toUTC().toString(Qt::ISODateWithMs), expectedUtc);
    }

    void absentTextGivesAbsent()
    {
        QVERIFY(!Temporal::date(std::nullopt, QTimeZone::utc()));
    }

    void compactDue()
    {
        const QLocale en(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(Temporal::compactDue("2024-03-03", en, QTimeZone::utc()), QStringLiteral("Mar 3"));
        QCOMPARE(Temporal::compactDue("later", en, QTimeZone::utc()), QStringLiteral("later"));
        // The day is the one the instant falls on in the zone, in the locale's order.
        const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
        QCOMPARE(Temporal::compactDue("2024-03-03T23:30:00Z", gb, QTimeZone("Europe/Berlin")), QStringLiteral("4 Mar"));
        QCOMPARE(Temporal::compactDue("2024-03-03T23:30:00Z", gb, QTimeZone("America/New_York")), QStringLiteral("3 Mar"));
    }

    // Day and month come in the locale's own order and words, not in a fixed US pattern.
    void daysInTheLocalesOrder_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("dateTemplate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("US month and day") << "en_US" << "MMMd" << "Mar 3";
        QTest::newRow("British month and day") << "en_GB" << "MMMd" << "3 Mar";
        QTest::newRow("German month and day") << "de_DE" << "MMMd" << QStringLiteral("3. M\u00e4rz");
        QTest::newRow("French month and day") << "fr_FR" << "MMMd" << "3 mars";
        QTest::newRow("Japanese month and day") << "ja_JP" << "MMMd" << QStringLiteral("3\u67083\u65e5");
        QTest::newRow("US weekday") << "en_US" << "EEE" << "Sun";
        QTest::newRow("German weekday") << "de_DE" << "EEE" << "So";
        QTest::newRow("French weekday") << "fr_FR" << "EEE" << "dim.";
        QTest::newRow("British full date") << "en_GB" << "EEEEMMMMd" << "Sunday, 3 March";
        QTest::newRow("US full date") << "en_US" << "EEEEMMMMd" << "Sunday, March 3";
        QTest::newRow("letters only count") << "en_GB" << "MMM d" << "3 Mar";
    }

    void daysInTheLocalesOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QString, dateTemplate);
        QFETCH(QString, expected);
        QCOMPARE(Temporal::localizedString(QDate(2024, 3, 3), dateTemplate, QLocale(locale)), expected);
    }

    // A clock time follows the locale's clock and the zone's offset at that moment.
    void timesInTheZoneAndTheLocalesClock_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("US clock, New York winter") << "en_US" << "America/New_York" << "9:30 AM";
        QTest::newRow("German clock, Berlin winter") << "de_DE" << "Europe/Berlin" << "15:30";
        QTest::newRow("British clock, UTC") << "en_GB" << "UTC" << "14:30";
    }

    void timesInTheZoneAndTheLocalesClock()
    {
        QFETCH(QString, locale);
        QFETCH(QString, zone);
        QFETCH(QString, expected);
        const QDateTime moment(QDate(2024, 1, 15), QTime(14, 30), QTimeZone::utc());
        QString text = Temporal::localizedString(moment, QStringLiteral("jmm"), QTimeZone(zone.toLatin1()), QLocale(locale));
        text.replace(QChar(0x202F), QLatin1Char(' '));
        QCOMPARE(text, expected);
    }
};

QTEST_GUILESS_MAIN(TstRecordsTemporal)
#include "tst_records_temporal.moc"
