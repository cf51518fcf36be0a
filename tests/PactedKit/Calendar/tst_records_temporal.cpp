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
    }
};

QTEST_GUILESS_MAIN(TstRecordsTemporal)
#include "tst_records_temporal.moc"
