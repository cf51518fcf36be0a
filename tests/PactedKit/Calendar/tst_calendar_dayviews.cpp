// What the day views ask of the calendar rules: Today's now and next, the minute a day
// opens at and where it scrolls, dragged starts on their grid, moved events and their
// end times, map links, the reconnect texts, and the days that have a daily note.

#include "PactedKit/Schedule/CalendarDailyNoteProjection.h"
#include "PactedKit/Calendar/CalendarNotices.h"
#include "PactedKit/Calendar/CalendarOpeningPosition.h"
#include "PactedKit/Schedule/TodaySchedulePresence.h"

#include <QtCore/QUrlQuery>
#include <QtTest/QTest>

using namespace pacted;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)

Q_DECLARE_METATYPE(std::vector<pacted::Event>)

namespace {

QUuid idOf(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

Event timed(int n, const QString &title, const QString &start, std::optional<QString> end = std::nullopt)
{
    Event e;
    e.id = idOf(n);
    e.title = title;
    e.date = QStringLiteral("2026-03-04");
    e.startTime = start;
    e.endTime = std::move(end);
    e.allDay = false;
    return e;
}

Event allDay(int n, const QString &title)
{
    Event e = timed(n, title, QString());
    e.startTime.reset();
    e.allDay = true;
    return e;
}

// "happening:<n>", "next:<n>", "empty", "done".
QString presenceText(const TodaySchedulePresence &presence)
{
    const auto number = [&] { return QString::number(presence.event->id.toString(QUuid::WithoutBraces).right(12).toInt()); };
    switch (presence.kind) {
    case TodaySchedulePresence::Kind::happening: return QStringLiteral("happening:") + number();
    case TodaySchedulePresence::Kind::next: return QStringLiteral("next:") + number();
    case TodaySchedulePresence::Kind::empty: return QStringLiteral("empty");
    case TodaySchedulePresence::Kind::done: return QStringLiteral("done");
    }
    return {};
}

Note dailyNote(const QUuid &id, const QUuid &owner, std::optional<QString> key, PactedDocBlocks blocks,
               std::optional<bool> structuralEmpty = std::nullopt)
{
    Note note;
    note.id = id;
    note.userId = owner;
    note.dailyKey = std::move(key);
    PactedDocContent content;
    content.doc.blocks = std::move(blocks);
    note.docContent = content;
    note.structuralContentEmpty = structuralEmpty;
    return note;
}

PactedDocBlock paragraph(const QString &text)
{
    PactedDocBlock block;
    block.id = QStringLiteral("b");
    block.type = QStringLiteral("paragraph");
    block.text = PactedDocTextRuns{PactedDocTextRun(text)};
    return block;
}

PactedDocBlock blockOf(const QString &type)
{
    PactedDocBlock block;
    block.id = QStringLiteral("d");
    block.type = type;
    return block;
}

} // namespace

class TstCalendarDayViews : public QObject
{
    Q_OBJECT

private slots:
    void presence_data()
    {
        QTest::addColumn<std::vector<Event>>("events");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("expected");
        const std::vector<Event> nine{timed(1, QStringLiteral("Standup"), QStringLiteral("09:00"), QStringLiteral("10:00"))};
        QTest::newRow("nothing") << std::vector<Event>{} << 600 << "empty";
        QTest::newRow("at its start") << nine << 540 << "happening:1";
        QTest::newRow("at its end") << nine << 600 << "happening:1";
        QTest::newRow("a minute after") << nine << 601 << "done";
        QTest::newRow("a minute before") << nine << 539 << "next:1";
        const std::vector<Event> noEnd{timed(2, QStringLiteral("Call"), QStringLiteral("10:00"))};
        QTest::newRow("no end lasts an hour") << noEnd << 660 << "happening:2";
        QTest::newRow("no end, after the hour") << noEnd << 661 << "done";
        const std::vector<Event> zero{timed(3, QStringLiteral("Ping"), QStringLiteral("10:00"), QStringLiteral("10:00"))};
        QTest::newRow("zero length, next minute") << zero << 601 << "happening:3";
        QTest::newRow("zero length, two minutes") << zero << 602 << "done";
        const std::vector<Event> night{timed(4, QStringLiteral("Night"), QStringLiteral("23:00"), QStringLiteral("01:00"))};
        QTest::newRow("past midnight, early") << night << 30 << "happening:4";
        QTest::newRow("past midnight, late") << night << 1400 << "happening:4";
        QTest::newRow("past midnight, before") << night << 1320 << "next:4";
        QTest::newRow("earlier start wins")
            << std::vector<Event>{timed(6, QStringLiteral("Short"), QStringLiteral("09:30"), QStringLiteral("10:00")),
                                  timed(5, QStringLiteral("Long"), QStringLiteral("09:00"), QStringLiteral("11:00"))}
            << 585 << "happening:5";
        QTest::newRow("title order on equal starts")
            << std::vector<Event>{timed(7, QStringLiteral("beta"), QStringLiteral("14:00")),
                                  timed(8, QStringLiteral("Alpha"), QStringLiteral("14:00"))}
            << 600 << "next:8";
        QTest::newRow("upper case before lower case")
            << std::vector<Event>{timed(9, QStringLiteral("apple"), QStringLiteral("14:00")),
                                  timed(10, QStringLiteral("Zoo"), QStringLiteral("14:00"))}
            << 600 << "next:10";
        QTest::newRow("id breaks a title tie")
            << std::vector<Event>{timed(12, QStringLiteral("Same"), QStringLiteral("14:00")),
                                  timed(11, QStringLiteral("Same"), QStringLiteral("14:00"))}
            << 600 << "next:11";
        QTest::newRow("timed beats all-day")
            << std::vector<Event>{allDay(13, QStringLiteral("Holiday")), nine[0]} << 550 << "happening:1";
        QTest::newRow("first all-day, later event hidden")
            << std::vector<Event>{timed(14, QStringLiteral("Later"), QStringLiteral("18:00")), allDay(15, QStringLiteral("B")),
                                  allDay(16, QStringLiteral("A"))}
            << 600 << "happening:15";
        Event unreadable = timed(17, QStringLiteral("?"), QStringLiteral(""));
        QTest::newRow("unreadable start alone") << std::vector<Event>{unreadable} << 600 << "done";
    }
    void presence()
    {
        QFETCH(std::vector<Event>, events);
        QFETCH(int, minute);
        QFETCH(QString, expected);
        QCOMPARE(presenceText(TodaySchedulePresence::resolve(events, minute)), expected);
    }

    void presenceHelpers()
    {
        QVERIFY(TodaySchedulePresence::isHappening(allDay(1, QStringLiteral("x")), 0));
        QVERIFY(!TodaySchedulePresence::isHappening(timed(2, QStringLiteral("x"), QStringLiteral("later")), 0));
        QCOMPARE(TodaySchedulePresence::nextLabel(QStringLiteral("2:30 PM"), QStringLiteral("Standup")),
                 QString::fromUtf8("Next \u00B7 2:30 PM \u00B7 Standup"));
        QCOMPARE(TodaySchedulePresence::nextLabel(QString(), QStringLiteral("Standup")),
                 QString::fromUtf8("Next \u00B7  \u00B7 Standup"));
    }

    void openingMinute()
    {
        using namespace CalendarOpeningPosition;
        QCOMPARE(resolvedMinute(std::nullopt, std::nullopt, std::nullopt), qint64(540));
        QCOMPARE(resolvedMinute(std::nullopt, std::nullopt, 2000), qint64(1439));
        QCOMPARE(resolvedMinute(-5, 100, std::nullopt), qint64(0));
        QCOMPARE(resolvedMinute(std::nullopt, 100, std::nullopt), qint64(100));
        const QTimeZone berlin("Europe/Berlin");
        const DayCalendar calendar{berlin, 2};
        const QDateTime now(QDate(2026, 3, 4), QTime(14, 37), berlin);
        QCOMPARE(CalendarOpeningPosition::openingMinute(QDateTime(QDate(2026, 3, 4), QTime(1, 0), berlin), now, calendar, 300, std::nullopt), qint64(877));
        QCOMPARE(CalendarOpeningPosition::openingMinute(QDateTime(QDate(2026, 3, 5), QTime(1, 0), berlin), now, calendar, std::nullopt, std::nullopt), qint64(540));
        QCOMPARE(CalendarOpeningPosition::openingMinute(QDateTime(QDate(2026, 3, 5), QTime(1, 0), berlin), now, calendar, 300, std::nullopt), qint64(300));
        QCOMPARE(CalendarOpeningPosition::openingMinute(now, now, calendar, 300, 60), qint64(60));
    }

    void topMinute_data()
    {
        QTest::addColumn<qint64>("anchor");
        QTest::addColumn<double>("preferredTop");
        QTest::addColumn<double>("span");
        QTest::addColumn<double>("top");
        QTest::newRow("anchor with a margin") << qint64(540) << 1440.0 << 360.0 << 510.0;
        QTest::newRow("last possible top") << qint64(1400) << 1440.0 << 360.0 << 1080.0;
        QTest::newRow("small span, small margin") << qint64(540) << 1440.0 << 40.0 << 530.0;
        QTest::newRow("preferred top above") << qint64(540) << 400.0 << 360.0 << 400.0;
        QTest::newRow("keeps the anchor above the bottom") << qint64(900) << 100.0 << 360.0 << 570.0;
    }
    void topMinute()
    {
        QFETCH(qint64, anchor);
        QFETCH(double, preferredTop);
        QFETCH(double, span);
        QFETCH(double, top);
        QCOMPARE(CalendarOpeningPosition::topMinute(anchor, preferredTop, 0, 1440, span), top);
    }

    void clockTextsAndDurations()
    {
        using namespace CalendarOpeningPosition;
        QCOMPARE(clockText(1440), QStringLiteral("00:00"));
        QCOMPARE(clockText(-1), QStringLiteral("23:59"));
        QCOMPARE(clockText(615), QStringLiteral("10:15"));
        QCOMPARE(durationMinutes(QStringLiteral("09:00"), QStringLiteral("10:30")), qint64(90));
        QCOMPARE(durationMinutes(QStringLiteral("23:00"), QStringLiteral("01:00")), qint64(120));
        QCOMPARE(durationMinutes(QStringLiteral("09:00"), QStringLiteral("09:00")), qint64(1440));
        QCOMPARE(durationMinutes(QStringLiteral("09:00"), QStringLiteral("soon")), qint64(60));
    }

    void movedStart_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("dragged");
        QTest::addColumn<qint64>("moved");
        QTest::newRow("rounds to a step") << qint64(600) << qint64(60) << 22.0 << qint64(615);
        QTest::newRow("under half a step") << qint64(600) << qint64(60) << 7.4 << qint64(600);
        QTest::newRow("half a step rounds away") << qint64(600) << qint64(60) << -7.5 << qint64(585);
        QTest::newRow("before the day keeps the grid") << qint64(10) << qint64(60) << -40.0 << qint64(10);
        QTest::newRow("after the day keeps the grid") << qint64(1430) << qint64(60) << 45.0 << qint64(1430);
        QTest::newRow("no duration") << qint64(600) << qint64(0) << 60.0 << qint64(600);
        QTest::newRow("whole-day duration") << qint64(600) << qint64(1440) << 60.0 << qint64(600);
    }
    void movedStart()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, duration);
        QFETCH(double, dragged);
        QFETCH(qint64, moved);
        QCOMPARE(CalendarOpeningPosition::movedStartMinute(start, duration, 15, dragged), moved);
    }

    void shiftedEnd_data()
    {
        QTest::addColumn<std::optional<QString>>("previous");
        QTest::addColumn<std::optional<QString>>("moved");
        QTest::addColumn<std::optional<QString>>("end");
        QTest::addColumn<std::optional<QString>>("shifted");
        const auto t = [](const char *text) { return std::optional<QString>(QString::fromLatin1(text)); };
        QTest::newRow("keeps the length") << t("09:00") << t("13:15") << t("10:30") << t("14:45");
        QTest::newRow("one-digit hours") << t("9:00") << t("10:00") << t("9:45") << t("10:45");
        QTest::newRow("past midnight") << t("22:00") << t("23:30") << t("01:00") << t("02:30");
        QTest::newRow("seconds dropped") << t("09:00:30") << t("10:00") << t("11:00:59") << t("12:00");
        QTest::newRow("no length is a day") << t("23:00") << t("23:30") << t("23:00") << t("23:30");
        QTest::newRow("24:00 refused") << t("24:00") << t("10:00") << t("11:00") << std::optional<QString>();
        QTest::newRow("25:00 refused") << t("09:00") << t("25:00") << t("11:00") << std::optional<QString>();
        QTest::newRow("one-digit minute refused") << t("09:00") << t("10:00") << t("9:5") << std::optional<QString>();
        QTest::newRow("absent") << t("09:00") << std::optional<QString>() << t("10:00") << std::optional<QString>();
    }
    void shiftedEnd()
    {
        QFETCH(std::optional<QString>, previous);
        QFETCH(std::optional<QString>, moved);
        QFETCH(std::optional<QString>, end);
        QFETCH(std::optional<QString>, shifted);
        QCOMPARE(EventInterval::shiftedEndTime(previous, moved, end), shifted);
    }

    void intervalsOfDates()
    {
        const QTimeZone berlin("Europe/Berlin");
        const DayCalendar calendar{berlin, 2};
        const QDateTime nine(QDate(2026, 3, 4), QTime(9, 0), berlin);
        QCOMPARE(EventInterval::preservedEnd(nine, nine.addSecs(3600), nine.addSecs(10)), nine.addSecs(3660));
        QCOMPARE(EventInterval::minimumEnd(nine), nine.addSecs(60));
        QVERIFY(EventInterval::isLongEnough(nine, nine.addSecs(60)));
        QVERIFY(!EventInterval::isLongEnough(nine, nine.addSecs(59)));
        QCOMPARE(EventInterval::endAfterStart(nine, nine.addSecs(-3600), calendar), QDateTime(QDate(2026, 3, 5), QTime(8, 0), berlin));
        QCOMPARE(EventInterval::endAfterStart(nine, nine, calendar), QDateTime(QDate(2026, 3, 5), QTime(9, 0), berlin));
        // Across the spring-forward night a day is 23 hours: the wall clock is kept.
        const QDateTime late(QDate(2026, 3, 28), QTime(22, 0), berlin);
        QCOMPARE(EventInterval::endAfterStart(late, QDateTime(QDate(2026, 3, 28), QTime(21, 0), berlin), calendar),
                 QDateTime(QDate(2026, 3, 29), QTime(21, 0), berlin));
        const auto dayText = [](const QDateTime &d) { return d.toTimeZone(QTimeZone("Europe/Berlin")).date().toString(Qt::ISODate); };
        QVERIFY(EventInterval::timePatch(nine, nine.addSecs(1800), nine, nine.addSecs(1800), dayText, calendar).isEmpty());
        const auto patch = EventInterval::timePatch(nine, nine.addSecs(1800), nine, nine.addSecs(3600), dayText, calendar);
        QCOMPARE(patch, (EventInterval::TimePatch{QStringLiteral("2026-03-04"), QStringLiteral("09:00"), QStringLiteral("10:00")}));
    }

    void locationActions()
    {
        QVERIFY(!EventLocationDestination::mapsURL(QStringLiteral(" \n ")));
        const auto url = EventLocationDestination::mapsURL(QStringLiteral("  1 Main St & Co ")).value();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), QStringLiteral("1 Main St & Co"));
        QList<QUrl> opened;
        QStringList copied;
        EventLocationActions actions{QStringLiteral("  1 Main St "), [&](const QUrl &u) { opened << u; },
                                     [&](const QString &t) { copied << t; }};
        actions.openInMaps();
        actions.copyAddress();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(copied, QStringList{QStringLiteral("  1 Main St ")});
        EventLocationActions blank{QStringLiteral(" "), [&](const QUrl &u) { opened << u; }, {}};
        blank.openInMaps();
        blank.copyAddress();
        QCOMPARE(opened.size(), 1);
    }

    void noticeTexts()
    {
        QCOMPARE(CalendarReconnectNotice::title(1), QStringLiteral("Reconnect a Google account"));
        QCOMPARE(CalendarReconnectNotice::title(2), QStringLiteral("Reconnect 2 Google accounts"));
        QCOMPARE(CalendarReconnectNotice::title(0), QStringLiteral("Reconnect 0 Google accounts"));
        QVERIFY(GoogleCalendarReviewNote::reviewText().contains(QString::fromUtf8("behind \"Advanced\". That is expected \u00B7 connecting")));
        QVERIFY(GoogleCalendarReviewNote::reviewText().endsWith(GoogleCalendarReviewNote::verifiedText()));
        QVERIFY(GoogleCalendarReviewNote::isShown(false));
        QVERIFY(!GoogleCalendarReviewNote::isShown(true));
    }

    void dayKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        QTest::newRow("leap day") << "2024-02-29" << true;
        QTest::newRow("not a leap year") << "2025-02-29" << false;
        QTest::newRow("one-digit month") << "2025-3-05" << false;
        QTest::newRow("slashes") << "2025/03/05" << false;
        QTest::newRow("30 February") << "2025-02-30" << false;
        QTest::newRow("month 13") << "2025-13-01" << false;
        QTest::newRow("31 April") << "2025-04-31" << false;
        QTest::newRow("month 0") << "2025-00-10" << false;
        QTest::newRow("year 0") << "0000-01-01" << false;
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("2025-03-0\u0665") << false;
    }
    void dayKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(CalendarDailyNoteProjection::isValidDayKey(key), valid);
    }

    void dailyNoteProjection()
    {
        const QUuid owner = idOf(100);
        const QUuid early = QUuid::fromString(QStringLiteral("0B000000-0000-4000-8000-000000000001"));
        const QUuid late = QUuid::fromString(QStringLiteral("A1000000-0000-4000-8000-000000000001"));
        const std::vector<Note> notes{
            dailyNote(late, owner, QStringLiteral("2026-03-04"), {paragraph(QStringLiteral("Plans"))}),
            dailyNote(early, owner, QStringLiteral("2026-03-04"), {blockOf(QStringLiteral("divider"))}, true),
            dailyNote(idOf(1), idOf(101), QStringLiteral("2026-03-05"), {paragraph(QStringLiteral("theirs"))}),
            dailyNote(idOf(2), owner, QStringLiteral("2026-03-06"), {paragraph(QStringLiteral(" \n"))}),
            dailyNote(idOf(3), owner, QStringLiteral("2026-03-07"), {paragraph(QStringLiteral(" \n"))}, false),
            dailyNote(idOf(4), owner, QStringLiteral("2026-02-30"), {paragraph(QStringLiteral("x"))}),
            dailyNote(idOf(5), owner, std::nullopt, {paragraph(QStringLiteral("x"))}),
            dailyNote(idOf(6), owner, QStringLiteral("2026-03-08"), {blockOf(QStringLiteral("todo"))}),
            dailyNote(idOf(6), owner, QStringLiteral("2026-03-08"), {blockOf(QStringLiteral("todo"))}),
        };
        const std::map<QString, QUuid> expected{{QStringLiteral("2026-03-04"), early},
                                                {QStringLiteral("2026-03-07"), idOf(3)},
                                                {QStringLiteral("2026-03-08"), idOf(6)}};
        QCOMPARE(CalendarDailyNoteProjection::notesByDay(notes, owner), expected);
        std::vector<Note> reversed(notes.rbegin(), notes.rend());
        QCOMPARE(CalendarDailyNoteProjection::notesByDay(reversed, owner), expected);
        QCOMPARE(CalendarDailyNoteProjection::dayKeys(notes, owner).size(), 3);
        QVERIFY(CalendarDailyNoteProjection::notesByDay({}, owner).empty());
        Note withChildren = dailyNote(idOf(7), owner, QStringLiteral("2026-03-09"), {paragraph(QString())});
        withChildren.docContent->doc.blocks[0].children = std::vector<PactedDocBlock>{blockOf(QStringLiteral("image"))};
        QVERIFY(CalendarDailyNoteProjection::holdsContent(withChildren));
        Note rawText = dailyNote(idOf(8), owner, QStringLiteral("2026-03-09"), {blockOf(QStringLiteral("paragraph"))});
        rawText.docContent->doc.blocks[0].raw = QStringLiteral("hi");
        QVERIFY(CalendarDailyNoteProjection::holdsContent(rawText));
    }
};


QTEST_GUILESS_MAIN(TstCalendarDayViews)
#include "tst_calendar_dayviews.moc"
