// Habits in the order of the day, and the next commitment of the coming days once
// today holds no more timed events.

#include "PactedKit/Calendar/TemporalClockText.h"
#include "PactedKit/Today/TodayHabitOrder.h"
#include "PactedKit/Today/TodayUpcomingCommitment.h"

#include <QtTest/QTest>

using namespace pacted;

Q_DECLARE_METATYPE(std::vector<pacted::Habit>)

namespace {

Habit habit(const char *name, const char *category, std::optional<QString> time = std::nullopt, qint64 position = 0)
{
    Habit h;
    h.label = QString::fromLatin1(name);
    h.category = QString::fromLatin1(category);
    h.scheduledTime = std::move(time);
    h.position = position;
    return h;
}

QStringList names(const std::vector<Habit> &habits)
{
    QStringList out;
    for (const auto &h : habits)
        out << h.label;
    return out;
}

Event timedEvent(int n, const char *title, const char *start, std::optional<QString> response = std::nullopt)
{
    Event e;
    e.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    e.title = QString::fromLatin1(title);
    e.startTime = QString::fromLatin1(start);
    e.selfResponseStatus = std::move(response);
    return e;
}

const QLocale english(QLocale::English, QLocale::UnitedStates);

const ClockFormatter &englishClock()
{
    static const ClockFormatter formatter(english, QTimeZone::utc());
    return formatter;
}

} // namespace

class TstTodayDayOrder : public QObject
{
    Q_OBJECT

private slots:
    void habitsInTheOrderOfTheDay_data()
    {
        QTest::addColumn<std::vector<Habit>>("habits");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("morning between times") << std::vector<Habit>{habit("eight", "Other", QStringLiteral("08:00")),
                                                                    habit("morning", "Morning"),
                                                                    habit("early", "Other", QStringLiteral("6:30"))}
                                               << QStringList{"early", "morning", "eight"};
        QTest::newRow("rank breaks a minute tie") << std::vector<Habit>{habit("evening at seven", "Evening", QStringLiteral("07:00")),
                                                                       habit("morning", "Morning")}
                                                  << QStringList{"morning", "evening at seven"};
        QTest::newRow("position breaks a rank tie") << std::vector<Habit>{habit("training", "Training", QStringLiteral("12:00"), 5),
                                                                         habit("musts", "Non-negotiables", QStringLiteral("12:00"), 2)}
                                                    << QStringList{"musts", "training"};
        QTest::newRow("unknown category goes last, in order") << std::vector<Habit>{habit("b", "morning"), habit("a", "morning"),
                                                                                   habit("night", "Other", QStringLiteral("23:59"))}
                                                              << QStringList{"night", "b", "a"};
        QTest::newRow("25:00 after untimed") << std::vector<Habit>{habit("late", "Morning", QStringLiteral("25:00")),
                                                                  habit("untimed", "Evening")}
                                             << QStringList{"untimed", "late"};
    }
    void habitsInTheOrderOfTheDay()
    {
        QFETCH(std::vector<Habit>, habits);
        QFETCH(QStringList, order);
        QCOMPARE(names(TodayHabitOrder::ordered(habits)), order);
    }

    void upcomingCommitment()
    {
        using namespace TodayUpcomingCommitment;
        const QString today = QStringLiteral("2026-03-02"); // a Monday
        std::map<QString, std::vector<Event>> days{
            {QStringLiteral("2026-03-03"), {timedEvent(1, "Declined", "09:00", QStringLiteral("declined"))}},
            {QStringLiteral("2026-03-05"), {timedEvent(3, "B", "09:00"), timedEvent(2, "A", "09:00", QStringLiteral("tentative")),
                                            timedEvent(4, "Early", "junk")}},
        };
        const auto lookup = [&](const QString &key) { return days.count(key) ? days.at(key) : std::vector<Event>{}; };
        const auto line = next(today, 600, {}, lookup, QTimeZone::utc(), english, englishClock());
        QVERIFY(line);
        QCOMPARE(line->dayOffset, 3);
        QCOMPARE(line->dayWord, QStringLiteral("Thursday"));
        QCOMPARE(line->event.title, QStringLiteral("A"));
        QCOMPARE(line->text(), join(QStringLiteral("Thursday"), Temporal::clockTimeString(9, 0, englishClock()), QStringLiteral("A")));

        // Today not over: no line; an event starting this minute does not keep today open.
        QVERIFY(!next(today, 600, {timedEvent(9, "Later", "10:01")}, lookup, QTimeZone::utc(), english, englishClock()));
        QVERIFY(next(today, 600, {timedEvent(9, "Now", "10:00")}, lookup, QTimeZone::utc(), english, englishClock()));
        Event allDay = timedEvent(9, "Holiday", "18:00");
        allDay.allDay = true;
        QVERIFY(next(today, 600, {allDay}, lookup, QTimeZone::utc(), english, englishClock()));

        // Look-ahead edges: the seventh day shows month and day; the eighth is never searched.
        std::map<QString, std::vector<Event>> far{{QStringLiteral("2026-03-09"), {timedEvent(5, "Review", "14:00")}},
                                                 {QStringLiteral("2026-03-10"), {timedEvent(6, "Later", "14:00")}}};
        const auto farLookup = [&](const QString &key) { return far.count(key) ? far.at(key) : std::vector<Event>{}; };
        const auto week = next(today, 600, {}, farLookup, QTimeZone::utc(), english, englishClock());
        QVERIFY(week);
        QCOMPARE(week->dayOffset, 7);
        QVERIFY(week->dayWord.startsWith(QStringLiteral("Monday")));
        QVERIFY(week->dayWord.contains(QStringLiteral("9")));
        far.erase(QStringLiteral("2026-03-09"));
        QVERIFY(!next(today, 600, {}, farLookup, QTimeZone::utc(), english, englishClock()));
        QCOMPARE(dayWord(1, QDate(2026, 3, 3), english), QStringLiteral("Tomorrow"));
        // A look-ahead of 0 still searches tomorrow.
        std::map<QString, std::vector<Event>> tomorrow{{QStringLiteral("2026-03-03"), {timedEvent(7, "Standup", "09:00")}}};
        const auto tomorrowLookup = [&](const QString &key) { return tomorrow.count(key) ? tomorrow.at(key) : std::vector<Event>{}; };
        QCOMPARE(next(today, 600, {}, tomorrowLookup, QTimeZone::utc(), english, englishClock(), 0)->dayWord, QStringLiteral("Tomorrow"));
        QVERIFY(!next(QStringLiteral("2026-03"), 600, {}, tomorrowLookup, QTimeZone::utc(), english, englishClock()));
    }
};

QTEST_GUILESS_MAIN(TstTodayDayOrder)
#include "tst_today_dayorder.moc"
