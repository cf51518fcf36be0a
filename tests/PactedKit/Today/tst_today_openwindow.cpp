// The hours in which a Top 3 priority may be placed, read from working and quiet hours,
// and the first free quarter-hour stretch around the calendar's events; the schedule
// math the placement shares.

#include "PactedKit/Today/TopThreeOpenWindowSuggester.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::TopThreeOpenWindowSuggester;

Q_DECLARE_METATYPE(pacted::JSONObject)
Q_DECLARE_METATYPE(std::vector<pacted::Event>)

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime at(int day, int hour, int minute, int msec = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, 0, msec), berlin);
}

Event calendarEvent(int n, const char *date, std::optional<QString> start, std::optional<QString> end = std::nullopt)
{
    Event e;
    e.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    e.date = QString::fromLatin1(date);
    e.startTime = std::move(start);
    e.endTime = std::move(end);
    return e;
}

QString windowText(const TopThreeSchedulingWindow &window)
{
    QStringList days;
    for (const auto &[day, spans] : window.spansByISOWeekday) {
        QStringList parts;
        for (const auto &s : spans)
            parts << QStringLiteral("%1-%2").arg(s.startMinute).arg(s.endMinute);
        days << QStringLiteral("%1:").arg(day) + parts.join(QLatin1Char(','));
    }
    return days.join(QLatin1Char(' '));
}

QString suggestionText(const std::optional<Suggestion> &s)
{
    if (!s)
        return QStringLiteral("none");
    return s->day + QLatin1Char(' ') + s->start.toTimeZone(berlin).toString(QStringLiteral("HH:mm")) + QLatin1Char('-')
           + s->end.toTimeZone(berlin).toString(QStringLiteral("HH:mm")) + QStringLiteral(" %1").arg(s->minutes);
}

JSONObject prefs(std::initializer_list<std::pair<const char *, JSONValue>> entries)
{
    JSONObject out;
    for (const auto &[k, v] : entries)
        out[QString::fromLatin1(k)] = v;
    return out;
}

JSONValue hours(const char *start, const char *end)
{
    return JSONValue(JSONObject{{QStringLiteral("start"), JSONValue(start)}, {QStringLiteral("end"), JSONValue(end)}});
}

} // namespace

class TstTodayOpenWindow : public QObject
{
    Q_OBJECT

private slots:
    void windowsFromPreferences_data()
    {
        QTest::addColumn<JSONObject>("preferences");
        QTest::addColumn<QString>("mondayAndSunday");
        QTest::newRow("nothing stored") << JSONObject{} << "1:420-1320 7:420-1320";
        QTest::newRow("lunch quiet") << prefs({{"working_hours", hours("09:00", "17:00")}, {"quiet_start", JSONValue("12:00")}, {"quiet_end", JSONValue("13:00")}})
                                     << "1:540-720,780-1020 7:540-720,780-1020";
        QTest::newRow("overnight quiet cuts nothing") << prefs({{"quiet_hours", JSONValue(JSONObject{{QStringLiteral("start"), JSONValue("22:00")}, {QStringLiteral("end"), JSONValue("07:00")}})}})
                                                      << "1:420-1320 7:420-1320";
        QTest::newRow("wider quiet") << prefs({{"quiet_start", JSONValue("21:00")}, {"quiet_end", JSONValue("8:00")}}) << "1:480-1260 7:480-1260";
        QTest::newRow("equal quiet") << prefs({{"quiet_start", JSONValue("12:00")}, {"quiet_end", JSONValue("12:00")}}) << "1:420-1320 7:420-1320";
        QTest::newRow("one quiet side") << prefs({{"quiet_start", JSONValue("12:00")}}) << "1:420-1320 7:420-1320";
        QTest::newRow("quiet with seconds") << prefs({{"quiet_start", JSONValue(" 12:00:00 ")}, {"quiet_end", JSONValue("13:00:00")}})
                                            << "1:420-720,780-1320 7:420-720,780-1320";
        QTest::newRow("bad working hours fall back") << prefs({{"working_hours", hours("9:00", "17:00")}}) << "1:420-1320 7:420-1320";
    }
    void windowsFromPreferences()
    {
        QFETCH(JSONObject, preferences);
        QFETCH(QString, mondayAndSunday);
        const auto window = TopThreeSchedulingWindow::fromCadencePrefs(preferences);
        QCOMPARE(windowText(TopThreeSchedulingWindow::normalized({{1, window.spans(1)}, {7, window.spans(7)}})), mondayAndSunday);
        QCOMPARE(TopThreeSchedulingWindow::fromCadencePrefs(std::nullopt), TopThreeSchedulingWindow::fallbackWindow());
    }

    void dailyRanges()
    {
        QCOMPARE(windowText(TopThreeSchedulingWindow::dailyRange(1320, 120, {1})), QStringLiteral("1:1320-1440 2:0-120"));
        QCOMPARE(windowText(TopThreeSchedulingWindow::dailyRange(1320, 120, {7})), QStringLiteral("1:0-120 7:1320-1440"));
        QCOMPARE(windowText(TopThreeSchedulingWindow::normalized({{0, {{1, 2}}}, {8, {{1, 2}}}, {3, {{50, 40}, {30, 40}, {10, 20}}}})),
                 QStringLiteral("3:10-20,30-40"));
        QCOMPARE(TopThreeSchedulingWindow::clampedSpan(-5, 2000), (TopThreeSchedulingWindow::Span{0, 1440}));
        QCOMPARE(TopThreeSchedulingWindow::clampedSpan(600, 500), (TopThreeSchedulingWindow::Span{600, 600}));
    }

    void dayIntervals()
    {
        const auto window = TopThreeSchedulingWindow::dailyRange(540, 1440, {1, 2, 3, 4, 5, 6, 7});
        const auto found = intervals(window, QStringLiteral("2026-03-04"), berlin);
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].start, at(4, 9, 0));
        QCOMPARE(found[0].end, at(5, 0, 0));
        QVERIFY(intervals(window, QStringLiteral("2026-03"), berlin).empty());
        QCOMPARE(envelope(TopThreeSchedulingWindow::fromCadencePrefs(prefs({{"quiet_start", JSONValue("12:00")}, {"quiet_end", JSONValue("13:00")}})),
                          QStringLiteral("2026-03-04"), berlin)->end, at(4, 22, 0));
        QVERIFY(contains(window, at(4, 9, 0), at(4, 10, 0), berlin));
        QVERIFY(!contains(window, at(4, 8, 45), at(4, 10, 0), berlin));
    }

    void suggestions_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("duration"); // 0: absent
        QTest::addColumn<std::vector<Event>>("events");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("expected");
        const std::vector<Event> none;
        QTest::newRow("default length") << at(4, 10, 7) << 0 << none << 7 << "2026-03-04 10:15-10:45 30";
        QTest::newRow("negative length") << at(4, 10, 7) << -5 << none << 7 << "2026-03-04 10:15-10:45 30";
        QTest::newRow("no days") << at(4, 10, 7) << 30 << none << 0 << "none";
        QTest::newRow("on a quarter hour") << at(4, 10, 15) << 30 << none << 1 << "2026-03-04 10:15-10:45 30";
        QTest::newRow("half a second past") << at(4, 10, 15, 500) << 30 << none << 1 << "2026-03-04 10:30-11:00 30";
        QTest::newRow("ends with the window") << at(4, 21, 0) << 60 << none << 1 << "2026-03-04 21:00-22:00 60";
        QTest::newRow("too late today") << at(4, 21, 10) << 60 << none << 2 << "2026-03-05 07:00-08:00 60";
        QTest::newRow("steps past a block") << at(4, 10, 15) << 30 << std::vector<Event>{calendarEvent(1, "2026-03-04", QStringLiteral("10:15"), QStringLiteral("11:00"))} << 1 << "2026-03-04 11:00-11:30 30";
        QTest::newRow("all-day blocks the day") << at(4, 10, 0) << 30 << std::vector<Event>{[] { Event e = calendarEvent(1, "2026-03-04", QStringLiteral("10:00")); e.allDay = true; return e; }()} << 2 << "2026-03-05 07:00-07:30 30";
        QTest::newRow("no start blocks the day") << at(4, 10, 0) << 30 << std::vector<Event>{calendarEvent(1, "2026-03-04", std::nullopt)} << 2 << "2026-03-05 07:00-07:30 30";
        QTest::newRow("unreadable start blocks nothing") << at(4, 10, 0) << 30 << std::vector<Event>{calendarEvent(1, "2026-03-04", QStringLiteral("ten"))} << 1 << "2026-03-04 10:00-10:30 30";
        QTest::newRow("start only blocks an hour") << at(4, 10, 0) << 30 << std::vector<Event>{calendarEvent(1, "2026-03-04", QStringLiteral("10:00"))} << 1 << "2026-03-04 11:00-11:30 30";
        QTest::newRow("overnight event") << at(4, 21, 0) << 30 << std::vector<Event>{calendarEvent(1, "2026-03-04", QStringLiteral("21:00"), QStringLiteral("01:00"))} << 2 << "2026-03-05 07:00-07:30 30";
        QTest::newRow("touching blocks do not block") << at(4, 10, 0) << 30 << std::vector<Event>{calendarEvent(1, "2026-03-04", QStringLiteral("09:00"), QStringLiteral("10:00")), calendarEvent(2, "2026-03-04", QStringLiteral("10:30"), QStringLiteral("11:00"))} << 1 << "2026-03-04 10:00-10:30 30";
        QTest::newRow("long block hides behind a short one") << at(4, 10, 0) << 30 << std::vector<Event>{calendarEvent(1, "2026-03-04", QStringLiteral("08:00"), QStringLiteral("12:00")), calendarEvent(2, "2026-03-04", QStringLiteral("09:00"), QStringLiteral("09:30"))} << 1 << "2026-03-04 12:00-12:30 30";
    }
    void suggestions()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, duration);
        QFETCH(std::vector<Event>, events);
        QFETCH(int, days);
        QFETCH(QString, expected);
        const auto found = suggest(now, duration == 0 ? std::nullopt : std::optional(duration), events, berlin, days,
                                   TopThreeSchedulingWindow::fallbackWindow());
        QCOMPARE(suggestionText(found), expected);
    }

    void excludedEventsAndRanges()
    {
        const std::vector<Event> block{calendarEvent(1, "2026-03-04", QStringLiteral("10:00"), QStringLiteral("12:00"))};
        QCOMPARE(suggestionText(suggest(at(4, 10, 0), 30, block, berlin, 1, TopThreeSchedulingWindow::fallbackWindow(), {block[0].id})),
                 QStringLiteral("2026-03-04 10:00-10:30 30"));
        QCOMPARE(suggestionText(suggest(at(4, 8, 0), 30, {}, berlin, 1, 540, 560)), QStringLiteral("none"));
        QCOMPARE(suggestionText(suggest(at(4, 8, 0), 15, {}, berlin, 1, 540, 560)), QStringLiteral("2026-03-04 09:00-09:15 15"));
        const TopThreeSchedulingWindow empty;
        QCOMPARE(suggestionText(suggestIgnoringCalendar(at(4, 8, 0), 30, berlin, 1, empty)), QStringLiteral("2026-03-04 08:00-08:30 30"));
    }

    void springForwardDay()
    {
        // Berlin skips 02:00-03:00 on 2026-03-29: an overnight window starting at 02:00 opens at 03:00.
        const auto window = TopThreeSchedulingWindow::dailyRange(120, 300, {7});
        const auto found = suggest(QDateTime(QDate(2026, 3, 29), QTime(0, 0), berlin), 30, {}, berlin, 1, window);
        QVERIFY(found);
        QCOMPARE(found->start, QDateTime(QDate(2026, 3, 29), QTime(3, 0), berlin));
    }

    void scheduleMath()
    {
        using namespace TopThreeScheduleMath;
        QCOMPARE(fitSession(at(4, 23, 30), 60, berlin), (SessionFit{at(5, 0, 0), 30, true}));
        QCOMPARE(fitSession(at(4, 23, 0), 60, berlin), (SessionFit{at(5, 0, 0), 60, false}));
        QCOMPARE(fitSession(at(4, 10, 0), 0, berlin), (SessionFit{at(4, 10, 0), 0, false}));
        QCOMPARE(later(at(4, 10, 0), at(4, 9, 0)), at(4, 10, 0));
        QCOMPARE(*dateAtMinute(2026, 3, 4, 1440, berlin), at(5, 0, 0));
        QVERIFY(!dateAtMinute(2026, 2, 30, 0, berlin));
        const QTimeZone india("Asia/Kolkata");
        const QDateTime utcQuarter(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc()); // 15:30 in India
        QCOMPARE(roundUpToQuarterHour(utcQuarter.addSecs(60), india), utcQuarter.addSecs(15 * 60));
        QCOMPARE(roundUpToQuarterHour(at(4, 9, 45).addSecs(1), berlin), at(4, 10, 0));
    }
};


QTEST_GUILESS_MAIN(TstTodayOpenWindow)
#include "tst_today_openwindow.moc"
