#include "PactedKit/Today/NameBasedUUID.h"
#include "PactedKit/Today/TodayFocusSessionSummary.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::TodayNoteEmbed;

class TodayIdentifiersTest : public QObject
{
    Q_OBJECT

private slots:
    void sectionBlockVector()
    {
        const QUuid owner = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001"));
        const auto id = todaySectionBlockID(owner, QStringLiteral("2025-03-14"), Kind::top3);
        QCOMPARE(id, std::optional<QString>(QStringLiteral("blk_5d9f5d8c-1f53-5c3f-af4d-9e33dde7309f")));
    }

    void sectionBlockShape()
    {
        const QUuid owner = QUuid::fromString(QStringLiteral("ABCDEF01-2345-6789-ABCD-EF0123456789"));
        for (Kind kind : {Kind::top3, Kind::quickWins, Kind::habits}) {
            const auto id = todaySectionBlockID(owner, QStringLiteral("2024-02-29"), kind);
            QVERIFY(id);
            QCOMPARE(id->size(), 40);
            QCOMPARE(id->at(18), QLatin1Char('5'));
            QVERIFY(QStringLiteral("89ab").contains(id->at(23)));
            QCOMPARE(*id, id->toLower());
            QCOMPARE(id, todaySectionBlockID(owner, QStringLiteral("2024-02-29"), kind));
        }
        // The owner is lower-cased before hashing.
        const QString name = QStringLiteral("abcdef01-2345-6789-abcd-ef0123456789/2024-02-29/today_habits");
        QCOMPARE(*todaySectionBlockID(owner, QStringLiteral("2024-02-29"), Kind::habits),
                 QStringLiteral("blk_") + stableUUID(name, todaySectionNamespace()).toString(QUuid::WithoutBraces));
        QVERIFY(!todaySectionBlockID(owner, QStringLiteral("2024-13-01"), Kind::top3));
    }

    void dayKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        QTest::newRow("2024 leap") << "2024-02-29" << true;
        QTest::newRow("2000 leap") << "2000-02-29" << true;
        QTest::newRow("year zero") << "0000-01-01" << true;
        QTest::newRow("2023") << "2023-02-29" << false;
        QTest::newRow("1900") << "1900-02-29" << false;
        QTest::newRow("nine bytes") << "2024-2-09" << false;
        QTest::newRow("month 13") << "2024-13-01" << false;
        QTest::newRow("month 0") << "2024-00-10" << false;
        QTest::newRow("day 0") << "2024-01-00" << false;
        QTest::newRow("april 31") << "2024-04-31" << false;
        QTest::newRow("slashes") << "2024/01/01" << false;
        QTest::newRow("letter") << "2024-01-0a" << false;
        QTest::newRow("non-ascii digit") << QString::fromUtf8("2024-01-0١") << false;
    }

    void dayKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(isValidDayKey(key), valid);
    }

    void kindsRoundTrip()
    {
        QCOMPARE(kindRawValue(Kind::quickWins), QStringLiteral("today_quick_wins"));
        QCOMPARE(kindFromRawValue(QStringLiteral("today_habits")), std::optional<Kind>(Kind::habits));
        QVERIFY(!kindFromRawValue(QStringLiteral("Today_Habits")));
    }

    void focusSummary()
    {
        QVERIFY(!TodayFocusSessionSummary::make(false, QStringLiteral("x"), 10, false, true));
        auto s = TodayFocusSessionSummary::make(true, QStringLiteral("  Write report \n"), 605, false, false);
        QCOMPARE(s->title, QStringLiteral("Write report"));
        QCOMPARE(s->time, QStringLiteral("10:05 remaining"));
        s = TodayFocusSessionSummary::make(true, QStringLiteral("   "), 4500, false, true);
        QCOMPARE(s->title, QStringLiteral("Focus"));
        QCOMPARE(s->time, QStringLiteral("75:00 elapsed"));
        s = TodayFocusSessionSummary::make(true, std::nullopt, -3, true, true);
        QCOMPARE(s->time, QString::fromUtf8("0:00 · Paused"));
    }
};

QTEST_GUILESS_MAIN(TodayIdentifiersTest)
#include "tst_today_identifiers.moc"
