#include "PactedKit/Today/TodayCardCopy.h"
#include "PactedKit/Today/TodayCardFormat.h"
#include "PactedKit/Today/TodayCardTime.h"

#include <QtTest/QtTest>

using namespace pacted;

namespace {

const QTimeZone berlin("Europe/Berlin");
const QLocale us(QStringLiteral("en_US"));

QDateTime at(const QString &text)
{
    QDateTime local = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    local.setTimeZone(berlin);
    return local;
}

} // namespace

class TodayCardTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void parseInstants_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::newRow("zulu") << "2026-03-09T14:30:00Z" << true;
        QTest::newRow("fraction") << "2026-03-09T14:30:00.250Z" << true;
        QTest::newRow("offset") << "2026-03-09T14:30:00+02:00" << true;
        QTest::newRow("space") << "2026-03-09 14:30" << false;
        QTest::newRow("bare day") << "2026-03-09" << false;
    }

    void parseInstants()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QCOMPARE(TodayCardTime::parseInstant(text).has_value(), reads);
    }

    void noonOfDays()
    {
        const QDateTime noon = at("2026-03-09 12:00");
        QCOMPARE(TodayCardTime::noonOfDay("2026-03-09", berlin), std::optional<QDateTime>(noon));
        QCOMPARE(TodayCardTime::noonOfDay("2026-3-9", berlin), std::optional<QDateTime>(noon));
        QCOMPARE(TodayCardTime::noonOfDay("2026--03-09", berlin), std::optional<QDateTime>(noon));
        QVERIFY(!TodayCardTime::noonOfDay("2026-03", berlin));
        QVERIFY(!TodayCardTime::noonOfDay("2026-03-09-01", berlin));
    }

    void timesAndRanges()
    {
        QCOMPARE(TodayCardFormat::shortTimeLabel(at("2026-03-09 09:30"), berlin, us), QStringLiteral("9:30 AM"));
        QVERIFY(!TodayCardFormat::shortTimeLabel(at("2026-03-09 09:30"), berlin, us).contains(QChar(0x202F)));
        QCOMPARE(TodayCardFormat::dayLabel(at("2026-06-03 09:30"), berlin, us), QStringLiteral("Jun 3"));
        QCOMPARE(TodayCardFormat::timeRange(at("2026-03-09 09:00"), at("2026-03-09 10:30"), berlin, us),
                 QStringLiteral("9:00 to 10:30 AM"));
        QCOMPARE(TodayCardFormat::timeRange(at("2026-03-09 11:30"), at("2026-03-09 12:15"), berlin, us),
                 QStringLiteral("11:30 AM to 12:15 PM"));
        const QLocale de(QStringLiteral("de_DE"));
        QCOMPARE(TodayCardFormat::timeRange(at("2026-03-09 09:00"), at("2026-03-09 10:30"), berlin, de),
                 QStringLiteral("09:00 to 10:30"));
        // The zone decides the wall clock.
        QCOMPARE(TodayCardFormat::shortTimeLabel(at("2026-03-09 09:30"), QTimeZone("UTC"), us),
                 QStringLiteral("8:30 AM"));
    }

    void relativeDue()
    {
        const QDateTime now = at("2026-03-09 22:30");
        QCOMPARE(TodayCardFormat::relativeDue("Due Mar 9", now, berlin, us), QStringLiteral("Due today"));
        QCOMPARE(TodayCardFormat::relativeDue("Due Mar 10", now, berlin, us), QStringLiteral("Due tomorrow"));
        QCOMPARE(TodayCardFormat::relativeDue("Due Mar 11", now, berlin, us), QStringLiteral("Due Mar 11"));
        QCOMPARE(TodayCardFormat::relativeDue("Due Mar 9 · 5 PM", now, berlin, us), QStringLiteral("Due Mar 9 · 5 PM"));
        QCOMPARE(TodayCardFormat::relativeDue("Mar 9", now, berlin, us), QStringLiteral("Mar 9"));
        QCOMPARE(TodayCardFormat::relativeDue("Due 9. März", now, berlin, us), QStringLiteral("Due 9. März"));
    }

    void cachedFormattersAgree()
    {
        const TodayCardFormat::Formatters formatters(us);
        QCOMPARE(formatters.timeRange(at("2026-03-09 09:00"), at("2026-03-09 10:30"), berlin),
                 TodayCardFormat::timeRange(at("2026-03-09 09:00"), at("2026-03-09 10:30"), berlin, us));
    }

    void shortTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("collapsed") << "Book   flights \t to\n Lisbon" << "Book flights to Lisbon";
        QTest::newRow("abbreviation") << "Call Dr. Smith about the lease, then email the landlord"
                                      << "Call Dr. Smith about the lease";
        QTest::newRow("initial") << "Email J. Doe about the venue contract. Then call the caterer"
                                 << "Email J. Doe about the venue contract";
        QTest::newRow("one-word clause") << "Groceries: milk, eggs, bread, butter and some cheese for Sunday"
                                         << QString::fromUtf8("Groceries: milk, eggs, bread, butter…");
        QTest::newRow("stop words") << "Sort the photos from the trip to the lake with the kids in June"
                                    << QString::fromUtf8("Sort the photos from the trip…");
        QTest::newRow("possessive") << QString::fromUtf8("Bring cake and balloons to Sam’s surprise party at eight tonight")
                                    << QString::fromUtf8("Bring cake and balloons to Sam…");
        QTest::newRow("one long word") << QString(50, QLatin1Char('x'))
                                       << QString(39, QLatin1Char('x')) + QString::fromUtf8("…");
        QTest::newRow("all stop words") << "the the the the the the the the the the the the the the"
                                        << QString::fromUtf8("the…");
    }

    void shortTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(TodayCardCopy::shortTitle(title, 40), expected);
    }

    void clauseBreaks()
    {
        QCOMPARE(TodayCardCopy::clauseBreak(". ", "See Mr. Xavier. Then go"), std::optional<qsizetype>(14));
        QVERIFY(!TodayCardCopy::clauseBreak(". ", "See Mr. X. Then go"));
        QVERIFY(!TodayCardCopy::clauseBreak(". ", "Meet e.g. Sam"));
        QCOMPARE(TodayCardCopy::trimTrailingPunctuation(QString::fromUtf8(" Plan – ,\t")), QStringLiteral("Plan"));
    }
};

QTEST_GUILESS_MAIN(TodayCardTextsTest)
#include "tst_today_cardtexts.moc"
