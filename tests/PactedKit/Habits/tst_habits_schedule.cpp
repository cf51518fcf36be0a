#include "PactedKit/Habits/HabitCadenceSchedule.h"

#include <QtTest/QTest>

using namespace pacted;
namespace S = HabitCadenceSchedule;

namespace {

const QUuid owner = QUuid::fromString(QStringLiteral("{11111111-1111-1111-1111-111111111111}"));

// A week starting on Monday 2025-01-06, in UTC.
const HabitCalendar mondayWeeks = makeGregorianCalendar(QTimeZone::utc(), 2, QLocale::c());

Habit habit(const QString &cadence = {}, std::optional<qint64> target = std::nullopt)
{
    Habit h;
    h.id = QUuid::createUuid();
    h.userId = owner;
    h.label = QStringLiteral("Walk");
    h.category = QStringLiteral("Morning");
    h.active = true;
    if (!cadence.isNull())
        h.cadence = cadence;
    h.weeklyTarget = target;
    h.createdAt = QStringLiteral("2024-01-01T08:00:00Z");
    h.updatedAt = h.createdAt;
    return h;
}

HabitLog log(const Habit &h, const QString &date, bool done = true)
{
    HabitLog l;
    l.id = QUuid::createUuid();
    l.userId = h.userId;
    l.habitId = h.id;
    l.date = date;
    l.done = done;
    return l;
}

QString describe(const std::optional<S::Rhythm> &rhythm)
{
    if (!rhythm)
        return QStringLiteral("none");
    if (const auto *weekly = std::get_if<S::WeeklyFlexible>(&*rhythm))
        return QStringLiteral("weekly %1").arg(weekly->target);
    if (std::holds_alternative<S::Daily>(*rhythm))
        return QStringLiteral("daily");
    if (std::holds_alternative<S::Weekdays>(*rhythm))
        return QStringLiteral("weekdays");
    return QStringLiteral("unspecified");
}

QStringList labelsOf(const QList<Habit> &habits)
{
    QStringList labels;
    for (const auto &h : habits)
        labels << h.label;
    return labels;
}

} // namespace

class TestHabitsSchedule : public QObject
{
    Q_OBJECT
private slots:
    void rhythm_data()
    {
        QTest::addColumn<std::optional<QString>>("cadence");
        QTest::addColumn<std::optional<qint64>>("target");
        QTest::addColumn<QString>("rhythm");
        QTest::newRow("padded daily") << std::optional<QString>(" Daily\n") << std::optional<qint64>() << "daily";
        QTest::newRow("upper weekdays") << std::optional<QString>("WEEKDAYS") << std::optional<qint64>() << "weekdays";
        QTest::newRow("weekly ignores target") << std::optional<QString>("weekly") << std::optional<qint64>(5)
                                               << "weekly 1";
        QTest::newRow("custom 4") << std::optional<QString>("custom") << std::optional<qint64>(4) << "weekly 4";
        QTest::newRow("custom 0") << std::optional<QString>("custom") << std::optional<qint64>(0) << "none";
        QTest::newRow("custom 8") << std::optional<QString>("custom") << std::optional<qint64>(8) << "none";
        QTest::newRow("custom without target") << std::optional<QString>("custom") << std::optional<qint64>() << "none";
        QTest::newRow("monthly") << std::optional<QString>("monthly") << std::optional<qint64>() << "none";
        QTest::newRow("missing") << std::optional<QString>() << std::optional<qint64>() << "unspecified";
        QTest::newRow("blank") << std::optional<QString>("  ") << std::optional<qint64>(3) << "unspecified";
    }
    void rhythm()
    {
        QFETCH(std::optional<QString>, cadence);
        QFETCH(std::optional<qint64>, target);
        QFETCH(QString, rhythm);
        QCOMPARE(describe(S::rhythm(cadence, target)), rhythm);
    }
    void offDays()
    {
        auto daily = habit("daily");
        daily.scheduleDays = std::vector<qint64>{1, 3, 5};
        QVERIFY(S::isOffDay(daily, 1));
        QVERIFY(!S::isOffDay(daily, 2));
        daily.scheduleDays = std::vector<qint64>{};
        for (int day = 1; day <= 7; ++day)
            QVERIFY(!S::isOffDay(daily, day));
        const auto weekdays = habit("weekdays");
        QVERIFY(S::isOffDay(weekdays, 1));
        QVERIFY(S::isOffDay(weekdays, 7));
        QVERIFY(!S::isOffDay(weekdays, 4));
        QVERIFY(!S::isOffDay(habit("custom", 3), 1));
    }
    void calendarClamp()
    {
        QCOMPARE(makeGregorianCalendar(QTimeZone::utc(), 0, QLocale::c()).firstWeekday, 1);
        QCOMPARE(makeGregorianCalendar(QTimeZone::utc(), 9, QLocale::c()).firstWeekday, 7);
        QCOMPARE(makeGregorianCalendar(QTimeZone::utc(), 4, QLocale::c()).firstWeekday, 4);
    }
    void dayKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("isKey");
        QTest::addColumn<bool>("hasDate");
        QTest::newRow("leap day") << "2024-02-29" << true << true;
        QTest::newRow("no leap day") << "2025-02-29" << true << false;
        QTest::newRow("month 13") << "2025-13-01" << true << false;
        QTest::newRow("short month") << "2025-1-01" << false << false;
        QTest::newRow("slashes") << "2025/01/01" << false << false;
        QTest::newRow("arabic-indic digit") << QStringLiteral("2025-01-0\u0661") << false << false;
        QTest::newRow("time attached") << "2025-01-01T" << false << false;
    }
    void dayKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, isKey);
        QFETCH(bool, hasDate);
        QCOMPARE(S::isDayKey(key), isKey);
        const auto noon = S::date(key, mondayWeeks);
        QCOMPARE(noon.has_value(), hasDate);
        if (noon) {
            QCOMPARE(noon->time(), QTime(12, 0));
            QCOMPARE(S::dayKey(*noon, mondayWeeks), key);
        }
    }
    void weeks()
    {
        const auto monday = makeGregorianCalendar(QTimeZone::utc(), 2, QLocale::c());
        const auto sunday = makeGregorianCalendar(QTimeZone::utc(), 1, QLocale::c());
        QCOMPARE(S::weekDayKeys(u"2025-01-05", monday).last(), QStringLiteral("2025-01-05"));
        QCOMPARE(S::weekDayKeys(u"2025-01-05", monday).first(), QStringLiteral("2024-12-30"));
        QCOMPARE(S::weekDayKeys(u"2025-01-05", sunday).first(), QStringLiteral("2025-01-05"));
        QCOMPARE(S::weekDayKeys(u"2025-01-05", sunday).size(), 7);
        QVERIFY(S::weekDayKeys(u"2025-02-30", sunday).isEmpty());
        // Through Wednesday, for a habit created on Tuesday.
        QCOMPARE(S::weekDayKeysSoFar(u"2025-01-08", QStringLiteral("2025-01-07"), monday),
                 (QList<QString>{"2025-01-07", "2025-01-08"}));
        QCOMPARE(S::weekDayKeysSoFar(u"2025-01-08", QStringLiteral("garbage"), monday).size(), 3);
        QVERIFY(S::weekDayKeysSoFar(u"bad", std::nullopt, monday).isEmpty());
        QCOMPARE(S::trailingDayKeys(u"2025-03-01", 3), (QList<QString>{"2025-02-27", "2025-02-28", "2025-03-01"}));
        QVERIFY(S::trailingDayKeys(u"2025-03-01", 0).isEmpty());
        QCOMPARE(S::isWeekend(u"2025-01-11"), true);
        QCOMPARE(S::isWeekend(u"2025-01-08"), false);
        QCOMPARE(S::isWeekend(u"2025-02-30"), false);
    }
    void existenceAcrossZones()
    {
        auto h = habit("daily");
        h.createdAt = QStringLiteral("2025-03-01T23:30:00Z");
        const auto plusTwo = makeGregorianCalendar(QTimeZone(7200), 1, QLocale::c());
        QVERIFY(!S::existed(h, u"2025-03-01", plusTwo));
        QVERIFY(S::existed(h, u"2025-03-02", plusTwo));
        QVERIFY(S::existed(h, u"2025-03-01", mondayWeeks));
        h.createdAt = QStringLiteral("not a time");
        QVERIFY(S::existed(h, u"1999-01-01", plusTwo));
        QVERIFY(!S::existed(h, u"1999-1-01", plusTwo));
    }
    void windowCadence_data()
    {
        QTest::addColumn<std::optional<QString>>("created");
        QTest::addColumn<std::optional<QString>>("revised");
        QTest::addColumn<QString>("expected");
        // Window start 2025-03-03; today 2025-03-10.
        using T = std::optional<QString>;
        QTest::newRow("created and revised same day inside") << T("2025-03-05T08:00:00Z") << T("2025-03-05T20:00:00Z")
                                                             << "apply 2025-03-05";
        QTest::newRow("revised inside, created earlier") << T("2025-01-01T08:00:00Z") << T("2025-03-08T08:00:00Z")
                                                         << "withhold";
        QTest::newRow("revised before window") << T("2025-01-01T08:00:00Z") << T("2025-02-28T08:00:00Z")
                                               << "apply 2025-03-03";
        QTest::newRow("unreadable revision") << T("2025-01-01T08:00:00Z") << T("soon") << "unknown";
        QTest::newRow("missing revision") << T("2025-01-01T08:00:00Z") << T() << "unknown";
        QTest::newRow("no creation, old revision") << T() << T("2025-02-01T08:00:00Z") << "apply 2025-03-03";
        QTest::newRow("no creation, recent revision") << T() << T("2025-03-04T08:00:00Z") << "withhold";
    }
    void windowCadence()
    {
        QFETCH(std::optional<QString>, created);
        QFETCH(std::optional<QString>, revised);
        QFETCH(QString, expected);
        const auto result = S::windowCadence(created, revised, u"2025-03-03", mondayWeeks);
        QString text;
        if (const auto *from = std::get_if<S::ApplyFrom>(&result))
            text = QStringLiteral("apply ") + from->dayKey;
        else if (std::holds_alternative<S::Withhold>(result))
            text = QStringLiteral("withhold");
        else
            text = QStringLiteral("unknown");
        QCOMPARE(text, expected);
        QCOMPARE(S::appliesAcrossWindow(created, revised, u"2025-03-03", mondayWeeks), expected.startsWith("apply"));
        QVERIFY(std::holds_alternative<S::UnknownRevision>(S::windowCadence(created, revised, u"bad", mondayWeeks)));
    }
    void countingCheckIns()
    {
        const auto h = habit("daily");
        auto foreign = log(h, "2025-01-06");
        foreign.userId = QUuid::createUuid();
        const QList<HabitLog> logs{foreign, log(h, "2025-1-06"), log(h, "2025-01-06", false)};
        QVERIFY(!S::hasCheckIn(h, logs, "2025-01-06"));
        QVERIFY(S::doneHabitIDs({h}, logs, "2025-01-06").isEmpty());
        const S::OwnedCheckInIndex index({h}, logs);
        QVERIFY(index.datesByHabit.isEmpty());
        QVERIFY(S::hasCheckIn(h, {log(h, "2025-01-06")}, "2025-01-06"));
        QVERIFY(!S::hasCheckIn(h, {log(h, "2025-01-06")}, "2025-01-07"));
        // When two habits share an id, the later one's owner decides.
        auto twin = h;
        twin.userId = QUuid::createUuid();
        QVERIFY(S::OwnedCheckInIndex({h, twin}, {log(h, "2025-01-06")}).datesByHabit.isEmpty());
        QCOMPARE(S::OwnedCheckInIndex({twin, h}, {log(h, "2025-01-06")}).dates(h.id).size(), 1);
    }
    void due_data()
    {
        QTest::addColumn<QString>("cadence");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QStringList>("checkIns");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("due");
        QTest::newRow("weekdays on Wednesday") << "weekdays" << 0LL << QStringList{} << "2025-01-08" << true;
        QTest::newRow("weekdays on Saturday") << "weekdays" << 0LL << QStringList{} << "2025-01-11" << false;
        QTest::newRow("unspecified every day") << "" << 0LL << QStringList{} << "2025-01-11" << true;
        QTest::newRow("custom without target") << "custom" << 0LL << QStringList{} << "2025-01-08" << false;
        QTest::newRow("unknown cadence") << "fortnightly" << 0LL << QStringList{} << "2025-01-08" << false;
        const QStringList monTue{"2025-01-06", "2025-01-07"};
        QTest::newRow("target met, checked in that day") << "custom" << 2LL << monTue << "2025-01-07" << true;
        QTest::newRow("target met, other day") << "custom" << 2LL << monTue << "2025-01-08" << false;
        QTest::newRow("target met, next week") << "custom" << 2LL << monTue << "2025-01-13" << true;
        QTest::newRow("below target") << "custom" << 2LL << QStringList{"2025-01-06"} << "2025-01-07" << true;
        QTest::newRow("invalid day") << "daily" << 0LL << QStringList{} << "2025-1-07" << false;
    }
    void due()
    {
        QFETCH(QString, cadence);
        QFETCH(qint64, target);
        QFETCH(QStringList, checkIns);
        QFETCH(QString, day);
        QFETCH(bool, due);
        const auto h = habit(cadence, target ? std::optional<qint64>(target) : std::nullopt);
        QList<HabitLog> logs;
        for (const auto &d : checkIns)
            logs << log(h, d);
        QCOMPARE(S::isDue(h, day, logs, mondayWeeks), due);
        const S::OwnedCheckInIndex index({h}, logs);
        QCOMPARE(S::isDue(h, day, logs, mondayWeeks, &index), due);
    }
    void dueIgnoresScheduleDaysAndInactive()
    {
        auto h = habit("daily");
        h.scheduleDays = std::vector<qint64>{1};
        QVERIFY(S::isDue(h, "2025-01-07", {}, mondayWeeks));
        h.active = false;
        QVERIFY(!S::isDue(h, "2025-01-07", {}, mondayWeeks));
        auto future = habit("daily");
        future.createdAt = QStringLiteral("2025-01-08T09:00:00Z");
        QVERIFY(!S::isDue(future, "2025-01-07", {}, mondayWeeks));
    }
    void labels_data()
    {
        QTest::addColumn<QString>("cadence");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QStringList>("checkIns");
        QTest::addColumn<QString>("label");
        QTest::newRow("once, not yet") << "custom" << 1LL << "" << QStringList{} << "Once this week";
        QTest::newRow("once, done") << "weekly" << 0LL << "" << QStringList{"2025-01-07"} << "Pacted this week";
        QTest::newRow("one of two") << "custom" << 2LL << "" << QStringList{"2025-01-06"} << "1 of 2 this week";
        QTest::newRow("last week does not count") << "custom" << 5LL << "" << QStringList{"2025-01-05"}
                                                  << "0 of 5 this week";
        QTest::newRow("metric wins") << "custom" << 2LL << " 10 pages " << QStringList{} << "10 pages";
        QTest::newRow("weekdays") << "weekdays" << 0LL << "" << QStringList{} << "Weekdays";
        QTest::newRow("daily has none") << "daily" << 0LL << "" << QStringList{} << "";
        QTest::newRow("unknown has none") << "custom" << 0LL << "" << QStringList{} << "";
    }
    void labels()
    {
        QFETCH(QString, cadence);
        QFETCH(qint64, target);
        QFETCH(QString, metric);
        QFETCH(QStringList, checkIns);
        QFETCH(QString, label);
        auto h = habit(cadence, target ? std::optional<qint64>(target) : std::nullopt);
        if (!metric.isEmpty())
            h.metric = metric;
        QList<HabitLog> logs;
        for (const auto &d : checkIns)
            logs << log(h, d);
        QCOMPARE(S::label(h, "2025-01-07", logs, mondayWeeks).value_or(QString()), label);
    }
    void todayListing()
    {
        auto daily = habit("daily");
        daily.label = "Daily";
        auto breakHabit = habit("daily");
        breakHabit.label = "No soda";
        auto weekly = habit("custom", 2);
        weekly.label = "Weekly";
        auto unknown = habit("custom");
        unknown.label = "Unknown";
        auto future = habit("daily");
        future.label = "Future";
        future.createdAt = QStringLiteral("2025-01-08T09:00:00Z");
        auto inactive = habit("daily");
        inactive.label = "Inactive";
        inactive.active = false;
        const QList<Habit> habits{daily, breakHabit, weekly, unknown, future, inactive};
        const QList<HabitLog> logs{log(inactive, "2025-01-07"), log(daily, "2025-01-07"), log(weekly, "2025-01-06")};
        const S::TodayListing listing(habits, logs, "2025-01-07", mondayWeeks);
        QCOMPARE(labelsOf(listing.protocolHabits), (QStringList{"Daily", "No soda", "Weekly"}));
        QCOMPARE(labelsOf(listing.libraryHabits), (QStringList{"Unknown", "Future"}));
        QCOMPARE(listing.doneIDs, (QSet<QUuid>{daily.id, inactive.id}));
        QCOMPARE(listing.clockLateIDs, (QSet<QUuid>{daily.id}));
        QCOMPARE(listing.labels.value(weekly.id), QStringLiteral("1 of 2 this week"));
        QVERIFY(!listing.labels.contains(unknown.id));

        const S::TodayListing invalid(habits, logs, "2025-1-07", mondayWeeks);
        QVERIFY(invalid.protocolHabits.isEmpty());
        QCOMPARE(invalid.libraryHabits.size(), 5);
        QVERIFY(invalid.doneIDs.isEmpty());
        QCOMPARE(invalid.labels.value(weekly.id), QStringLiteral("0 of 2 this week"));
    }
    void widgetDay()
    {
        auto evening = habit("daily");
        evening.label = "Evening";
        evening.category = "Evening";
        auto first = habit("daily");
        first.label = "First";
        first.position = 0;
        auto second = habit("daily");
        second.label = "Second";
        second.position = 1;
        const QList<Habit> habits{evening, second, first};
        const S::WidgetDay oneDone(habits, {log(first, "2025-01-07")}, "2025-01-07", mondayWeeks);
        QCOMPARE(labelsOf(oneDone.keepable), (QStringList{"First", "Second", "Evening"}));
        QCOMPARE(oneDone.pacted, 1);
        QCOMPARE(oneDone.total, 3);
        QCOMPARE(oneDone.next->label, QStringLiteral("Second"));
        const S::WidgetDay allDone(habits, {log(first, "2025-01-07"), log(second, "2025-01-07"), log(evening, "2025-01-07")},
                                   "2025-01-07", mondayWeeks);
        QCOMPARE(allDone.pacted, 3);
        QVERIFY(!allDone.next);
        const S::WidgetDay noneDue({habit("custom")}, {}, "2025-01-07", mondayWeeks);
        QCOMPARE(noneDue.total, 0);
        QVERIFY(!noneDue.next);
    }
};

QTEST_GUILESS_MAIN(TestHabitsSchedule)
#include "tst_habits_schedule.moc"
