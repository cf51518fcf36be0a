#include "PactedKit/Tasks/RecordPhrasing.h"

#include <QtTest/QTest>

using namespace pacted;
namespace W = pacted::RecordWording;

namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QString kToday = QStringLiteral("2024-05-10"); // a Friday

RecordWindow windowOf(qint64 pacted, double index, double human = 0, double agent = 0)
{
    RecordWindow w;
    w.pacted = pacted;
    w.index = index;
    w.humanIndex = human;
    w.agentIndex = agent;
    return w;
}

RecordUnit unit(RecordUnitKind kind, const QString &key, const QString &day,
                std::optional<QString> at = std::nullopt)
{
    RecordUnit u;
    u.kind = kind;
    u.key = key;
    u.dayKey = day;
    u.at = at;
    u.via = QStringLiteral("client");
    u.title = QStringLiteral("Unit");
    return u;
}

RecordLedger ledgerWith(const std::vector<RecordUnit> &units)
{
    std::map<QString, std::vector<RecordUnit>> byDay;
    for (const auto &u : units)
        byDay[u.dayKey].push_back(u);
    std::map<QString, RecordDay> days;
    for (const auto &[key, list] : byDay)
        days.emplace(key, RecordDay(key, list, std::nullopt, RecordReference::current));
    return RecordLedger(days, std::nullopt, std::nullopt, QStringLiteral("2024-04-10"),
                        RecordReference::current);
}

std::vector<RecordUnit> tasksOn(const QString &day, int n, const QString &prefix)
{
    std::vector<RecordUnit> out;
    for (int i = 0; i < n; ++i)
        out.push_back(unit(RecordUnitKind::task, prefix + QString::number(i), day));
    return out;
}

QStringList ids(const std::vector<RecordInsight> &insights)
{
    QStringList out;
    for (const auto &i : insights)
        out << i.id;
    return out;
}

} // namespace

class TestTasksRecordPhrasing : public QObject
{
    Q_OBJECT
private slots:
    void wording()
    {
        QCOMPARE(W::rounded(1.25), 1.3);
        QCOMPARE(W::rounded(-1.25), -1.3);
        QCOMPARE(W::decimal(2), QStringLiteral("2.0"));
        QCOMPARE(W::peopleCount(2.04), QStringLiteral("2"));
        QCOMPARE(W::peopleCount(2.06), QStringLiteral("2.1"));
        QCOMPARE(W::peopleNoun(0.96), QStringLiteral("person"));
        QCOMPARE(W::peopleNoun(1.04), QStringLiteral("person"));
        QCOMPARE(W::peopleNoun(0.94), QStringLiteral("people"));
        QCOMPARE(W::peopleNoun(1.06), QStringLiteral("people"));
        QCOMPARE(W::weekdayName(*RecordLedger::date(QStringLiteral("2024-05-07")), kEnglish),
                 QStringLiteral("Tuesday"));
        QCOMPARE(W::format(QStringLiteral("2024-03-05"), QStringLiteral("MMMMd"), kEnglish),
                 QStringLiteral("March 5"));
        QCOMPARE(W::format(QStringLiteral("bad"), QStringLiteral("MMMMd"), kEnglish), QStringLiteral("bad"));
    }
    void headline()
    {
        using P = RecordPhrasing;
        const auto rich = windowOf(12, 1.4, 1.2, 0.2);
        QCOMPARE(RecordHeadline::countText(rich, P::countUnderOne), QStringLiteral("12 pacted this week"));
        QCOMPARE(RecordHeadline::peopleText(rich, P::countUnderOne).value_or("-"),
                 QStringLiteral("As productive as 1.4 people \u00B7 you 1.2 \u00B7 your agents 0.2"));
        const auto runs = RecordHeadline::countRuns(rich, P::countUnderOne);
        QCOMPARE(runs.front().role, RecordTextRun::Role::numeral);
        const auto small = windowOf(3, 0.4);
        QCOMPARE(RecordHeadline::sentences(small, P::countUnderOne).size(), size_t(1));
        QCOMPARE(RecordHeadline::countText(small, P::countUnderOne), QStringLiteral("3 pacted this week."));
        QCOMPARE(RecordHeadline::countText(small, P::peopleEvenUnderOne), QStringLiteral("3 pacted this week"));
        QCOMPARE(RecordHeadline::peopleText(small, P::peopleEvenUnderOne).value_or("-"),
                 QStringLiteral("As productive as 0.4 people"));
        const auto almost = windowOf(5, 0.96);
        QCOMPARE(RecordHeadline::countText(almost, P::countUnderOne), QStringLiteral("5 pacted this week."));
        QVERIFY(!RecordHeadline::peopleText(almost, P::countUnderOne));
        QCOMPARE(RecordHeadline::peopleText(almost, P::peopleEvenUnderOne).value_or("-"),
                 QStringLiteral("As productive as 1.0 person"));
        QVERIFY(!RecordHeadline::peopleText(windowOf(1, 0.04), P::peopleEvenUnderOne));
        QVERIFY(RecordHeadline::sentences(windowOf(0, 0), P::peopleEvenUnderOne).empty());
        QCOMPARE(RecordHeadline::peopleText(windowOf(12, 1.4, 0.04, 1.4), P::countUnderOne).value_or("-"),
                 QStringLiteral("As productive as 1.4 people \u00B7 your agents 1.4"));
        QCOMPARE(RecordHeadline::peopleText(windowOf(12, 1.4, 1.4, 0.04), P::countUnderOne).value_or("-"),
                 QStringLiteral("As productive as 1.4 people"));
    }
    void todayAndFullestAndPlurality()
    {
        auto units = tasksOn(kToday, 5, QStringLiteral("t"));
        auto ledger = ledgerWith(units);
        auto insights = RecordInsights::make(ledger, kToday, {}, QSet<QUuid>{}, QTimeZone::utc(), kEnglish);
        QCOMPARE(insights.front().text, QStringLiteral("Today so far holds the work of 1 person."));
        QVERIFY(!ids(insights).contains(QStringLiteral("fullest"))); // today is the fullest
        QVERIFY(ids(insights).contains(QStringLiteral("plurality")));

        auto four = ledgerWith(tasksOn(kToday, 4, QStringLiteral("t")));
        QVERIFY(!ids(RecordInsights::make(four, kToday, {}, QSet<QUuid>{}, QTimeZone::utc(), kEnglish))
                     .contains(QStringLiteral("today")));

        // Values 2, 1, 2 (total 5): plurality for the first day with 2.
        std::vector<RecordUnit> spread = tasksOn(QStringLiteral("2024-05-06"), 2, QStringLiteral("a"));
        for (auto u : tasksOn(QStringLiteral("2024-05-07"), 1, QStringLiteral("b")))
            spread.push_back(u);
        for (auto u : tasksOn(QStringLiteral("2024-05-08"), 2, QStringLiteral("c")))
            spread.push_back(u);
        auto p = RecordInsights::make(ledgerWith(spread), kToday, {}, QSet<QUuid>{}, QTimeZone::utc(), kEnglish);
        QCOMPARE(ids(p), QStringList{QStringLiteral("plurality")});
        QCOMPARE(p.front().text, QStringLiteral("Most of this week landed on Monday."));
        QCOMPARE(p.front().dayKey, QStringLiteral("2024-05-06"));

        // A fuller past day gives "fullest".
        auto full = RecordInsights::make(ledgerWith(tasksOn(QStringLiteral("2024-05-08"), 10, QStringLiteral("f"))),
                                         kToday, {}, QSet<QUuid>{}, QTimeZone::utc(), kEnglish);
        QCOMPARE(full.front().text, QStringLiteral("Wednesday held the work of 2 people."));
    }
    void onlyTheFirstThreeRules()
    {
        auto units = tasksOn(kToday, 5, QStringLiteral("t"));
        for (const auto &u : tasksOn(QStringLiteral("2024-05-08"), 10, QStringLiteral("w")))
            units.push_back(u);
        auto pending = unit(RecordUnitKind::agentTask, QStringLiteral("p"), QStringLiteral("2024-05-09"));
        pending.label = QStringLiteral("Scout");
        units.push_back(pending);
        const auto insights = RecordInsights::make(ledgerWith(units), kToday, {}, QSet<QUuid>{}, QTimeZone::utc(), kEnglish);
        QCOMPARE(ids(insights), (QStringList{"today", "fullest", "plurality"}));
        QCOMPARE(insights[2].dayKey, QStringLiteral("2024-05-08"));
    }
    void fourCheckInsAreNotAHabitYet()
    {
        const QUuid habit = QUuid::createUuid();
        std::vector<RecordUnit> units;
        for (int i = 0; i < 4; ++i)
            units.push_back(unit(RecordUnitKind::habit, wire::uuidText(habit) + QStringLiteral("|2024-04-1%1").arg(i),
                                 QStringLiteral("2024-04-1%1").arg(i)));
        const auto insights = RecordInsights::make(ledgerWith(units), kToday, {{habit, QStringLiteral("Run")}},
                                                   QSet<QUuid>{}, QTimeZone::utc(), kEnglish);
        QVERIFY(!ids(insights).contains(QStringLiteral("habit")));
        // 59 focus minutes give no focus insight.
        auto focus = unit(RecordUnitKind::focus, QStringLiteral("f"), QStringLiteral("2024-05-09"));
        focus.minutes = 59;
        QVERIFY(RecordInsights::make(ledgerWith({focus}), kToday, {}, QSet<QUuid>{}, QTimeZone::utc(), kEnglish).empty());
    }
    void hourRule()
    {
        const QString day = QStringLiteral("2024-05-08");
        std::vector<RecordUnit> units;
        int i = 0;
        for (const char *at : {"2024-05-08T07:10:00Z", "2024-05-08T07:40:00Z", "2024-05-08T08:05:00Z",
                               "2024-05-08T08:50:00Z", "2024-05-08T20:00:00Z"}) {
            units.push_back(unit(RecordUnitKind::habit, QStringLiteral("h%1").arg(i++), day,
                                 QString::fromLatin1(at)));
        }
        auto insights = RecordInsights::make(ledgerWith(units), kToday, {}, QSet<QUuid>{}, QTimeZone::utc(), kEnglish);
        QVERIFY(ids(insights).contains(QStringLiteral("hour")));
        for (const auto &insight : insights) {
            if (insight.id == QLatin1String("hour"))
                QCOMPARE(insight.text, QStringLiteral("Most pacted things landed before 9 am this week."));
        }
        // In a zone where one check-in falls on another local day, it is left out.
        auto shifted = RecordInsights::make(ledgerWith(units), kToday, {}, QSet<QUuid>{},
                                            QTimeZone("Pacific/Kiritimati"), kEnglish);
        QVERIFY(!ids(shifted).contains(QStringLiteral("hour")));
        QCOMPARE(RecordInsights::hourLabel(24), QStringLiteral("midnight"));
        QCOMPARE(RecordInsights::hourLabel(12), QStringLiteral("noon"));
        QCOMPARE(RecordInsights::hourLabel(15), QStringLiteral("3 pm"));
        QCOMPARE(RecordInsights::hourLabel(3), QStringLiteral("3 am"));
    }
    void goalsHabitFocusAcceptedWaiting()
    {
        const QUuid goal = QUuid::createUuid();
        const QUuid habit = QUuid::createUuid();
        std::vector<RecordUnit> units;
        for (int i = 0; i < 3; ++i) {
            auto u = unit(RecordUnitKind::task, QStringLiteral("g%1").arg(i), QStringLiteral("2024-04-20"));
            u.goalID = goal;
            units.push_back(u);
        }
        auto pendingGoal = unit(RecordUnitKind::agentTask, QStringLiteral("pg"), QStringLiteral("2024-04-21"));
        pendingGoal.goalID = QUuid::createUuid();
        pendingGoal.label = QStringLiteral("Scout");
        units.push_back(pendingGoal);
        for (int i = 0; i < 5; ++i)
            units.push_back(unit(RecordUnitKind::habit, wire::uuidText(habit) + QStringLiteral("|2024-04-1%1").arg(i),
                                 QStringLiteral("2024-04-1%1").arg(i)));
        auto ledger = ledgerWith(units);
        auto insights = RecordInsights::make(ledger, kToday, {{habit, QStringLiteral("Morning run")}},
                                             QSet<QUuid>{}, QTimeZone::utc(), kEnglish);
        QCOMPARE(ids(insights), (QStringList{"goals", "habit", "waiting"}));
        QCOMPARE(insights[0].text, QStringLiteral("1 goal moved this month."));
        QCOMPARE(insights[1].text, QStringLiteral("Morning run showed up 5 times since February."));
        QCOMPARE(insights[1].dayKey, QStringLiteral("2024-04-14"));
        QCOMPARE(insights[2].text, QStringLiteral("1 thing is waiting for you."));

        std::vector<RecordUnit> focus;
        for (int i = 0; i < 2; ++i) {
            auto u = unit(RecordUnitKind::focus, QStringLiteral("f%1").arg(i), QStringLiteral("2024-05-09"));
            u.minutes = 75;
            focus.push_back(u);
        }
        for (int i = 0; i < 2; ++i) {
            auto u = unit(RecordUnitKind::agentTask, QStringLiteral("a%1").arg(i), QStringLiteral("2024-05-09"));
            u.label = QStringLiteral("Scout");
            u.acceptedAt = QStringLiteral("2024-05-09T10:00:00Z");
            focus.push_back(u);
        }
        auto more = RecordInsights::make(ledgerWith(focus), kToday, {}, QSet<QUuid>{}, QTimeZone::utc(), kEnglish);
        QCOMPARE(ids(more), (QStringList{"focus", "accepted"}));
        QCOMPARE(more[0].text, QStringLiteral("2.5 h in focus this week."));
        QCOMPARE(more[1].text, QStringLiteral("Scout closed 2 tasks you accepted this week."));
    }
};

QTEST_GUILESS_MAIN(TestTasksRecordPhrasing)
#include "tst_tasks_recordphrasing.moc"
