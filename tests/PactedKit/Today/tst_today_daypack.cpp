#include "PactedKit/Today/TodayDayPack.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::TodayDayPack;

namespace {

const QTimeZone berlin("Europe/Berlin");

// 2026-03-09 is a Monday.
QDateTime at(const QString &hhmm, const QTimeZone &zone = berlin,
             const QString &day = QStringLiteral("2026-03-09"))
{
    const QString format = hhmm.size() > 5 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                           : QStringLiteral("yyyy-MM-dd HH:mm");
    QDateTime local = QDateTime::fromString(day + QLatin1Char(' ') + hhmm, format);
    local.setTimeZone(zone);
    return local;
}

TopThreeSchedulingWindow hours(int from, int to)
{
    return TopThreeSchedulingWindow::everyDay({{from * 60, to * 60}});
}

TopThreeSchedulingWindow minutesWindow(int from, int to)
{
    return TopThreeSchedulingWindow::everyDay({{from, to}});
}

Input baseInput()
{
    Input input;
    input.day = QStringLiteral("2026-03-09");
    input.now = at(QStringLiteral("09:00"));
    input.calendar = berlin;
    input.workingHours = hours(9, 17);
    input.rules = Rules(0, 15, 15);
    return input;
}

} // namespace

class TodayDayPackTest : public QObject
{
    Q_OBJECT

private slots:
    void constructorsNormalise()
    {
        const Seat seat(QStringLiteral("AbC"), 1, QStringLiteral("t"), 0);
        QCOMPARE(seat.id, QStringLiteral("abc"));
        QCOMPARE(seat.minutes, 1);
        const Rules rules(-5, -1, 0);
        QCOMPARE(rules.bufferMinutes, 0);
        QCOMPARE(rules.breatherMinutes, 0);
        QCOMPARE(rules.gridMinutes, 1);
        const Item item(QStringLiteral("XY"), -3);
        QCOMPARE(item.id, QStringLiteral("xy"));
        QCOMPARE(item.minutes, 1);
        QVERIFY(PlacementKind::shortened(60) != PlacementKind::shortened(45));
        QVERIFY(PlacementKind::fixed() == PlacementKind::fixed());
    }

    void planLookupIgnoresCase()
    {
        Plan plan{QStringLiteral("2026-03-09"),
                  {Placement(QStringLiteral("abc"), 1, QStringLiteral("A"), at("09:00"), at("09:30"),
                             PlacementKind::packed(), QString()),
                   Placement(QStringLiteral("def"), 2, QStringLiteral("D"), at("10:00"), at("10:30"),
                             PlacementKind::packed(), QString())}};
        QVERIFY(plan.placement(QStringLiteral("ABC")).has_value());
        QVERIFY(!plan.placement(QStringLiteral("xyz")).has_value());
        const auto blocks = plan.blocks(QStringLiteral("ABC"));
        QCOMPARE(blocks.size(), std::size_t(1));
        QCOMPARE(blocks.front().title, QStringLiteral("D"));
        QCOMPARE(plan.blocks().size(), std::size_t(2));
    }

    void ceilToGridRounds_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("grid");
        QTest::addColumn<QString>("expected");
        QTest::newRow("up to the quarter") << "09:50:00" << 15 << "10:00:00";
        QTest::newRow("on the grid") << "09:00:00" << 15 << "09:00:00";
        QTest::newRow("seconds dropped") << "09:00:40" << 15 << "09:00:00";
        QTest::newRow("seven on five") << "09:07:00" << 5 << "09:10:00";
        QTest::newRow("ten on five") << "09:10:00" << 5 << "09:10:00";
        QTest::newRow("fifty on fifteen") << "09:50:00" << 15 << "10:00:00";
        QTest::newRow("within on-grid minute") << "09:05:30" << 5 << "09:05:00";
    }

    void ceilToGridRounds()
    {
        QFETCH(QString, input);
        QFETCH(int, grid);
        QFETCH(QString, expected);
        QCOMPARE(ceilToGrid(at(input), berlin, grid), at(expected));
    }

    void ceilToGridNeverEarlierOnRepeatedHour()
    {
        // 2024-11-03 in New York: 01:00-02:00 happens twice. 06:50Z is the
        // second 01:50 (EST); the next quarter hour is 02:00 EST = 07:00Z.
        const QTimeZone ny("America/New_York");
        const QDateTime second = QDateTime::fromString("2024-11-03T06:50:00Z", Qt::ISODate);
        QCOMPARE(ceilToGrid(second, ny, 15), QDateTime::fromString("2024-11-03T07:00:00Z", Qt::ISODate));
        const QDateTime first = QDateTime::fromString("2024-11-03T05:50:00Z", Qt::ISODate);
        QCOMPARE(ceilToGrid(first, ny, 15), QDateTime::fromString("2024-11-03T06:00:00Z", Qt::ISODate));
        // Every minute of the day rounds to a time no earlier than its minute.
        QDateTime t = QDateTime::fromString("2024-11-03T04:00:00Z", Qt::ISODate);
        for (int i = 0; i < 300; ++i, t = t.addSecs(60))
            QVERIFY(ceilToGrid(t, ny, 15) >= t);
    }

    void fitsAtTouchingAllowed()
    {
        const std::vector<DateInterval> spans{{at("09:00"), at("12:00")}};
        const std::vector<TakenStretch> taken{{at("10:00"), at("11:00"), "Meeting", true}};
        QVERIFY(fitsAt(at("09:30"), at("10:00"), berlin, 15, spans, taken));
        QVERIFY(!fitsAt(at("09:30"), at("10:00:01"), berlin, 15, spans, taken));
        QVERIFY(!fitsAt(at("09:07"), at("09:30"), berlin, 15, spans, taken)); // off grid
        QVERIFY(!fitsAt(at("11:30"), at("12:30"), berlin, 15, spans, taken)); // past the span
    }

    void findOpeningKeepsClearanceThenFallsBack()
    {
        const std::vector<TakenStretch> taken{{at("10:00"), at("11:00"), "Meeting", true}};
        const std::vector<qint64> gaps{600, 0};
        std::vector<DateInterval> spans{{at("09:00"), at("12:00")}};
        QCOMPARE(findOpening(at("09:00"), 30, gaps, spans, taken, berlin, 5), at("09:00"));
        QCOMPARE(findOpening(at("09:40"), 30, gaps, spans, taken, berlin, 5), at("11:10"));
        spans = {{at("09:00"), at("11:30")}};
        QCOMPARE(findOpening(at("09:40"), 30, gaps, spans, taken, berlin, 5), at("11:00"));
        QCOMPARE(findOpening(at("09:40"), 30, gaps, spans, taken, berlin, 5, at("11:20")),
                 std::optional<QDateTime>());
    }

    void findOpeningMovesPastStretchEndingWithSeconds()
    {
        // A taken stretch ending a few seconds past a grid line must not send
        // the search back to that line forever.
        const std::vector<TakenStretch> taken{{at("09:00"), at("10:00:30"), "Call", true}};
        const std::vector<DateInterval> spans{{at("09:00"), at("12:00")}};
        QCOMPARE(findOpening(at("09:00"), 30, {0}, spans, taken, berlin, 15), at("10:15"));
    }

    void reasonSentences()
    {
        const std::vector<TakenStretch> taken{
            {at("08:00"), at("09:00"), "Standup", true},
            {at("09:00"), at("09:30"), "Write", false},
            {at("09:00"), at("09:30"), "Read", false},
            {at("09:30"), at("10:00"), QString(), false},
        };
        QCOMPARE(reasonSentence(at("09:00").addMSecs(500), at("09:00"), taken),
                 QStringLiteral("The first open time after now."));
        QCOMPARE(reasonSentence(at("09:30"), at("09:00"), taken), QStringLiteral("After Write."));
        QCOMPARE(reasonSentence(at("10:30"), at("09:00"), taken),
                 QStringLiteral("After your priority."));
        QCOMPARE(reasonSentence(at("09:00:01"), at("09:00"), {}), QStringLiteral("The day is open."));
    }

    void packItemsFollowsOneAnother()
    {
        const auto placements = packItems(
            {Item("a", 30), Item("b", 90), Item("c", 30)}, {}, hours(9, 17), at("09:05"), berlin,
            standardBufferMinutes);
        QCOMPARE(placements.size(), std::size_t(3));
        QCOMPARE(placements[0].start, at("09:15"));
        QCOMPARE(placements[0].end, at("09:45"));
        QCOMPARE(placements[1].start, at("09:45"));
        QCOMPARE(placements[1].end, at("11:15"));
        QCOMPARE(placements[2].start, at("11:30"));
        QCOMPARE(placements[2].end, at("12:00"));
        QCOMPARE(placements[2].rank, 3);
        QCOMPARE(placements[0].reason, QStringLiteral("The day is open."));
        QCOMPARE(placements[0].kind, PlacementKind::packed());
    }

    void packItemsConfirmedFirst()
    {
        const auto placements = packItems(
            {Item("meet", 60, at("14:00"), true), Item("b", 30)}, {}, hours(9, 17), at("09:05"),
            berlin, 10);
        QCOMPARE(placements.size(), std::size_t(2));
        QCOMPARE(placements[0].kind, PlacementKind::fixed());
        QCOMPARE(placements[0].reason, QStringLiteral("On your calendar."));
        QCOMPARE(placements[1].start, at("15:15"));
    }

    void packItemsAroundCalendarBlock()
    {
        const std::vector<TodayFreeTime::Block> busy{{"Meeting", at("10:00"), at("11:00")}};
        auto placements = packItems({Item("a", 45, at("09:30"))}, busy, hours(9, 17), at("09:05"),
                                    berlin, 10);
        QCOMPARE(placements.size(), std::size_t(1));
        QCOMPARE(placements[0].start, at("11:15"));
        placements = packItems({Item("a", 45, at("09:30"))}, busy, minutesWindow(540, 705),
                               at("09:05"), berlin, 10);
        QCOMPARE(placements.size(), std::size_t(1));
        QCOMPARE(placements[0].start, at("11:00"));
    }

    void packItemsSkipsZeroMinutesKeepingRanks()
    {
        Item zero("z", 1);
        zero.minutes = 0;
        const auto placements = packItems({zero, Item("b", 30, at("08:00"))}, {}, hours(9, 17),
                                          at("09:05"), berlin, 0);
        QCOMPARE(placements.size(), std::size_t(1));
        QCOMPARE(placements[0].rank, 2);
        QCOMPARE(placements[0].start, at("09:15"));
    }

    void packRankOrderWithBreather()
    {
        Input input = baseInput();
        input.workingHours = hours(9, 13);
        input.seats = {Seat("b", 2, "B", 90), Seat("a", 1, "A", 90)};
        const Plan plan = pack(input);
        QCOMPARE(plan.placements.size(), std::size_t(2));
        QCOMPARE(plan.placements[0].id, QStringLiteral("a"));
        QCOMPARE(plan.placements[0].start, at("09:00"));
        QCOMPARE(plan.placements[0].end, at("10:30"));
        QCOMPARE(plan.placements[1].start, at("10:45"));
        QCOMPARE(plan.placements[1].end, at("12:15"));
        QCOMPARE(plan.placements[0].reason, QStringLiteral("The first open time after now."));
        QCOMPARE(plan.placements[1].reason, QStringLiteral("After A."));
    }

    void packShortensWhenFullLengthDoesNotFit()
    {
        Input input = baseInput();
        input.workingHours = minutesWindow(540, 580); // 09:00-09:40
        input.seats = {Seat("a", 1, "A", 60)};
        Plan plan = pack(input);
        QCOMPARE(plan.placements.size(), std::size_t(1));
        QCOMPARE(plan.placements[0].kind, PlacementKind::shortened(60));
        QCOMPARE(plan.placements[0].end, at("09:30"));
        QVERIFY(plan.placements[0].reason.endsWith(QStringLiteral("30 of 60 minutes fit today.")));

        input.seats = {Seat("a", 1, "A", 25)};
        input.workingHours = minutesWindow(540, 560);
        plan = pack(input);
        QVERIFY(plan.placements.empty());
    }

    void packFixedSeatsAndPins()
    {
        Input input = baseInput();
        input.busy = {{"Meeting", at("10:00"), at("11:00")}};
        input.seats = {Seat("fx", 1, "Fixed", 60, std::nullopt, SeatState::fixed, at("10:00")),
                       Seat("p", 2, "Pinned", 30), Seat("done", 3, "Done", 30, std::nullopt,
                                                         SeatState::done)};
        input.pins = {{"p", at("09:07")}};
        input.rules = Rules(10, 15, 15);
        const Plan plan = pack(input);
        QCOMPARE(plan.placements.size(), std::size_t(2));
        QCOMPARE(plan.placements[0].kind, PlacementKind::fixed());
        QCOMPARE(plan.placements[0].reason, QStringLiteral("On your calendar."));
        // The refused pin is searched from 09:07 without buffer: 09:15.
        QCOMPARE(plan.placements[1].start, at("09:15"));
        QCOMPARE(plan.placements[1].kind, PlacementKind::pinned());
        QCOMPARE(plan.placements[1].reason, QStringLiteral("The time you chose."));
    }

    void packContestedPinGoesToSmallerRank()
    {
        Input input = baseInput();
        input.seats = {Seat("a", 1, "A", 30), Seat("b", 2, "B", 30)};
        input.pins = {{"a", at("11:00")}, {"b", at("11:00")}};
        const Plan plan = pack(input);
        QCOMPARE(plan.placements.size(), std::size_t(2));
        QCOMPARE(plan.placements[0].start, at("11:00"));
        QVERIFY(plan.placements[1].start != at("11:00"));
    }

    void packHoldsPreviousSuggestions()
    {
        Input input = baseInput();
        input.now = at("10:00");
        input.seats = {Seat("a", 1, "A", 30), Seat("b", 2, "B", 30)};
        input.preservesUnaffectedSuggestions = true;
        input.previous = Plan{input.day,
                              {Placement("a", 1, "A", at("12:00"), at("12:30"), PlacementKind::packed(), ""),
                               Placement("b", 2, "B", at("09:40"), at("10:10"), PlacementKind::packed(), "")}};
        Plan plan = pack(input);
        QCOMPARE(plan.placements[0].kind, PlacementKind::held());
        QCOMPARE(plan.placements[0].start, at("12:00"));
        QCOMPARE(plan.placements[1].kind, PlacementKind::packed()); // started 20 min ago

        input.previous->day = QStringLiteral("2026-03-10");
        plan = pack(input);
        QCOMPARE(plan.placements[0].kind, PlacementKind::packed());
    }

    void packHoldsEarlierRanksWhenALaterOneSlipped()
    {
        Input input = baseInput();
        input.now = at("10:00");
        input.seats = {Seat("a", 1, "A", 30), Seat("b", 2, "B", 30), Seat("c", 3, "C", 30)};
        input.preservesUnaffectedSuggestions = false;
        input.previous = Plan{input.day,
                              {Placement("a", 1, "A", at("12:00"), at("12:30"), PlacementKind::packed(), ""),
                               Placement("b", 2, "B", at("09:30"), at("10:00"), PlacementKind::packed(), ""),
                               Placement("c", 3, "C", at("14:00"), at("14:30"), PlacementKind::packed(), "")}};
        const Plan plan = pack(input);
        QCOMPARE(plan.placements.size(), std::size_t(3));
        QCOMPARE(plan.placements[0].kind, PlacementKind::held());
        QCOMPARE(plan.placements[1].kind, PlacementKind::packed());
        QCOMPARE(plan.placements[2].kind, PlacementKind::packed());
        // A previous pinned suggestion before the first open time is not held.
        input.preservesUnaffectedSuggestions = true;
        input.previous->placements[0] = Placement("a", 1, "A", at("09:55"), at("10:25"), PlacementKind::pinned(), "");
        QVERIFY(pack(input).placements[0].kind != PlacementKind::held());
    }

    void packHintWithoutSentence()
    {
        Input input = baseInput();
        input.seats = {Seat("a", 1, "A", 30)};
        input.hints = {{"a", Hint{at("14:00"), std::nullopt}}};
        const Plan plan = pack(input);
        QCOMPARE(plan.placements[0].kind, PlacementKind::hint());
        QCOMPARE(plan.placements[0].reason, QStringLiteral("The day is open."));
    }

    void rankingPrefersMorePlacementsThenEarlierRankOne()
    {
        const auto p = [](const char *id, int rank, const QString &start, PlacementKind kind = PlacementKind::packed()) {
            return Placement(id, rank, "", at(start), at(start).addSecs(1800), kind, "");
        };
        QVERIFY(isBetter({p("a", 1, "11:00"), p("b", 2, "12:00"), p("c", 3, "13:00")},
                         {p("a", 1, "09:00"), p("b", 2, "10:00")}));
        QVERIFY(isBetter({p("a", 1, "09:00"), p("b", 2, "12:00")},
                         {p("a", 1, "10:00"), p("b", 2, "09:00")}));
        QVERIFY(isBetter({p("a", 1, "09:00")}, {p("a", 1, "09:00", PlacementKind::shortened(60))}));
        QVERIFY(!isBetter({}, {}));
    }

    void permutationsAreCappedAtSixSeats()
    {
        std::vector<Seat> seats;
        for (int i = 1; i <= 3; ++i)
            seats.emplace_back(QString::number(i), i, "", 30);
        auto orders = permutations(seats);
        QCOMPARE(orders.size(), std::size_t(6));
        QCOMPARE(orders.front().front().rank, 1);
        QCOMPARE(permutations({}).size(), std::size_t(1));
        for (int i = 4; i <= 9; ++i)
            seats.emplace_back(QString::number(i), i, "", 30);
        orders = permutations(seats);
        QCOMPARE(orders.size(), std::size_t(720));
        for (const auto &order : orders) {
            QCOMPARE(order.size(), std::size_t(9));
            QCOMPARE(order[6].rank, 7);
            QCOMPARE(order[8].rank, 9);
        }
    }

    void packNineSeatsAroundManyBlocks()
    {
        Input input = baseInput();
        input.workingHours = hours(8, 20);
        for (int i = 0; i < 12; ++i)
            input.busy.push_back({"Busy", at("08:00").addSecs(i * 3600 + 1800), at("08:00").addSecs(i * 3600 + 2700)});
        for (int i = 1; i <= 9; ++i)
            input.seats.emplace_back(QString::number(i), i, QString::number(i), 20);
        const Plan plan = pack(input);
        QCOMPARE(plan.placements.size(), std::size_t(9));
        for (std::size_t i = 0; i + 1 < plan.placements.size(); ++i)
            QVERIFY(plan.placements[i].rank < plan.placements[i + 1].rank);
    }

    void stepLaterAndEarlier()
    {
        Input input = baseInput();
        input.seats = {Seat("a", 1, "A", 60)};
        input.pins = {{"a", at("10:00")}};
        QCOMPARE(step(at("10:00"), StepDirection::later, input), std::optional<QDateTime>());
        // 10:15 is not an option (options are 09:00, 10:00 .. 16:00 for 60 minutes).
        QCOMPARE(step(at("10:00"), 60, input), std::optional<QDateTime>(at("11:00")));
        // No placement starts at 09:30.
        QCOMPARE(step(at("09:30"), 30, input), std::optional<QDateTime>());
    }

    void stepNeverLandsOnCalendarBlock()
    {
        Input input = baseInput();
        input.busy = {{"Lunch", at("12:00"), at("13:00")}};
        input.seats = {Seat("a", 1, "A", 60)};
        input.pins = {{"a", at("11:00")}};
        QCOMPARE(step(at("11:00"), 60, input), std::optional<QDateTime>());
        QCOMPARE(step(at("11:00"), -60, input), std::optional<QDateTime>(at("10:00")));
    }

    void daylightSavingDaysTerminate_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("nowUtc");
        QTest::addColumn<QString>("firstStartUtc");
        // Cairo: 2024-04-26 starts at 01:00 (midnight does not exist), UTC+3.
        QTest::newRow("cairo") << "Africa/Cairo" << "2024-04-26" << "2024-04-26T05:05:00Z"
                               << "2024-04-26T06:00:00Z";
        // Santiago: 2024-09-08 starts at 01:00, UTC-3 afterwards.
        QTest::newRow("santiago") << "America/Santiago" << "2024-09-08" << "2024-09-08T11:05:00Z"
                                  << "2024-09-08T12:00:00Z";
        // New York fall-back day, working hours from midnight: 00:00 EDT is 04:00Z.
        QTest::newRow("new york") << "America/New_York" << "2024-11-03" << "2024-11-03T04:00:00Z"
                                  << "2024-11-03T04:00:00Z";
        // Cairo with hours from midnight: the day's first moment is 01:00 EEST.
        QTest::newRow("cairo midnight") << "Africa/Cairo" << "2024-04-26" << "2024-04-25T22:00:00Z"
                                        << "2024-04-25T22:00:00Z";
    }

    void daylightSavingDaysTerminate()
    {
        QFETCH(QString, zone);
        QFETCH(QString, day);
        QFETCH(QString, nowUtc);
        QFETCH(QString, firstStartUtc);
        const QTimeZone tz(zone.toUtf8());
        const QDateTime now = QDateTime::fromString(nowUtc, Qt::ISODate);
        const bool fromMidnight = QString::fromLatin1(QTest::currentDataTag()).contains(QStringLiteral("york"))
            || QString::fromLatin1(QTest::currentDataTag()).contains(QStringLiteral("midnight"));
        const auto window = fromMidnight ? hours(0, 6) : hours(9, 17);
        const auto spans = workingSpans(day, tz, window);
        QCOMPARE(spans.size(), std::size_t(1));
        QCOMPARE(spans.front().start, QDateTime::fromString(firstStartUtc, Qt::ISODate));

        // Items fill the day one after another and every call returns.
        std::vector<Item> items;
        for (int i = 0; i < 12; ++i)
            items.emplace_back(QString::number(i), 25);
        const std::vector<TodayFreeTime::Block> busy{
            {"Block", spans.front().start.addSecs(3600), spans.front().start.addSecs(5400)}};
        const auto placed = packItems(items, busy, window, now, tz, 10);
        QVERIFY(!placed.empty());
        QCOMPARE(placed.front().start, spans.front().start);
        for (std::size_t i = 0; i + 1 < placed.size(); ++i)
            QVERIFY(placed[i].end <= placed[i + 1].start);
        for (const auto &p : placed)
            QVERIFY(p.end <= spans.front().end);

        Input input;
        input.day = day;
        input.now = now;
        input.calendar = tz;
        input.workingHours = window;
        input.busy = busy;
        input.rules = Rules(10, 15, 15);
        for (int i = 1; i <= 3; ++i)
            input.seats.emplace_back(QString::number(i), i, QString::number(i), 50);
        const Plan plan = pack(input);
        QCOMPARE(plan.placements.size(), std::size_t(3));
        QVERIFY(step(plan.placements[0].start, StepDirection::later, input) != QDateTime());
    }

    void fallBackRepeatedHourSearch()
    {
        // Working hours 01:00-03:00 on the fall-back day span three real hours.
        const QTimeZone ny("America/New_York");
        const auto spans = workingSpans(QStringLiteral("2024-11-03"), ny, hours(1, 3));
        QCOMPARE(spans.size(), std::size_t(1));
        QCOMPARE(spans.front().start.secsTo(spans.front().end), qint64(3 * 3600));
        // A stretch ends inside the second 01:xx hour; the search moves on from it.
        const std::vector<TakenStretch> taken{
            {spans.front().start, QDateTime::fromString("2024-11-03T06:20:00Z", Qt::ISODate), "X", true}};
        const auto s = findOpening(spans.front().start, 30, {600, 0}, spans, taken, ny, 15);
        QCOMPARE(s, std::optional<QDateTime>(QDateTime::fromString("2024-11-03T06:30:00Z", Qt::ISODate)));
    }
};

QTEST_GUILESS_MAIN(TodayDayPackTest)
#include "tst_today_daypack.moc"
