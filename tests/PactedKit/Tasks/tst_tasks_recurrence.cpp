#include "PactedKit/Tasks/TaskRecurrenceRules.h"

#include <QtTest/QTest>

using namespace pacted;
using nlohmann::json;
namespace R = pacted::TaskRecurrenceRules;
using F = TaskRecurrence::Frequency;

namespace {

TaskRecurrence read(const char *text)
{
    auto rule = TaskRecurrence::fromJson(json::parse(text));
    if (!rule)
        qFatal("rule did not decode: %s", qPrintable(rule.error().description()));
    return *rule;
}

QStringList titles(const std::vector<TaskRecurrenceChoice> &choices)
{
    QStringList out;
    for (const auto &c : choices)
        out << c.title;
    return out;
}

} // namespace

class TestTasksRecurrence : public QObject
{
    Q_OBJECT
private slots:
    void decodingAndNormalisation()
    {
        auto v2 = TaskRecurrence::fromJson(json::parse(R"({"v":2,"freq":"daily","interval":1})"));
        QVERIFY(!v2);
        QCOMPARE(v2.error().message, QStringLiteral("unsupported pacted.recur version 2"));
        QVERIFY(!TaskRecurrence::fromJson(json::parse(R"({"v":1,"freq":"hourly","interval":1})")));
        QVERIFY(!TaskRecurrence::fromJson(json::parse(R"({"v":1,"freq":"daily"})")));
        const auto rule = read(R"({"v":1,"freq":"weekly","interval":0,"weekdays":[7,1,1,9]})");
        QCOMPARE(R::summary(rule), QStringLiteral("Every Mon and Sun"));
        QCOMPARE(rule.toOrderedJson().dump(), std::string(R"({"v":1,"freq":"weekly","interval":1,"weekdays":[1,7]})"));
        QCOMPARE(R::summary(read(R"({"v":1,"freq":"daily","interval":150})")), QStringLiteral("Every 99 days"));
        QCOMPARE(R::summary(read(R"({"v":1,"freq":"weekly","interval":1,"weekdays":[]})")), QStringLiteral("Every week"));
        QCOMPARE(read(R"({"v":1,"freq":"monthly","interval":1,"day":31})").day().value_or(0), 31);
        QVERIFY(!read(R"({"v":1,"freq":"monthly","interval":1,"day":32})").day());
        QVERIFY(!read(R"({"v":1,"freq":"daily","interval":1,"day":3})").day());
        QVERIFY(!read(R"({"v":1,"freq":"monthly","interval":1,"weekdays":[1]})").weekdays());
    }
    void summaries_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::newRow("weekdays") << R"({"v":1,"freq":"weekly","interval":1,"weekdays":[1,2,3,4,5]})" << "Every weekday";
        QTest::newRow("weekdays x2") << R"({"v":1,"freq":"weekly","interval":2,"weekdays":[1,2,3,4,5]})"
                                     << "Every 2 weeks on Mon, Tue, Wed, Thu and Fri";
        QTest::newRow("all days") << R"({"v":1,"freq":"weekly","interval":1,"weekdays":[1,2,3,4,5,6,7]})" << "Every day";
        QTest::newRow("one day") << R"({"v":1,"freq":"weekly","interval":1,"weekdays":[1]})" << "Every Monday";
        QTest::newRow("one day x2") << R"({"v":1,"freq":"weekly","interval":2,"weekdays":[1]})" << "Every 2 weeks on Monday";
        QTest::newRow("two days x3") << R"({"v":1,"freq":"weekly","interval":3,"weekdays":[2,4]})" << "Every 3 weeks on Tue and Thu";
        QTest::newRow("three days") << R"({"v":1,"freq":"weekly","interval":1,"weekdays":[1,3,5]})" << "Every Mon, Wed and Fri";
        QTest::newRow("weeks") << R"({"v":1,"freq":"weekly","interval":4})" << "Every 4 weeks";
        QTest::newRow("month") << R"({"v":1,"freq":"monthly","interval":1})" << "Every month";
        QTest::newRow("months") << R"({"v":1,"freq":"monthly","interval":3})" << "Every 3 months";
        QTest::newRow("years") << R"({"v":1,"freq":"yearly","interval":2})" << "Every 2 years";
    }
    void summaries()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QCOMPARE(R::summary(read(qPrintable(rule))), text);
    }
    void repeatsLabel()
    {
        QCOMPARE(R::repeatsLabel(TaskRecurrence::weeklyOn({1}, 2)), QStringLiteral("Repeats every 2 weeks on Monday"));
        QCOMPARE(R::repeatsLabel(TaskRecurrence::everyWeekday()), QStringLiteral("Repeats every weekday"));
    }
    void firstDueDay()
    {
        const QString wed = QStringLiteral("2025-01-01");
        QCOMPARE(R::nextDueDayKey(TaskRecurrence::weeklyOn({1}), wed).value_or("-"), QStringLiteral("2025-01-06"));
        QCOMPARE(R::nextDueDayKey(TaskRecurrence::weeklyOn({3}), wed).value_or("-"), wed);
        QCOMPARE(R::nextDueDayKey(TaskRecurrence::monthly(), wed).value_or("-"), wed);
        QVERIFY(!R::nextDueDayKey(TaskRecurrence::monthly(), QString()));
        QCOMPARE(R::isoWeekday(QStringLiteral("2025-02-30")).value_or(0), 7); // 2 March 2025, a Sunday
        QCOMPARE(R::isoWeekday(QStringLiteral("2025-01-06")).value_or(0), 1);
        QVERIFY(!R::isoWeekday(QStringLiteral("2025-01")));
    }
    void rowChange()
    {
        const auto dated = R::write(TaskRecurrence::daily(), std::nullopt, QStringLiteral("2025-01-01"));
        QCOMPARE(dated.datedTo.value_or("-"), QStringLiteral("2025-01-01"));
        QCOMPARE(dated.payload.size(), size_t(2));
        QCOMPARE(dated.payload.at(QStringLiteral("due")), JSONValue(QStringLiteral("2025-01-01")));
        QCOMPARE(dated.payload.at(QStringLiteral("recurrence")).toJson().dump(),
                 std::string(R"({"freq":"daily","interval":1,"v":1})"));
        const auto kept = R::write(TaskRecurrence::daily(), QStringLiteral("2025-02-01"), QStringLiteral("2025-01-01"));
        QCOMPARE(kept.payload.size(), size_t(1));
        QVERIFY(!kept.datedTo);
        const auto cleared = R::write(std::nullopt, std::nullopt, QStringLiteral("2025-01-01"));
        QVERIFY(cleared.payload.at(QStringLiteral("recurrence")).isNull());
        QVERIFY(!cleared.datedTo);
    }
    void menu()
    {
        const TaskRecurrence monthly15(F::monthly, 1, std::nullopt, 15);
        auto list = R::choices(monthly15, std::nullopt, QStringLiteral("2025-01-06"));
        QCOMPARE(list.size(), size_t(7));
        QCOMPARE(R::selectedChoice(list, monthly15)->title, QStringLiteral("Every month"));
        QCOMPARE(titles(list), (QStringList{"Never", "Every day", "Every weekday", "Every Monday",
                                            "Every 2 weeks on Monday", "Every month", "Every year"}));
        const auto friday3 = TaskRecurrence::weeklyOn({5}, 3);
        list = R::choices(friday3, QStringLiteral("2025-01-06"), QStringLiteral("2025-01-01"));
        QCOMPARE(list.size(), size_t(8));
        QCOMPARE(list[1].title, QStringLiteral("Every 3 weeks on Friday"));
        QCOMPARE(list[1].id(), QStringLiteral("weekly/3/[5]"));
        QCOMPARE(list[0].id(), QStringLiteral("never"));
        QCOMPARE(list[6].id(), QStringLiteral("monthly/1/[]"));
        QCOMPARE(R::selectedChoice(list, std::nullopt)->title, QStringLiteral("Never"));
        // Neither anchor nor fallback reads: Monday.
        list = R::choices(std::nullopt, QStringLiteral("x"), QStringLiteral("y"));
        QCOMPARE(list[3].title, QStringLiteral("Every Monday"));
        QCOMPARE(TaskRecurrenceChoice({QStringLiteral("t"), TaskRecurrence::weeklyOn({1, 3}, 2)}).id(),
                 QStringLiteral("weekly/2/[1, 3]"));
    }
    void dayToggles()
    {
        auto toggles = R::dayChoices(std::nullopt, std::nullopt, QStringLiteral("2025-01-01"));
        QCOMPARE(toggles.size(), size_t(7));
        for (const auto &t : toggles) {
            QVERIFY(!t.isOn);
            QVERIFY(t.rule && *t.rule == TaskRecurrence::weeklyOn({t.weekday}, 1));
        }
        QCOMPARE(toggles[0].title, QStringLiteral("Monday"));
        toggles = R::dayChoices(TaskRecurrence::weeklyOn({1}, 2), std::nullopt, QStringLiteral("2025-01-01"));
        QVERIFY(toggles[0].isOn);
        QVERIFY(!toggles[0].rule);
        QVERIFY(!toggles[2].isOn);
        QVERIFY(*toggles[2].rule == TaskRecurrence::weeklyOn({1, 3}, 2));
        // Weekly without weekdays uses the anchor's weekday.
        toggles = R::dayChoices(TaskRecurrence::weekly(), QStringLiteral("2025-01-01"), QStringLiteral("x"));
        QVERIFY(toggles[2].isOn);
    }
};

QTEST_GUILESS_MAIN(TestTasksRecurrence)
#include "tst_tasks_recurrence.moc"
