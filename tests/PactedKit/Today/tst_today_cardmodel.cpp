#include "PactedKit/Today/TodayCardModel.h"

#include <QtTest/QtTest>

using namespace pacted;

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime at(const QString &hhmm)
{
    QDateTime local = QDateTime::fromString(QStringLiteral("2026-03-09 ") + hhmm, QStringLiteral("yyyy-MM-dd HH:mm"));
    local.setTimeZone(berlin);
    return local;
}

QString utc(const QString &hhmm)
{
    return at(hhmm).toUTC().toString(Qt::ISODate);
}

QUuid uuid(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

QString idText(int n)
{
    return uuid(n).toString(QUuid::WithoutBraces).toUpper();
}

TodaySnapshotPriority priority(int rank, int lead, qint64 minutes = 30)
{
    TodaySnapshotPriority p;
    p.rank = rank;
    p.leadTaskId = idText(lead);
    p.titleText = QStringLiteral("Priority %1").arg(lead);
    p.totalMinutes = minutes;
    p.members = {{idText(lead), QStringLiteral("Member title %1").arg(lead), minutes, false}};
    return p;
}

TaskItem task(int n, const QString &title)
{
    TaskItem t;
    t.id = uuid(n);
    t.title = title;
    return t;
}

TodayCardModel::Context context()
{
    TodayCardModel::Context c;
    c.planDate = QStringLiteral("2026-03-09");
    c.now = at("09:05");
    c.calendar = berlin;
    c.locale = QLocale(QStringLiteral("en_US"));
    c.workingHours = TopThreeSchedulingWindow::everyDay({{540, 1020}});
    return c;
}

TodaySnapshotSession session(int lead, TodaySessionState state, const QString &from, const QString &to)
{
    return {QStringLiteral("s%1").arg(lead), idText(lead), std::nullopt, QStringLiteral("Block"), state,
            utc(from), utc(to), QStringLiteral("Europe/Berlin")};
}

} // namespace

class TodayCardModelTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyAndOrder()
    {
        QVERIFY(TodayCardModel::cards({}, context()).empty());
        const auto cards = TodayCardModel::cards({priority(2, 2), priority(1, 1, 90), priority(2, 3)}, context());
        QCOMPARE(cards.size(), std::size_t(3));
        QCOMPARE(cards[0].rank, 1);
        QCOMPARE(cards[1].id, idText(2).toLower());
        QCOMPARE(cards[2].id, idText(3).toLower());
        // Packed one after another from 09:15 on the quarter-hour grid.
        QCOMPARE(cards[0].slot->start, at("09:15"));
        QCOMPARE(cards[0].slot->end, at("10:45"));
        QCOMPARE(cards[1].slot->start, at("11:00"));
        QCOMPARE(cards[0].slot->timeRange, QStringLiteral("9:15 to 10:45 AM"));
        QCOMPARE(cards[0].slot->durationLabel, QStringLiteral("1h 30m"));
        QCOMPARE(cards[0].timeSentenceSource, std::optional<TodayWordsSource>(TodayWordsSource::templated));
        QVERIFY(cards[0].hasLater());
    }

    void missingLeadTaskAndDone()
    {
        auto p = priority(1, 1);
        p.pacted = true;
        const auto card = TodayCardModel::cards({p}, context()).front();
        QVERIFY(card.isDone);
        QVERIFY(!card.doneAt && !card.slot && !card.timeSentence && card.options.empty());
        QCOMPARE(card.originalTitle, QStringLiteral("Member title 1"));
        QCOMPARE(card.earlierUnavailableText(), std::optional<QString>(QStringLiteral("No earlier opening today")));
        QCOMPARE(card.laterUnavailableText(), std::optional<QString>(QStringLiteral("No later opening today")));
        QVERIFY(!card.allStepsDone());
    }

    void plannerTitleAndGoal()
    {
        auto p = priority(1, 1);
        p.goalLink = TodayGoalLink{QStringLiteral("g"), QStringLiteral("Run a marathon")};
        p.cardTitle = QStringLiteral("Train for Run a Marathon");
        auto c = context();
        TaskItem t = task(1, QStringLiteral("Long run on Sunday for \u201CRun a marathon\u201D"));
        t.goalId = uuid(50);
        c.tasks = {t};
        auto card = TodayCardModel::cards({p}, c).front();
        QVERIFY(!card.hasPlannerCardTitle);
        QCOMPARE(card.originalTitle, QStringLiteral("Long run on Sunday"));
        QCOMPARE(card.cardTitle, QStringLiteral("Long run on Sunday"));
        QCOMPARE(card.fullTitle(), card.originalTitle);
        p.cardTitle = QStringLiteral("Sunday long run");
        card = TodayCardModel::cards({p}, c).front();
        QVERIFY(card.hasPlannerCardTitle);
        QVERIFY(card.titleDiffersFromTask());
    }

    void onCalendarSessionIsNotBusyForItsOwnCard()
    {
        auto p = priority(1, 1, 60);
        p.sessions = {session(1, TodaySessionState::onCalendar, "13:00", "14:00")};
        p.timeSentence = TodayTimeSentence{QStringLiteral("After lunch"), TodayWordsSource::model};
        auto c = context();
        Event own;
        own.id = uuid(90);
        own.title = QStringLiteral("Block");
        own.date = QStringLiteral("2026-03-09");
        own.startTime = QStringLiteral("13:00");
        own.endTime = QStringLiteral("14:00");
        c.events = {own};
        auto card = TodayCardModel::cards({p}, c).front();
        QVERIFY(card.slot->onCalendar);
        QCOMPARE(card.slot->start, at("13:00"));
        QVERIFY(!card.timeSentence);
        QVERIFY(std::find(card.options.begin(), card.options.end(), at("13:00")) != card.options.end());

        // Being added (no calendar event yet): pending, and the planner's
        // sentence is used since the slot is the session's own.
        p.sessions = {session(1, TodaySessionState::adding, "13:00", "14:00")};
        auto adding = c;
        adding.events.clear();
        card = TodayCardModel::cards({p}, adding).front();
        QVERIFY(card.slot->isPending);
        QCOMPARE(card.timeSentence, std::optional<QString>(QStringLiteral("After lunch")));
        QCOMPARE(card.timeSentenceSource, std::optional<TodayWordsSource>(TodayWordsSource::model));

        // An edited estimate wins over the session length: not on the calendar.
        p.sessions = {session(1, TodaySessionState::onCalendar, "13:00", "14:00")};
        TaskItem t = task(1, QStringLiteral("Write"));
        t.estMinutes = 45;
        c.tasks = {t};
        c.editedEstimates = {idText(1)};
        card = TodayCardModel::cards({p}, c).front();
        QCOMPARE(card.slot->minutes, 45);
        QVERIFY(!card.slot->onCalendar);
        QCOMPARE(TodayCardModel::packMinutes(p, c), qint64(60));
    }

    void chosenStartStays()
    {
        auto c = context();
        c.slotStarts = {{idText(1), at("15:00")}};
        const auto card = TodayCardModel::cards({priority(1, 1)}, c).front();
        QCOMPARE(card.slot->start, at("15:00"));
        QCOMPARE(card.earlierStart, std::optional<QDateTime>(at("14:00")));
    }

    void stepsAndSuggestedSteps()
    {
        auto p = priority(1, 1);
        p.suggestedSteps = std::vector<TodaySuggestedStep>{{QStringLiteral("Outline"), 10}, {QStringLiteral("Set a goal"), 5}};
        auto c = context();
        auto card = TodayCardModel::cards({p}, c).front();
        QCOMPARE(card.suggestedSteps.size(), std::size_t(1));
        Subtask a{uuid(201), {}, uuid(1), QStringLiteral("Second"), false, 2};
        Subtask b{uuid(200), {}, uuid(1), QStringLiteral("First"), true, 1};
        c.subtasks = {a, b};
        card = TodayCardModel::cards({p}, c).front();
        QVERIFY(card.suggestedSteps.empty());
        QCOMPARE(card.steps.size(), std::size_t(2));
        QCOMPARE(card.steps[0].title, QStringLiteral("First"));
        QVERIFY(card.steps[1].isFirstOpen && !card.steps[0].isFirstOpen);
        c.subtasks[0].done = true;
        QVERIFY(TodayCardModel::cards({p}, c).front().allStepsDone());
    }

    void reasons()
    {
        auto p = priority(1, 1);
        p.goalLink = TodayGoalLink{QStringLiteral("g"), QStringLiteral("Learn Spanish")};
        p.reasons = std::vector<TodayCardReason>{
            {QStringLiteral("Helps you learn spanish"), {}},
            {QStringLiteral("Linked"), {QStringLiteral("Goal:42")}},
            {QStringLiteral("Due Mar 10"), {}},
            {QStringLiteral("The report is due before the board meeting"), {}},
        };
        auto c = context();
        QCOMPARE(TodayCardCopy::reasons(p, c), QStringList{QStringLiteral("Due tomorrow")});
        c.expandedReasons = true;
        QCOMPARE(TodayCardCopy::reasons(p, c),
                 (QStringList{QStringLiteral("Due tomorrow"), QStringLiteral("The report is due before the board meeting")}));
        // No usable planner reason: the task's due line, then its priority.
        p.reasons = std::vector<TodayCardReason>{{QStringLiteral("Linked"), {QStringLiteral("x_goal_link")}}};
        TaskItem t = task(1, QStringLiteral("Write"));
        t.priority = QStringLiteral("critical");
        c.tasks = {t};
        QCOMPARE(TodayCardCopy::reasons(p, c), QStringList{QStringLiteral("You marked it critical.")});
        c.tasks[0].due = QStringLiteral("2026-03-09");
        QCOMPARE(TodayCardCopy::reasons(p, c), QStringList{QStringLiteral("Due today")});
        c.tasks[0].due.reset();
        c.tasks[0].priority = QStringLiteral("Critical");
        QVERIFY(TodayCardCopy::reasons(p, c).isEmpty());
    }

    void descriptions()
    {
        auto p = priority(1, 1);
        p.cardTitle = QStringLiteral("Plan the offsite");
        p.cardDescription = TodayCardDescription{QStringLiteral("Plan the offsite agenda with Ana"), {QStringLiteral("n1")}};
        auto c = context();
        c.showsDescription = true;
        QVERIFY(!TodayCardCopy::description(p, c));
        p.cardTitle = QStringLiteral("Plan the off-site");
        QCOMPARE(TodayCardCopy::description(p, c), std::optional<QString>(QStringLiteral("Plan the offsite agenda with Ana")));
        p.reasons = std::vector<TodayCardReason>{{QStringLiteral("First"), {QStringLiteral("a")}},
                                                 {QStringLiteral("Budget due Friday"), {QStringLiteral("b")}}};
        QCOMPARE(TodayCardCopy::descriptionReason(p, c), std::optional<QString>(QStringLiteral("Budget due Friday")));
        p.reasons->at(1).evidence = {QStringLiteral("n1")};
        QVERIFY(!TodayCardCopy::descriptionReason(p, c));
        p.cardDescription->evidence = {QStringLiteral("goal:7")};
        QVERIFY(!TodayCardCopy::description(p, c));
        QCOMPARE(TodayCardCopy::normalForm(QString::fromUtf8("Café-Plan, NOW!")), QStringLiteral("cafe plan now"));
    }
};

QTEST_GUILESS_MAIN(TodayCardModelTest)
#include "tst_today_cardmodel.moc"
