#include "PactedKit/Tasks/RecordLedgerBuilder.h"

#include <QtTest/QTest>

using namespace pacted;
namespace B = pacted::RecordLedgerBuilder;

namespace {

const QString kToday = QStringLiteral("2024-05-10");
const QTimeZone kUtc = QTimeZone::utc();

HabitLog habitLog(const QUuid &habit, const QString &date, std::optional<QString> markedAt = std::nullopt,
                  std::optional<QString> label = std::nullopt)
{
    HabitLog log;
    log.id = QUuid::createUuid();
    log.habitId = habit;
    log.date = date;
    log.done = true;
    log.markedAt = markedAt;
    log.markedVia = QStringLiteral("client");
    log.markedByLabel = label;
    return log;
}

TaskItem doneTask(const QString &day)
{
    TaskItem t;
    t.id = QUuid::createUuid();
    t.title = QStringLiteral("Task");
    t.done = true;
    t.completedDay = day;
    t.completedVia = QStringLiteral("client");
    return t;
}

RecordLedger build(const std::vector<HabitLog> &logs, const std::vector<TaskItem> &tasks = {},
                   const std::vector<RecordFocusInput> &focus = {}, const std::vector<RecordNoteInput> &notes = {},
                   const std::vector<Meal> &meals = {}, const std::optional<RecordServerSnapshot> &snapshot = std::nullopt,
                   const QString &today = kToday, const QTimeZone &zone = kUtc)
{
    return B::build(logs, tasks, focus, notes, meals, snapshot, today, RecordReference::current, {}, zone);
}

} // namespace

class TestTasksRecordBuilder : public QObject
{
    Q_OBJECT
private slots:
    void agentMarkIsPending()
    {
        const QUuid habit = QUuid::createUuid();
        const auto ledger = build({habitLog(habit, kToday, std::nullopt, QStringLiteral("Scout"))});
        const RecordDay &day = ledger.days.at(kToday);
        QCOMPARE(day.pending, 1);
        QCOMPARE(day.pacted(), 0);
        QCOMPARE(day.units().front().kind, RecordUnitKind::agentHabit);
        QCOMPARE(day.units().front().title, QStringLiteral("Habit"));
        QCOMPARE(day.units().front().key, habit.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("|") + kToday);
    }
    void laterMarkWins()
    {
        const QUuid habit = QUuid::createUuid();
        auto early = habitLog(habit, kToday, QStringLiteral("2024-05-10T08:00:00Z"));
        auto late = habitLog(habit, kToday, QStringLiteral("2024-05-10T09:00:00Z"));
        late.markedVia = QStringLiteral("health");
        auto ledger = build({late, early});
        QCOMPARE(ledger.days.at(kToday).units().front().via.value_or(""), QStringLiteral("health"));
        auto sameA = early;
        auto sameB = early;
        sameB.markedVia = QStringLiteral("mcp");
        ledger = build({sameA, sameB});
        QCOMPARE(ledger.days.at(kToday).units().front().via.value_or(""), QStringLiteral("mcp"));
        QCOMPARE(ledger.days.at(kToday).habits, 1);
    }
    void windows()
    {
        const auto fortyDays = doneTask(QStringLiteral("2024-03-31"));
        const auto hundredDays = doneTask(QStringLiteral("2024-01-31"));
        const auto tomorrow = doneTask(QStringLiteral("2024-05-11"));
        auto undated = doneTask(kToday);
        undated.completedDay.reset();
        const auto ledger = build({}, {fortyDays, hundredDays, tomorrow, undated});
        QVERIFY(ledger.days.empty());
        QCOMPARE(ledger.insightUnitsByKey.size(), 1);
        QVERIFY(ledger.insightUnitsByKey.contains(QStringLiteral("task|") + fortyDays.id.toString(QUuid::WithoutBraces).toUpper()));
        QCOMPARE(ledger.localBoundaryKey, QStringLiteral("2024-04-10"));
        QVERIFY(!ledger.daysPacted);
        QVERIFY(!ledger.firstDayKey);
    }
    void focusUnits()
    {
        RecordFocusInput ok{QUuid::createUuid(), QStringLiteral("2024-05-10T08:00:00Z"), std::nullopt, 25, true,
                            std::nullopt, QStringLiteral("Essay"), kToday};
        RecordFocusInput zero = ok;
        zero.id = QUuid::createUuid();
        zero.minutes = 0;
        RecordFocusInput noDay = ok;
        noDay.id = QUuid::createUuid();
        noDay.day.reset();
        const auto ledger = build({}, {}, {ok, zero, noDay});
        const auto units = ledger.days.at(kToday).units();
        QCOMPARE(units.size(), size_t(1));
        QCOMPARE(units.front().title, QStringLiteral("Focus \u00B7 25 min \u00B7 Essay"));
        QCOMPARE(units.front().at.value_or(""), QStringLiteral("2024-05-10T08:00:00Z"));
        QVERIFY(!ledger.days.at(kToday).approximate);
    }
    void notesAndMeals()
    {
        const QTimeZone berlin("Europe/Berlin");
        RecordNoteInput daily{QStringLiteral("2024-05-01"), QStringLiteral("2024-05-09T10:00:00Z"), std::nullopt};
        RecordNoteInput late{std::nullopt, QStringLiteral("2024-05-01T23:30:00Z"), std::nullopt};
        Meal meal;
        meal.loggedAt = QStringLiteral("2024-05-03");
        const auto ledger = build({}, {}, {}, {daily, late}, {meal}, std::nullopt, kToday, berlin);
        QCOMPARE(ledger.days.at(QStringLiteral("2024-05-01")).activity->notes, 1);
        QCOMPARE(ledger.days.at(QStringLiteral("2024-05-02")).activity->notes, 1);
        QCOMPARE(ledger.days.at(QStringLiteral("2024-05-03")).activity->meals, 1);
        QCOMPARE(ledger.days.at(QStringLiteral("2024-05-03")).pacted(), 0);
    }
    void serverDays()
    {
        RecordServerSnapshot snapshot;
        for (int i = 0; i < 40; ++i) {
            const QString day = *RecordLedger::dayKey(-i, kToday);
            snapshot.days.push_back(RecordDayRow{day, 1, 0, 0, 0, 0, false});
        }
        const auto ledger = build({}, {doneTask(kToday)}, {}, {}, {}, snapshot);
        QCOMPARE(ledger.firstDayKey.value_or(""), *RecordLedger::dayKey(-39, kToday));
        QCOMPARE(ledger.days.size(), size_t(10));          // 9 older server days and today
        QCOMPARE(ledger.days.at(kToday).source, RecordSource::local);
        QVERIFY(!ledger.days.count(*RecordLedger::dayKey(-5, kToday)));
        QCOMPARE(ledger.days.at(*RecordLedger::dayKey(-31, kToday)).source, RecordSource::server);
        QCOMPARE(*ledger.daysPacted, 10);
    }
    void fromStoreRows()
    {
        FocusSession session;
        session.id = QUuid::createUuid();
        session.completed = true;
        session.minutes = 30;
        session.day = kToday;
        session.startedAt = QStringLiteral("2024-05-10T07:00:00Z");
        Note note;
        note.id = QUuid::createUuid();
        note.dailyKey = kToday;
        const auto ledger = B::build(std::vector<HabitLog>{}, std::vector<TaskItem>{}, std::vector<FocusSession>{session},
                                     std::vector<Note>{note}, std::vector<Meal>{}, std::nullopt, kToday,
                                     RecordReference::current, {}, kUtc);
        QCOMPARE(ledger.days.at(kToday).focus, 1);
        QCOMPARE(ledger.days.at(kToday).activity->notes, 1);
    }
    void unreadableToday()
    {
        const auto ledger = build({}, {doneTask(QStringLiteral("garbage")), doneTask(QStringLiteral("2024-05-09"))},
                                  {}, {}, {}, std::nullopt, QStringLiteral("garbage"));
        QCOMPARE(ledger.localBoundaryKey, QStringLiteral("garbage"));
        QCOMPARE(ledger.days.size(), size_t(1));
        QVERIFY(ledger.days.count(QStringLiteral("garbage")));
    }
};

QTEST_GUILESS_MAIN(TestTasksRecordBuilder)
#include "tst_tasks_recordbuilder.moc"
