// Week indices, working hours and quiet windows as stored in the profile, and the
// open spans, intervals and next open moment built on them, across midnight and
// daylight-saving changes.

#include "PactedKit/Calendar/WeekBoundary.h"
#include "PactedKit/Schedule/WorkingHoursPolicy.h"

#include "tests/support/JsonCompare.h"

#include <QtTest/QTest>

#include <cmath>
#include <limits>

using namespace pacted;

namespace {
using Spans = std::vector<ClockMinuteSpan>;
}

Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(pacted::JSONValue)
Q_DECLARE_METATYPE(Spans)

namespace {

JSONValue hoursObject(const char *start, const char *end, std::optional<JSONArray> days = std::nullopt)
{
    JSONObject object{{QStringLiteral("start"), JSONValue(start)}, {QStringLiteral("end"), JSONValue(end)}};
    if (days)
        object[QStringLiteral("days")] = JSONValue(*days);
    return JSONValue(object);
}

SettingsDictionary settingsWith(std::initializer_list<std::pair<const char *, JSONValue>> entries)
{
    SettingsDictionary settings;
    for (const auto &[key, value] : entries)
        settings[QString::fromLatin1(key)] = value;
    return settings;
}

QString spansText(const Spans &spans)
{
    QStringList parts;
    for (const auto &s : spans)
        parts << QStringLiteral("%1-%2").arg(s.start).arg(s.end);
    return parts.join(QLatin1Char(' '));
}

QDateTime local(const char *zone, int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(zone));
}

} // namespace

class TstCalendarWorkingHours : public QObject
{
    Q_OBJECT

private slots:
    void weekIndex_data()
    {
        QTest::addColumn<int>("weekday");
        QTest::addColumn<int>("firstWeekday");
        QTest::addColumn<int>("index");
        QTest::newRow("first day") << 2 << 2 << 0;
        QTest::newRow("Sunday in a Monday week") << 1 << 2 << 6;
        QTest::newRow("Saturday in a Monday week") << 7 << 2 << 5;
        QTest::newRow("Saturday in a Sunday week") << 7 << 1 << 6;
        QTest::newRow("Sunday in a Sunday week") << 1 << 1 << 0;
        QTest::newRow("3 in a week from 5") << 3 << 5 << 5;
        QTest::newRow("5 in a week from 3") << 5 << 3 << 2;
        QTest::newRow("out of range, same arithmetic") << 9 << 1 << 1;
    }
    void weekIndex()
    {
        QFETCH(int, weekday);
        QFETCH(int, firstWeekday);
        QFETCH(int, index);
        QCOMPARE(WeekBoundary::dayIndex(weekday, firstWeekday), index);
    }

    void weekIndexFollowsTheCalendarsZone()
    {
        // 2026-03-02 03:00 UTC is Monday in UTC and still Sunday in New York.
        const QDateTime instant(QDate(2026, 3, 2), QTime(3, 0), QTimeZone::utc());
        QCOMPARE(WeekBoundary::dayIndex(instant, DayCalendar{QTimeZone::utc(), 2}), 0);
        QCOMPARE(WeekBoundary::dayIndex(instant, DayCalendar{QTimeZone("America/New_York"), 2}), 6);
        QCOMPARE(DayCalendar::firstWeekdayOf(QLocale(QLocale::German, QLocale::Germany)), 2);
        QCOMPARE(DayCalendar::firstWeekdayOf(QLocale(QLocale::English, QLocale::UnitedStates)), 1);
    }

    void daySpansOfWorkingHours_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<int>("isoDay");
        QTest::addColumn<QString>("spans");
        const QList<int> monday{1};
        const QList<int> weekdays{1, 2, 3, 4, 5};
        QTest::newRow("overnight, its own day") << 1320 << 360 << monday << 1 << "1320-1440";
        QTest::newRow("overnight, the morning after") << 1320 << 360 << monday << 2 << "0-360";
        QTest::newRow("overnight, the day before") << 1320 << 360 << monday << 7 << "";
        QTest::newRow("office day") << 540 << 1020 << weekdays << 5 << "540-1020";
        QTest::newRow("office Saturday") << 540 << 1020 << weekdays << 6 << "";
        QTest::newRow("ends at midnight leaves an empty morning") << 1320 << 0 << weekdays << 2 << "0-0 1320-1440";
        QTest::newRow("overnight every weekday") << 1320 << 360 << weekdays << 3 << "0-360 1320-1440";
        QTest::newRow("Sunday reaches into Monday") << 1320 << 360 << QList<int>{7} << 1 << "0-360";
    }
    void daySpansOfWorkingHours()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QList<int>, days);
        QFETCH(int, isoDay);
        QFETCH(QString, spans);
        const auto hours = WorkingHours::make(start, end, std::set<int>(days.begin(), days.end()));
        QVERIFY(hours);
        QCOMPARE(spansText(hours->spans(isoDay)), spans);
    }

    void containsAcrossMidnight_data()
    {
        QTest::addColumn<int>("isoDay");
        QTest::addColumn<int>("minute");
        QTest::addColumn<bool>("inside");
        QTest::newRow("Monday 23:30") << 1 << 1410 << true;
        QTest::newRow("Tuesday 05:59") << 2 << 359 << true;
        QTest::newRow("Tuesday 06:00") << 2 << 360 << false;
        QTest::newRow("Monday 05:00") << 1 << 300 << false;
        QTest::newRow("Monday 22:00") << 1 << 1320 << true;
    }
    void containsAcrossMidnight()
    {
        QFETCH(int, isoDay);
        QFETCH(int, minute);
        QFETCH(bool, inside);
        QCOMPARE(WorkingHours::make(1320, 360, {1})->contains(isoDay, minute), inside);
    }

    void containsAnInstantInItsZone()
    {
        const auto hours = *WorkingHours::make(540, 1020, WorkingHours::weekdays());
        const DayCalendar berlin{QTimeZone("Europe/Berlin"), 2};
        // Friday 16:59 in Berlin is 15:59 UTC; 17:00 Friday is outside; Saturday 10:00 is outside.
        QVERIFY(hours.contains(local("Europe/Berlin", 2026, 3, 6, 16, 59), berlin));
        QVERIFY(!hours.contains(local("Europe/Berlin", 2026, 3, 6, 17, 0), berlin));
        QVERIFY(!hours.contains(local("Europe/Berlin", 2026, 3, 7, 10, 0), berlin));
        QCOMPARE(WorkingHours::isoWeekday(local("Europe/Berlin", 2026, 3, 8, 12, 0), berlin), 7);
    }

    void makeRefusesBadValues_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QList<int>>("days");
        QTest::newRow("start equals end") << 600 << 600 << QList<int>{1};
        QTest::newRow("negative start") << -1 << 600 << QList<int>{1};
        QTest::newRow("end of 1440") << 600 << 1440 << QList<int>{1};
        QTest::newRow("no days") << 600 << 700 << QList<int>{};
        QTest::newRow("day 0") << 600 << 700 << QList<int>{0, 1};
        QTest::newRow("day 8") << 600 << 700 << QList<int>{1, 8};
    }
    void makeRefusesBadValues()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QList<int>, days);
        QVERIFY(!WorkingHours::make(start, end, std::set<int>(days.begin(), days.end())));
    }

    void readsStoredWorkingHours_data()
    {
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<QString>("expected"); // "start-end:days" or empty for not stored
        QTest::newRow("no days is every day") << hoursObject("07:00", "22:00") << "420-1320:1234567";
        QTest::newRow("empty days") << hoursObject("07:00", "22:00", JSONArray{}) << "";
        QTest::newRow("Monday twice") << hoursObject("07:00", "22:00", JSONArray{1, 1}) << "420-1320:1";
        QTest::newRow("eight elements") << hoursObject("07:00", "22:00", JSONArray{1, 2, 3, 4, 5, 6, 7, 1}) << "";
        QTest::newRow("day as text") << hoursObject("07:00", "22:00", JSONArray{JSONValue("1")}) << "";
        QTest::newRow("day 1.5") << hoursObject("07:00", "22:00", JSONArray{1.5}) << "";
        QTest::newRow("day 0") << hoursObject("07:00", "22:00", JSONArray{0}) << "";
        QTest::newRow("day 8") << hoursObject("07:00", "22:00", JSONArray{8}) << "";
        QTest::newRow("one-digit hour is refused") << hoursObject("7:00", "22:00") << "";
        QTest::newRow("seconds are refused") << hoursObject("07:00:00", "22:00") << "";
        QTest::newRow("24:00") << hoursObject("07:00", "24:00") << "";
        QTest::newRow("same start and end") << hoursObject("07:00", "07:00") << "";
        QTest::newRow("overnight") << hoursObject("22:00", "06:00", JSONArray{5}) << "1320-360:5";
        QTest::newRow("null") << JSONValue() << "";
        QTest::newRow("text") << JSONValue("07:00-22:00") << "";
        QTest::newRow("array") << JSONValue(JSONArray{JSONValue("07:00")}) << "";
        QTest::newRow("start missing") << JSONValue(JSONObject{{QStringLiteral("end"), JSONValue("22:00")}}) << "";
        QTest::newRow("days not an array") << JSONValue(JSONObject{{QStringLiteral("start"), JSONValue("07:00")},
                                                                    {QStringLiteral("end"), JSONValue("22:00")},
                                                                    {QStringLiteral("days"), JSONValue(1)}})
                                           << "";
    }
    void readsStoredWorkingHours()
    {
        QFETCH(JSONValue, value);
        QFETCH(QString, expected);
        const auto hours = WorkingHours::fromSettings(settingsWith({{"working_hours", value}}));
        if (expected.isEmpty()) {
            QVERIFY(!hours);
            return;
        }
        QVERIFY(hours);
        QString days;
        for (int d : hours->sortedDays())
            days += QString::number(d);
        QCOMPARE(QStringLiteral("%1-%2:%3").arg(hours->startMinutes).arg(hours->endMinutes).arg(days), expected);
    }

    void writesAllThreeKeysInOrder()
    {
        const auto hours = *WorkingHours::make(420, 1320, {5, 1, 3});
        const nlohmann::json expected = {{"start", "07:00"}, {"end", "22:00"}, {"days", {1, 3, 5}}};
        QCOMPARE_AS_JSON(hours.jsonValue().toJson(), expected);
        QCOMPARE(WorkingHours::fromJsonValue(hours.jsonValue()), std::optional(hours));
        QVERIFY(!WorkingHours::fromSettings(std::nullopt));
        QVERIFY(!WorkingHours::fromSettings(SettingsDictionary{}));
    }

    void lenientClockText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("minutes");
        QTest::newRow("7:05") << "7:05" << std::optional(425);
        QTest::newRow("07:05") << "07:05" << std::optional(425);
        QTest::newRow("spaces and a newline") << " 22:00\n" << std::optional(1320);
        QTest::newRow("seconds") << "22:00:00" << std::optional(1320);
        QTest::newRow("fractional seconds") << "22:00:00.000" << std::optional(1320);
        QTest::newRow("one-digit minute") << "7:5" << std::optional<int>();
        QTest::newRow("PM") << "22:00 PM" << std::optional<int>();
        QTest::newRow("24:00") << "24:00" << std::optional<int>();
        QTest::newRow("two colons") << "22::00" << std::optional<int>();
        QTest::newRow("60 seconds") << "22:00:60" << std::optional<int>();
        QTest::newRow("one-digit seconds") << "22:00:0" << std::optional<int>();
        QTest::newRow("bare dot") << "22:00:00." << std::optional<int>();
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0667:05") << std::optional<int>();
        QTest::newRow("three-digit hour") << "007:05" << std::optional<int>();
    }
    void lenientClockText()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<int>, minutes);
        QCOMPARE(QuietWindow::lenientClockMinutes(text), minutes);
    }

    void quietWindowReading()
    {
        // The nested value wins; an empty nested start falls back to the flat key.
        const auto nested = settingsWith(
            {{"quiet_hours", JSONValue(JSONObject{{QStringLiteral("start"), JSONValue("")},
                                                 {QStringLiteral("end"), JSONValue("6:30")}})},
             {"quiet_start", JSONValue("23:00")}});
        QCOMPARE(QuietWindow::fromSettings(nested), QuietWindow::make(1380, 390));
        // The lenient rule accepts what the strict one refuses.
        const auto flat = settingsWith({{"quiet_start", JSONValue("7:00")}, {"quiet_end", JSONValue("9:00")}});
        QCOMPARE(QuietWindow::fromSettings(flat), QuietWindow::make(420, 540));
        QVERIFY(!QuietWindow::fromSettings(settingsWith({{"quiet_start", JSONValue("23:00")}})));
        QVERIFY(!QuietWindow::fromSettings(std::nullopt));
        QVERIFY(QuietWindow::hasFlatQuietKeys(settingsWith({{"quiet_end", JSONValue("")}})));
        QVERIFY(!QuietWindow::hasFlatQuietKeys(settingsWith({{"quiet_hours", JSONValue(JSONObject{})}})));
    }

    void quietWindowFromHours_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("startMinutes"); // -1: no window
        QTest::addColumn<int>("endMinutes");
        QTest::newRow("22.5 to 6") << 22.5 << 6.0 << 1350 << 360;
        QTest::newRow("rounds to the minute") << 22.0 << 6.99999 << 1320 << 420;
        QTest::newRow("NaN") << std::nan("") << 6.0 << -1 << -1;
        QTest::newRow("infinite") << 22.0 << std::numeric_limits<double>::infinity() << -1 << -1;
        QTest::newRow("24 hours is out of range") << 24.0 << 6.0 << -1 << -1;
        QTest::newRow("equal") << 6.0 << 6.0 << -1 << -1;
    }
    void quietWindowFromHours()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, startMinutes);
        QFETCH(int, endMinutes);
        const auto window = QuietWindow::fromHours(start, end);
        QCOMPARE(window, startMinutes < 0 ? std::nullopt : QuietWindow::make(startMinutes, endMinutes));
    }

    void clockTextsAreClamped()
    {
        QCOMPARE((QuietWindow{-5, 420}.startText()), QStringLiteral("00:00"));
        QCOMPARE((QuietWindow{1320, 1500}.endText()), QStringLiteral("23:59"));
        QCOMPARE((QuietWindow{1320, 420}.spans()), (Spans{{0, 420}, {1320, 1440}}));
        QVERIFY((QuietWindow{1320, 420}.contains(0)));
        QVERIFY(!(QuietWindow{1320, 420}.contains(420)));
    }

    void subtract_data()
    {
        QTest::addColumn<Spans>("spans");
        QTest::addColumn<Spans>("removing");
        QTest::addColumn<QString>("open");
        QTest::newRow("lunch") << Spans{{420, 1320}} << Spans{{720, 780}} << "420-720 780-1320";
        QTest::newRow("touching") << Spans{{420, 1320}} << Spans{{1320, 1380}} << "420-1320";
        QTest::newRow("covering") << Spans{{420, 1320}} << Spans{{360, 1380}} << "";
        QTest::newRow("empty and reversed spans drop") << Spans{{600, 600}, {700, 650}, {100, 200}} << Spans{} << "100-200";
        QTest::newRow("reversed cut ignored") << Spans{{100, 200}} << Spans{{190, 110}} << "100-200";
        QTest::newRow("sorted, not merged") << Spans{{800, 900}, {100, 200}, {200, 300}} << Spans{} << "100-200 200-300 800-900";
    }
    void subtract()
    {
        QFETCH(Spans, spans);
        QFETCH(Spans, removing);
        QFETCH(QString, open);
        QCOMPARE(spansText(WorkingHoursPolicy::subtract(spans, removing)), open);
    }

    void openMinutesAndQuietFallbacks()
    {
        // Nothing stored: default hours, default quiet window.
        QCOMPARE(spansText(WorkingHoursPolicy::allowedSpans(std::nullopt, 3)), QStringLiteral("420-1320"));
        QVERIFY(WorkingHoursPolicy::isAllowed(std::nullopt, 3, 420));
        QVERIFY(WorkingHoursPolicy::isAllowed(std::nullopt, 3, 1319));
        QVERIFY(!WorkingHoursPolicy::isAllowed(std::nullopt, 3, 1320));
        QVERIFY(!WorkingHoursPolicy::isAllowed(std::nullopt, 3, 419));

        // Only the flat quiet keys: default hours keep their spans; 06:30 is open for isAllowed.
        const auto quietOnly = settingsWith({{"quiet_start", JSONValue("23:00")}, {"quiet_end", JSONValue("06:00")}});
        QCOMPARE(spansText(WorkingHoursPolicy::allowedSpans(quietOnly, 3)), QStringLiteral("420-1320"));
        QVERIFY(WorkingHoursPolicy::isAllowed(quietOnly, 3, 390));
        QVERIFY(!WorkingHoursPolicy::isAllowed(quietOnly, 3, 1390));

        // Valid working hours: no quiet window; invalid ones: the default quiet window.
        const auto valid = settingsWith({{"working_hours", hoursObject("09:00", "17:00")}});
        QVERIFY(!WorkingHoursPolicy::effectiveQuietWindow(valid));
        const auto invalid = settingsWith({{"working_hours", hoursObject("9:00", "17:00")}});
        QCOMPARE(WorkingHoursPolicy::effectiveQuietWindow(invalid), std::optional(QuietWindow::defaultWindow()));
        QVERIFY(!WorkingHoursPolicy::isAllowed(valid, 3, 1020));
        QVERIFY(WorkingHoursPolicy::isAllowed(valid, 3, 1019));
        QVERIFY(!WorkingHoursPolicy::isAllowed(settingsWith({{"working_hours", hoursObject("09:00", "17:00", JSONArray{1})}}), 2, 600));
    }

    void windowsWithQuietTakenOut_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("quietStart"); // -1: none
        QTest::addColumn<int>("quietEnd");
        QTest::addColumn<QString>("windows");
        QTest::newRow("overnight minus early quiet") << 1320 << 360 << 0 << 300 << "1320-0 300-360";
        QTest::newRow("lunch quiet") << 420 << 1320 << 720 << 780 << "420-720 780-1320";
        QTest::newRow("no quiet") << 420 << 1320 << -1 << -1 << "420-1320";
        QTest::newRow("quiet covers all") << 600 << 700 << 500 << 800 << "";
    }
    void windowsWithQuietTakenOut()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, quietStart);
        QFETCH(int, quietEnd);
        QFETCH(QString, windows);
        const auto hours = *WorkingHours::make(start, end, {5});
        const auto quiet = quietStart < 0 ? std::nullopt : QuietWindow::make(quietStart, quietEnd);
        QStringList parts;
        for (const auto &w : WorkingHoursPolicy::windows(hours, quiet)) {
            QCOMPARE(w.days, std::set<int>{5});
            parts << QStringLiteral("%1-%2").arg(w.startMinutes).arg(w.endMinutes);
        }
        QCOMPARE(parts.join(QLatin1Char(' ')), windows);
    }

    void intervalsAcrossDaylightSaving_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("startMinute");
        QTest::addColumn<QString>("startUtc");
        // Berlin: clocks go forward 2026-03-29 02:00 -> 03:00 and back 2026-10-25 03:00 -> 02:00.
        QTest::newRow("skipped 02:30 moves to 03:00") << QDate(2026, 3, 29) << 150 << "2026-03-29T01:00:00Z";
        QTest::newRow("repeated 02:30 takes the first") << QDate(2026, 10, 25) << 150 << "2026-10-25T00:30:00Z";
        QTest::newRow("ordinary day") << QDate(2026, 6, 1) << 150 << "2026-06-01T00:30:00Z";
    }
    void intervalsAcrossDaylightSaving()
    {
        QFETCH(QDate, day);
        QFETCH(int, startMinute);
        QFETCH(QString, startUtc);
        const DayCalendar berlin{QTimeZone("Europe/Berlin"), 2};
        const QDateTime noon(day, QTime(12, 0), QTimeZone("Europe/Berlin"));
        const auto intervals = WorkingHoursPolicy::intervals({{startMinute, 1440}}, noon, berlin);
        QCOMPARE(intervals.size(), size_t(1));
        QCOMPARE(intervals[0].start.toUTC().toString(Qt::ISODate), startUtc);
        QCOMPARE(intervals[0].end, QDateTime(day.addDays(1), QTime(0, 0), QTimeZone("Europe/Berlin")));
    }

    void intervalsSkipEmptyAndMapEnds()
    {
        const DayCalendar utc{QTimeZone::utc(), 1};
        const QDateTime day(QDate(2026, 5, 4), QTime(15, 0), QTimeZone::utc());
        const auto intervals = WorkingHoursPolicy::intervals({{0, 0}, {-10, 60}, {1380, 2880}}, day, utc);
        QCOMPARE(intervals.size(), size_t(2));
        QCOMPARE(intervals[0].start, QDateTime(QDate(2026, 5, 4), QTime(0, 0), QTimeZone::utc()));
        QCOMPARE(intervals[1].end, QDateTime(QDate(2026, 5, 5), QTime(0, 0), QTimeZone::utc()));
        const auto open = WorkingHoursPolicy::allowedIntervals(std::nullopt, day, utc);
        QCOMPARE(open.size(), size_t(1));
        QCOMPARE(open[0].start.toUTC().time(), QTime(7, 0));
    }

    void nextAllowedTime_data()
    {
        QTest::addColumn<QDateTime>("after");
        QTest::addColumn<int>("horizon");
        QTest::addColumn<QString>("expected"); // UTC text or empty
        const QTimeZone berlin("Europe/Berlin");
        // Weekdays 09:00-17:00 in Berlin; 2026-03-06 is a Friday.
        QTest::newRow("inside") << QDateTime(QDate(2026, 3, 5), QTime(10, 15), berlin) << 2 << "2026-03-05T09:15:00Z";
        QTest::newRow("evening, next morning") << QDateTime(QDate(2026, 3, 5), QTime(18, 0), berlin) << 2 << "2026-03-06T08:00:00Z";
        QTest::newRow("horizon 0") << QDateTime(QDate(2026, 3, 5), QTime(10, 0), berlin) << 0 << "";
        QTest::newRow("weekend beyond the horizon") << QDateTime(QDate(2026, 3, 6), QTime(18, 0), berlin) << 3 << "";
        QTest::newRow("weekend within the horizon") << QDateTime(QDate(2026, 3, 6), QTime(18, 0), berlin) << 4 << "2026-03-09T08:00:00Z";
        QTest::newRow("before opening") << QDateTime(QDate(2026, 3, 5), QTime(7, 0), berlin) << 1 << "2026-03-05T08:00:00Z";
    }
    void nextAllowedTime()
    {
        QFETCH(QDateTime, after);
        QFETCH(int, horizon);
        QFETCH(QString, expected);
        const auto hours = *WorkingHours::make(540, 1020, WorkingHours::weekdays());
        const auto next = WorkingHoursPolicy::nextAllowedTime(after, hours, std::nullopt,
                                                              DayCalendar{QTimeZone("Europe/Berlin"), 2}, horizon);
        if (expected.isEmpty()) {
            QVERIFY(!next);
            return;
        }
        QVERIFY(next);
        QCOMPARE(next->toUTC().toString(Qt::ISODate), expected);
    }

    void nextAllowedTimeAcrossSpringForward()
    {
        // Open from 02:30 on the night the clocks skip 02:00-03:00: opens at 03:00.
        const auto hours = *WorkingHours::make(150, 600, WorkingHours::allDays());
        const QTimeZone berlin("Europe/Berlin");
        const auto next = WorkingHoursPolicy::nextAllowedTime(QDateTime(QDate(2026, 3, 29), QTime(0, 30), berlin), hours,
                                                              std::nullopt, DayCalendar{berlin, 2}, 1);
        QVERIFY(next);
        QCOMPARE(*next, QDateTime(QDate(2026, 3, 29), QTime(3, 0), berlin));
        // Quiet time taken out pushes the opening back.
        const auto quieted = WorkingHoursPolicy::nextAllowedTime(QDateTime(QDate(2026, 6, 1), QTime(0, 30), berlin), hours,
                                                                 QuietWindow::make(1320, 240), DayCalendar{berlin, 2}, 1);
        QCOMPARE(*quieted, QDateTime(QDate(2026, 6, 1), QTime(4, 0), berlin));
    }
};

QTEST_GUILESS_MAIN(TstCalendarWorkingHours)
#include "tst_schedule_workinghours.moc"
