#include "PactedKit/Habits/HabitHealthTodayReference.h"

#include <QtTest/QTest>

using namespace pacted;

Q_DECLARE_METATYPE(TodayHabitsBlockState)

namespace {

const QUuid owner = QUuid::fromString(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
const QString day = QStringLiteral("2024-05-01");

Habit habit(QUuid user = owner)
{
    Habit h;
    h.id = QUuid::fromString(QStringLiteral("{99999999-2222-4333-8444-555555555555}"));
    h.userId = user;
    h.label = QStringLiteral("Sleep");
    return h;
}

HabitLog healthLog(const QString &date = day)
{
    HabitLog l;
    l.id = QUuid::fromString(QStringLiteral("{77777777-2222-4333-8444-555555555555}"));
    l.userId = owner;
    l.habitId = habit().id;
    l.date = date;
    l.done = true;
    l.markedVia = QStringLiteral("health");
    l.healthReceiptId = QUuid::fromString(QStringLiteral("{88888888-2222-4333-8444-555555555555}"));
    return l;
}

} // namespace

class TestHabitsHealthToday : public QObject
{
    Q_OBJECT
private slots:
    void references_data()
    {
        QTest::addColumn<QList<Habit>>("habits");
        QTest::addColumn<QList<HabitLog>>("logs");
        QTest::addColumn<QString>("dayKey");
        QTest::addColumn<bool>("referenced");
        auto labelled = healthLog();
        labelled.markedByLabel = QStringLiteral("Ada");
        auto capital = healthLog();
        capital.markedVia = QStringLiteral("Health");
        auto notDone = healthLog();
        notDone.done = false;
        auto noReceipt = healthLog();
        noReceipt.healthReceiptId.reset();
        auto foreign = healthLog();
        foreign.userId = QUuid::createUuid();
        auto differing = healthLog();
        differing.markedAt = QStringLiteral("2024-05-01T07:00:00Z");
        QTest::newRow("health check-in") << QList{habit()} << QList{healthLog()} << day << true;
        QTest::newRow("invalid day") << QList{habit()} << QList{healthLog("2024-02-30")} << "2024-02-30" << false;
        QTest::newRow("habit listed twice, one owner") << QList{habit(), habit()} << QList{healthLog()} << day << true;
        QTest::newRow("habit with two owners") << QList{habit(), habit(QUuid::createUuid())} << QList{healthLog()} << day
                                               << false;
        QTest::newRow("log of another owner") << QList{habit()} << QList{foreign} << day << false;
        QTest::newRow("habit not listed") << QList<Habit>{} << QList{healthLog()} << day << false;
        QTest::newRow("two equal logs") << QList{habit()} << QList{healthLog(), healthLog()} << day << true;
        QTest::newRow("two different logs") << QList{habit()} << QList{healthLog(), differing} << day << false;
        QTest::newRow("a person's label") << QList{habit()} << QList{labelled} << day << false;
        QTest::newRow("capital Health") << QList{habit()} << QList{capital} << day << false;
        QTest::newRow("not done") << QList{habit()} << QList{notDone} << day << false;
        QTest::newRow("no receipt") << QList{habit()} << QList{noReceipt} << day << false;
        QTest::newRow("another day") << QList{habit()} << QList{healthLog("2024-04-30")} << day << false;
    }
    void references()
    {
        QFETCH(QList<Habit>, habits);
        QFETCH(QList<HabitLog>, logs);
        QFETCH(QString, dayKey);
        QFETCH(bool, referenced);
        const auto index = HabitHealthCheckinReference::indexByHabit(habits, logs, dayKey);
        QCOMPARE(index.contains(habit().id), referenced);
        if (referenced)
            QCOMPARE(index.value(habit().id),
                     (HabitHealthCheckinReference{*healthLog().healthReceiptId, habit().id, owner, day}));
    }
    void blockState_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("habits");
        QTest::addColumn<int>("rows");
        QTest::addColumn<TodayHabitsBlockState>("state");
        QTest::newRow("switched off") << false << false << true << false << 3 << 3 << TodayHabitsBlockState::hidden;
        QTest::newRow("hidden anyway") << true << true << true << false << 3 << 3 << TodayHabitsBlockState::hidden;
        QTest::newRow("rows beat a failure") << true << false << false << true << 3 << 3 << TodayHabitsBlockState::rows;
        QTest::newRow("none due") << true << false << true << false << 5 << 0 << TodayHabitsBlockState::noneDueToday;
        QTest::newRow("no habits yet") << true << false << true << false << 0 << 0 << TodayHabitsBlockState::invitation;
        QTest::newRow("failed before loading") << true << false << false << true << 0 << 0
                                               << TodayHabitsBlockState::unavailable;
        QTest::newRow("nothing known") << true << false << false << false << 0 << 0 << TodayHabitsBlockState::arriving;
    }
    void blockState()
    {
        QFETCH(bool, on);
        QFETCH(bool, hidden);
        QFETCH(bool, loaded);
        QFETCH(bool, failed);
        QFETCH(int, habits);
        QFETCH(int, rows);
        QFETCH(TodayHabitsBlockState, state);
        QCOMPARE(TodayHabitsBlock::resolve(on, hidden, loaded, failed, habits, rows), state);
    }
};

QTEST_GUILESS_MAIN(TestHabitsHealthToday)
#include "tst_habits_healthtoday.moc"
