#include "PactedKit/Today/TodayFreeTime.h"

#include <QtTest/QtTest>

using namespace pacted;

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime at(const QString &hhmm, const QString &day = QStringLiteral("2026-03-09"))
{
    QDateTime local = QDateTime::fromString(day + QLatin1Char(' ') + hhmm,
                                            QStringLiteral("yyyy-MM-dd HH:mm"));
    local.setTimeZone(berlin);
    return local;
}

Event makeEvent(const QString &title, const QString &start, std::optional<QString> end = std::nullopt)
{
    Event e;
    e.id = QUuid::createUuid();
    e.title = title;
    e.date = QStringLiteral("2026-03-09");
    e.startTime = start;
    e.endTime = std::move(end);
    return e;
}

TodayFreeTime day(std::vector<TodayFreeTime::Block> busy, const QDateTime &now = at("09:00"))
{
    return TodayFreeTime::make({}, busy, TopThreeSchedulingWindow::everyDay({{540, 1020}}), now,
                               berlin);
}

std::vector<QDateTime> times(std::initializer_list<const char *> list)
{
    std::vector<QDateTime> out;
    for (const char *t : list)
        out.push_back(at(QString::fromLatin1(t)));
    return out;
}

} // namespace

class TodayFreeTimeTest : public QObject
{
    Q_OBJECT

private slots:
    void eventBlocks()
    {
        Event declined = makeEvent("Declined", "10:00", "11:00");
        declined.selfResponseStatus = QStringLiteral("Declined");
        QVERIFY(!TodayFreeTime::Block::fromEvent(declined, berlin));
        Event allDay = makeEvent("Holiday", "00:00", "23:00");
        allDay.allDay = true;
        QVERIFY(!TodayFreeTime::Block::fromEvent(allDay, berlin));
        Event tentative = makeEvent("Maybe", "10:00", "11:00");
        tentative.selfResponseStatus = QStringLiteral("needsAction");
        QVERIFY(TodayFreeTime::Block::fromEvent(tentative, berlin));

        auto overnight = TodayFreeTime::Block::fromEvent(makeEvent("Late", "23:00", "01:00"), berlin);
        QVERIFY(overnight);
        QCOMPARE(overnight->end, at("01:00", "2026-03-10"));
        auto same = TodayFreeTime::Block::fromEvent(makeEvent("Same", "10:00", "10:00"), berlin);
        QCOMPARE(same->end, at("10:00", "2026-03-10"));
        auto open = TodayFreeTime::Block::fromEvent(makeEvent("Open", "10:00"), berlin);
        QCOMPARE(open->end, at("11:00"));

        Event badDate = makeEvent("Bad", "10:00", "11:00");
        badDate.date = QStringLiteral("2026");
        QVERIFY(!TodayFreeTime::Block::fromEvent(badDate, berlin));
        QVERIFY(!TodayFreeTime::Block::fromEvent(makeEvent("Hour", "10", "11:00"), berlin));
    }

    void makeLeavesOutEventsAndSorts()
    {
        Event a = makeEvent("A", "13:00", "14:00");
        Event b = makeEvent("B", "10:00", "11:00");
        const auto f = TodayFreeTime::make({a, b}, {{"Extra", at("09:30"), at("09:45")},
                                                   {"Empty", at("12:00"), at("12:00")}},
                                           TopThreeSchedulingWindow::everyDay({{540, 1020}}),
                                           at("09:05"), berlin, {a.id});
        QCOMPARE(f.busy.size(), std::size_t(2));
        QCOMPARE(f.busy[0].title, QStringLiteral("Extra"));
        QCOMPARE(f.busy[1].title, QStringLiteral("B"));
        QCOMPARE(f.earliestStart, at("09:15"));
        QCOMPARE(f.spans.size(), std::size_t(1));
    }

    void startOptionsOfOpenDay()
    {
        const auto options = TodayFreeTime::startOptions(60, day({}));
        QCOMPARE(options, times({"09:00", "10:00", "11:00", "12:00", "13:00", "14:00", "15:00", "16:00"}));
        QCOMPARE(TodayFreeTime::startOptions(0, day({})), TodayFreeTime::startOptions(1, day({})));
    }

    void startOptionsOfGaps()
    {
        // A 50-minute gap for 45 minutes: only its first moment.
        auto f = day({{"A", at("09:00"), at("10:00")}, {"B", at("10:50"), at("17:00")}});
        QCOMPARE(TodayFreeTime::startOptions(45, f), times({"10:00"}));
        // A gap opening at 10:20 offers 10:20, then full hours, then its last quarter.
        f = day({{"A", at("09:00"), at("10:20")}, {"B", at("09:30"), at("10:00")}});
        const auto options = TodayFreeTime::startOptions(60, f);
        QCOMPARE(options.front(), at("10:20"));
        QCOMPARE(options[1], at("11:00"));
        QCOMPARE(options.back(), at("16:00"));
        // No working spans: no options.
        const auto off = TodayFreeTime::make({}, {}, TopThreeSchedulingWindow{}, at("09:00"), berlin);
        QVERIFY(TodayFreeTime::startOptions(30, off).empty());
    }

    void earlierAndLater()
    {
        const auto options = times({"09:00", "10:00", "11:00"});
        QCOMPARE(TodayFreeTime::earlierStart(at("10:00"), options), std::optional<QDateTime>(at("09:00")));
        QCOMPARE(TodayFreeTime::laterStart(at("10:00"), options), std::optional<QDateTime>(at("11:00")));
        QCOMPARE(TodayFreeTime::earlierStart(at("09:00"), options), std::optional<QDateTime>());
    }

    void factsAndSentences()
    {
        auto f = day({});
        auto facts = TodayFreeTime::facts({at("10:00"), at("10:30")}, f);
        QCOMPARE(facts.sentence(), QStringLiteral("The day is open."));

        f = day({{"Standup", at("09:30"), at("10:00")}});
        facts = TodayFreeTime::facts({at("10:30"), at("11:00")}, f);
        QCOMPARE(facts.roomStartMinute, 600);
        QCOMPARE(facts.sentence(), QStringLiteral("After Standup, the rest of the day is open."));

        f = TodayFreeTime::make({}, {{"Review", at("16:00"), at("17:00")}},
                                TopThreeSchedulingWindow::everyDay({{540, 1200}}), at("09:00"), berlin);
        facts = TodayFreeTime::facts({at("17:30"), at("18:00")}, f);
        QCOMPARE(facts.roomStartMinute, 1020);
        QCOMPARE(facts.sentence(), QStringLiteral("After Review, the evening is open."));

        f = day({{"Standup", at("09:00"), at("09:30")}, {"Lunch", at("12:00"), at("13:00")}});
        facts = TodayFreeTime::facts({at("10:00"), at("10:30")}, f);
        QCOMPARE(facts.roomMinutes, 150);
        QCOMPARE(facts.sentence(), QStringLiteral("Between Standup and Lunch, you have 2h 30m."));

        // A block ending before the earliest start is not a previous block.
        f = day({{"Early", at("09:00"), at("09:30")}, {"Lunch", at("12:00"), at("13:00")}}, at("10:00"));
        facts = TodayFreeTime::facts({at("10:00"), at("10:30")}, f);
        QVERIFY(!facts.previous);
        QCOMPARE(facts.sentence(), QStringLiteral("Before Lunch, you have 2h."));
    }

    void minutesLabels_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("label");
        QTest::newRow("45") << 45 << "45 min";
        QTest::newRow("0") << 0 << "0 min";
        QTest::newRow("-5") << -5 << "0 min";
        QTest::newRow("120") << 120 << "2h";
        QTest::newRow("90") << 90 << "1h 30m";
    }

    void minutesLabels()
    {
        QFETCH(int, minutes);
        QFETCH(QString, label);
        QCOMPARE(TodayFreeTime::minutesLabel(minutes), label);
    }

    void quarterHourAndTopOfHourOnRepeatedHour()
    {
        const QTimeZone ny("America/New_York");
        TodayFreeTime f;
        f.calendar = ny;
        const QDateTime second = QDateTime::fromString("2024-11-03T06:40:00Z", Qt::ISODate); // 01:40 EST
        QCOMPARE(TodayFreeTime::floorToQuarterHour(second, f),
                 QDateTime::fromString("2024-11-03T06:30:00Z", Qt::ISODate));
        QCOMPARE(TodayFreeTime::nextTopOfHour(second, f),
                 std::optional<QDateTime>(QDateTime::fromString("2024-11-03T07:00:00Z", Qt::ISODate)));
        const QDateTime first = QDateTime::fromString("2024-11-03T05:40:00Z", Qt::ISODate); // 01:40 EDT
        QCOMPARE(TodayFreeTime::nextTopOfHour(first, f),
                 std::optional<QDateTime>(QDateTime::fromString("2024-11-03T06:00:00Z", Qt::ISODate)));
    }

    void startOptionsOnDaylightSavingDays_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("nowUtc");
        QTest::addColumn<QString>("firstUtc");
        QTest::newRow("cairo") << "Africa/Cairo" << "2024-04-26T04:00:00Z" << "2024-04-26T06:00:00Z";
        QTest::newRow("santiago") << "America/Santiago" << "2024-09-08T10:00:00Z" << "2024-09-08T12:00:00Z";
        QTest::newRow("new york") << "America/New_York" << "2024-11-03T12:00:00Z" << "2024-11-03T14:00:00Z";
    }

    void startOptionsOnDaylightSavingDays()
    {
        QFETCH(QString, zone);
        QFETCH(QString, nowUtc);
        QFETCH(QString, firstUtc);
        const QTimeZone tz(zone.toUtf8());
        const auto f = TodayFreeTime::make({}, {}, TopThreeSchedulingWindow::everyDay({{540, 1020}}),
                                           QDateTime::fromString(nowUtc, Qt::ISODate), tz);
        const auto options = TodayFreeTime::startOptions(60, f);
        QCOMPARE(options.size(), std::size_t(8));
        QCOMPARE(options.front(), QDateTime::fromString(firstUtc, Qt::ISODate));
        QCOMPARE(options.front().toTimeZone(tz).time(), QTime(9, 0));
        QCOMPARE(options.back().toTimeZone(tz).time(), QTime(16, 0));
    }
};

QTEST_GUILESS_MAIN(TodayFreeTimeTest)
#include "tst_today_freetime.moc"
