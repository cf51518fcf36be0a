#include "PactedKit/Habits/HabitCadenceSchedule.h"

#include <QtTest/QTest>

using namespace pacted;
namespace S = HabitCadenceSchedule;

namespace {

const QUuid owner = QUuid::fromString(QStringLiteral("{22222222-2222-2222-2222-222222222222}"));
// Weeks start on Monday; 2025-01-06 is a Monday, 2025-01-12 a Sunday.
const HabitCalendar calendar = makeGregorianCalendar(QTimeZone::utc(), 2, QLocale::c());

Habit habit(const QString &cadence, std::optional<qint64> target = std::nullopt)
{
    Habit h;
    h.id = QUuid::createUuid();
    h.userId = owner;
    h.label = QStringLiteral("Walk");
    h.active = true;
    h.cadence = cadence;
    h.weeklyTarget = target;
    h.createdAt = QStringLiteral("2024-06-01T08:00:00Z");
    h.updatedAt = h.createdAt;
    return h;
}

QList<HabitLog> logs(const Habit &h, const QStringList &dates)
{
    QList<HabitLog> result;
    for (const auto &date : dates) {
        HabitLog l;
        l.id = QUuid::createUuid();
        l.userId = h.userId;
        l.habitId = h.id;
        l.date = date;
        l.done = true;
        result << l;
    }
    return result;
}

} // namespace

class TestHabitsTally : public QObject
{
    Q_OBJECT
private slots:
    // One habit over the week 2025-01-06 (Monday) to 2025-01-12 (Sunday).
    void sevenDays_data()
    {
        QTest::addColumn<QString>("cadence");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("revised");
        QTest::addColumn<QStringList>("checkIns");
        QTest::addColumn<qint64>("pacted");
        QTest::addColumn<qint64>("scheduled");
        const QString old = "2024-06-01T08:00:00Z";
        QTest::newRow("weekly 3 done on 5 days") << "custom" << 3LL << old << old
                                                 << QStringList{"2025-01-06", "2025-01-07", "2025-01-08", "2025-01-09", "2025-01-10"}
                                                 << 3LL << 3LL;
        QTest::newRow("daily created two days before")
            << "daily" << 0LL << "2025-01-10T08:00:00Z" << "2025-01-10T09:00:00Z" << QStringList{} << 0LL << 3LL;
        QTest::newRow("daily created four days before, checked twice")
            << "daily" << 0LL << "2025-01-08T08:00:00Z" << "2025-01-08T08:00:00Z"
            << QStringList{"2025-01-07", "2025-01-08", "2025-01-12"} << 2LL << 5LL;
        QTest::newRow("revised two days before is left out")
            << "daily" << 0LL << old << "2025-01-10T08:00:00Z" << QStringList{"2025-01-10"} << 0LL << 0LL;
        QTest::newRow("revised ten days before counts all week")
            << "daily" << 0LL << old << "2025-01-02T08:00:00Z" << QStringList{"2025-01-10"} << 1LL << 7LL;
        QTest::newRow("unreadable revision is left out") << "daily" << 0LL << old << "later" << QStringList{} << 0LL << 0LL;
        QTest::newRow("weekdays ignore a Saturday check-in")
            << "weekdays" << 0LL << old << old << QStringList{"2025-01-11", "2025-01-06"} << 1LL << 5LL;
        QTest::newRow("same day twice counts once")
            << "daily" << 0LL << old << old << QStringList{"2025-01-07", "2025-01-07"} << 1LL << 7LL;
        QTest::newRow("unspecified is left out") << "" << 0LL << old << old << QStringList{"2025-01-07"} << 0LL << 0LL;
        QTest::newRow("weekly 4 created on Saturday expects 2")
            << "custom" << 4LL << "2025-01-11T08:00:00Z" << "2025-01-11T08:00:00Z"
            << QStringList{"2025-01-06", "2025-01-11"} << 1LL << 2LL;
        QTest::newRow("check-ins outside the window")
            << "daily" << 0LL << old << old << QStringList{"2025-01-05", "2025-01-13"} << 0LL << 7LL;
    }
    void sevenDays()
    {
        QFETCH(QString, cadence);
        QFETCH(qint64, target);
        QFETCH(QString, created);
        QFETCH(QString, revised);
        QFETCH(QStringList, checkIns);
        QFETCH(qint64, pacted);
        QFETCH(qint64, scheduled);
        auto h = habit(cadence, target ? std::optional<qint64>(target) : std::nullopt);
        h.createdAt = created;
        h.updatedAt = revised;
        const auto tally = S::sevenDayTally({h}, logs(h, checkIns), "2025-01-12", calendar);
        QCOMPARE(tally.pacted, pacted);
        QCOMPARE(tally.scheduled, scheduled);
    }
    void sevenDaysLeavesOut()
    {
        auto inactive = habit("daily");
        inactive.active = false;
        auto breakHabit = habit("daily");
        breakHabit.label = "No soda";
        auto foreignLogs = logs(habit("daily"), {"2025-01-07"});
        const auto daily = habit("daily");
        for (auto &l : foreignLogs) {
            l.habitId = daily.id; // right habit, wrong owner
            l.userId = QUuid::createUuid();
        }
        QCOMPARE(S::sevenDayTally({inactive, breakHabit}, logs(breakHabit, {"2025-01-07"}), "2025-01-12", calendar),
                 (S::WeekTally{0, 0}));
        QCOMPARE(S::sevenDayTally({daily}, foreignLogs, "2025-01-12", calendar), (S::WeekTally{0, 7}));
        QCOMPARE(S::sevenDayTally({daily}, {}, "bad", calendar), (S::WeekTally{0, 0}));
    }
    void fixedDays()
    {
        auto inactive = habit("weekdays");
        inactive.active = false;
        const auto daily = habit("daily");
        const auto weekly = habit("custom", 3);
        const auto unspecified = habit("");
        QCOMPARE(S::fixedDayTally({inactive, daily, weekly, unspecified}, {daily.id, weekly.id}), (S::WeekTally{1, 2}));
    }
    void progress_data()
    {
        QTest::addColumn<QString>("cadence");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QString>("created");
        QTest::addColumn<QStringList>("checkIns");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("text");
        const QString old = "2024-06-01T08:00:00Z";
        QTest::newRow("daily, first day, none") << "daily" << 0LL << old << QStringList{} << "2025-01-06"
                                                << "0 of 1 check-in day this week.";
        QTest::newRow("daily created after today") << "daily" << 0LL << "2025-01-09T08:00:00Z" << QStringList{}
                                                   << "2025-01-08" << "0 check-in days this week.";
        QTest::newRow("no cadence, one today") << "" << 0LL << old << QStringList{"2025-01-08"} << "2025-01-08"
                                               << "1 check-in day this week.";
        QTest::newRow("no cadence, two") << "" << 0LL << old << QStringList{"2025-01-06", "2025-01-08"} << "2025-01-08"
                                         << "2 check-in days this week.";
        QTest::newRow("weekly one of one") << "weekly" << 0LL << old << QStringList{"2025-01-07"} << "2025-01-08"
                                           << "1 of 1 check-in day this week.";
        QTest::newRow("weekly two of three") << "custom" << 3LL << old << QStringList{"2025-01-06", "2025-01-07", "2025-01-05"}
                                             << "2025-01-08" << "2 of 3 check-in days this week.";
        QTest::newRow("weekdays on Sunday") << "weekdays" << 0LL << old << QStringList{"2025-01-11"} << "2025-01-12"
                                            << "0 of 5 check-in days this week.";
        QTest::newRow("weekdays created Saturday") << "weekdays" << 0LL << "2025-01-11T08:00:00Z" << QStringList{}
                                                   << "2025-01-12" << "0 check-in days this week.";
        QTest::newRow("unknown cadence counts days") << "monthly" << 0LL << old << QStringList{"2025-01-06"}
                                                     << "2025-01-08" << "1 check-in day this week.";
    }
    void progress()
    {
        QFETCH(QString, cadence);
        QFETCH(qint64, target);
        QFETCH(QString, created);
        QFETCH(QStringList, checkIns);
        QFETCH(QString, today);
        QFETCH(QString, text);
        auto h = habit(cadence, target ? std::optional<qint64>(target) : std::nullopt);
        h.createdAt = created;
        QCOMPARE(S::weekProgressText(h, today, logs(h, checkIns), calendar), text);
    }
    void calendarPlacement()
    {
        auto daily = habit("daily");
        daily.showOnCalendar = true;
        daily.scheduledTime = "07:00";
        auto weekly = daily;
        weekly.id = QUuid::createUuid();
        weekly.cadence = "custom";
        weekly.weeklyTarget = 3;
        auto breakHabit = daily;
        breakHabit.id = QUuid::createUuid();
        breakHabit.kind = "break";
        auto weekdays = daily;
        weekdays.id = QUuid::createUuid();
        weekdays.cadence = "weekdays";
        auto untimed = daily;
        untimed.id = QUuid::createUuid();
        untimed.scheduledTime.reset();

        QVERIFY(S::showsOnCalendar(daily, "2025-01-07", calendar));
        QVERIFY(!S::showsOnCalendar(weekly, "2025-01-07", calendar));
        QVERIFY(!S::showsOnCalendar(breakHabit, "2025-01-07", calendar));
        QVERIFY(!S::showsOnCalendar(untimed, "2025-01-07", calendar));
        QVERIFY(S::showsOnCalendar(weekdays, "2025-01-10", calendar));
        QVERIFY(!S::showsOnCalendar(weekdays, "2025-01-11", calendar));
        QVERIFY(!S::showsOnCalendar(daily, "2025-1-07", calendar));

        // A placed habit stays on the calendar once it is done.
        QVERIFY(S::isDue(daily, "2025-01-07", logs(daily, {"2025-01-07"}), calendar));
        const QList<Habit> all{weekly, daily, weekdays, breakHabit};
        QCOMPARE(S::calendarHabits(all, "2025-01-11", calendar).size(), 1);
        QCOMPARE(S::calendarHabits(all, "2025-01-10", calendar).size(), 2);
        QCOMPARE(S::calendarDayKeys({weekdays}, {"2025-01-10", "2025-01-11", "bad"}, calendar), (QSet<QString>{"2025-01-10"}));
        QVERIFY(S::calendarDayKeys(all, {}, calendar).isEmpty());
        QVERIFY(S::calendarDayKeys({}, {"2025-01-10"}, calendar).isEmpty());
    }
    void clockable()
    {
        QVERIFY(S::isClockable(habit("daily"), "2025-01-07", {}, calendar));
        QVERIFY(S::isClockable(habit(""), "2025-01-07", {}, calendar));
        QVERIFY(!S::isClockable(habit("custom", 3), "2025-01-07", {}, calendar));
        QVERIFY(!S::isClockable(habit("weekdays"), "2025-01-11", {}, calendar));
        auto breakHabit = habit("daily");
        breakHabit.kind = "quit";
        QVERIFY(!S::isClockable(breakHabit, "2025-01-07", {}, calendar));
    }
};

QTEST_GUILESS_MAIN(TestHabitsTally)
#include "tst_habits_tally.moc"
