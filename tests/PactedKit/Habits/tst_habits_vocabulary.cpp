#include "PactedKit/Habits/HabitVocabulary.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {
Habit habit(const QString &label, std::optional<QString> kind = std::nullopt)
{
    Habit h;
    h.id = QUuid::createUuid();
    h.label = label;
    h.kind = std::move(kind);
    return h;
}
} // namespace

class TestHabitsVocabulary : public QObject
{
    Q_OBJECT
private slots:
    void categories()
    {
        QVERIFY(!HabitCategories::fromRaw("morning"));
        QCOMPARE(HabitCategories::displayRank(QStringLiteral("morning")), 3);
        QCOMPARE(HabitCategories::displayRank(std::nullopt), 3);
        QCOMPARE(HabitCategories::displayRank(QStringLiteral("Evening")), 2);
        QCOMPARE(HabitCategories::editorChoices(QStringLiteral("Training")).size(), 4);
        QCOMPARE(HabitCategories::editorChoices(QStringLiteral("Training")).last(), HabitCategory::training);
        QCOMPARE(HabitCategories::editorChoices(QStringLiteral("training")), HabitCategories::editorCategories());
        QCOMPARE(HabitCategories::editorChoices(std::nullopt).size(), 3);
    }
    void displayOrder()
    {
        auto training = habit("Lift");
        training.category = "Training";
        training.position = 2;
        auto core = habit("Plan");
        core.category = "Non-negotiables";
        core.position = 1;
        auto unknown = habit("Odd");
        unknown.category = "Night";
        auto morning = habit("Wake");
        morning.category = "Morning";
        morning.position = 9;
        auto tieA = habit("A");
        tieA.category = "Evening";
        auto tieB = habit("B");
        tieB.category = "Evening";
        const auto sorted = HabitCategories::sortedForDisplay({unknown, training, tieA, core, tieB, morning});
        QStringList labels;
        for (const auto &h : sorted)
            labels << h.label;
        QCOMPARE(labels, (QStringList{"Wake", "Plan", "Lift", "A", "B", "Odd"}));
    }
    void polarity_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("restraint");
        QTest::newRow("no sugar") << "No sugar after 8pm" << true;
        QTest::newRow("don't skip") << "Don't skip stretching" << false;
        QTest::newRow("never miss") << "Never miss a day" << false;
        QTest::newRow("don't snack") << "Don't snack" << true;
        QTest::newRow("quit alone") << "Quit" << true;
        QTest::newRow("free phrase") << "Caffeine-free mornings" << true;
        QTest::newRow("read") << "Read 10 pages" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("sober") << "Stay sober" << true;
        QTest::newRow("free of, leading space") << "Live free of debt" << true;
        QTest::newRow("free at start, no space") << "Free of debt" << false;
        QTest::newRow("typographic apostrophe splits") << QStringLiteral("Don\u2019t snack") << false;
    }
    void polarity()
    {
        QFETCH(QString, label);
        QFETCH(bool, restraint);
        QCOMPARE(HabitPolarities::inferred(label) == HabitPolarity::restraint, restraint);
        QCOMPARE(isBreakHabit(habit(label)), restraint);
    }
    void kindWins_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<std::optional<QString>>("kind");
        QTest::addColumn<bool>("restraint");
        QTest::newRow("build kind over label") << "No sugar" << std::optional<QString>("build") << false;
        QTest::newRow("upper-case padded break") << "Read" << std::optional<QString>("  BREAK \n") << true;
        QTest::newRow("restraint is not a kind word") << "Read" << std::optional<QString>("restraint") << false;
        QTest::newRow("spaces only kind") << "No sugar" << std::optional<QString>("   ") << false;
        QTest::newRow("empty kind falls back to label") << "No sugar" << std::optional<QString>("") << true;
        QTest::newRow("no kind") << "No sugar" << std::optional<QString>() << true;
    }
    void kindWins()
    {
        QFETCH(QString, label);
        QFETCH(std::optional<QString>, kind);
        QFETCH(bool, restraint);
        QCOMPARE(isBreakHabit(habit(label, kind)), restraint);
        QCOMPARE(checkInWord(habit(label, kind)), restraint ? QStringLiteral("Won the day") : QStringLiteral("Pacted"));
    }
    void words()
    {
        QCOMPARE(HabitText::words("Sugar-free"), (QStringList{"sugar", "free"}));
        QCOMPARE(HabitText::words("don't"), (QStringList{"don't"}));
        QCOMPARE(HabitText::words(QStringLiteral("don\u2019t")), (QStringList{"don", "t"}));
        QCOMPARE(HabitText::words(QStringLiteral("  CAFÉ  au lait ")), (QStringList{QStringLiteral("café"), "au", "lait"}));
    }
    void freeName_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::newRow("no sugar") << "No sugar" << "Sugar-free";
        QTest::newRow("filler dropped") << "No more soda" << "Soda-free";
        QTest::newRow("stemmed") << "Stop drinking soda" << "Drink-free";
        QTest::newRow("double consonant kept single") << "Quit smoking" << "Smok-free";
        QTest::newRow("padded") << "  No sugar \n" << "Sugar-free";
        QTest::newRow("build habit") << "Read 10 pages" << "";
        QTest::newRow("negation alone") << "No" << "";
        QTest::newRow("short word") << "No tv" << "";
        QTest::newRow("phrase without negation") << "Caffeine-free mornings" << "";
    }
    void freeName()
    {
        QFETCH(QString, label);
        QFETCH(QString, name);
        QCOMPARE(HabitText::freeName(label).value_or(QString()), name);
    }
    void stem()
    {
        QCOMPARE(HabitText::stem("running"), QStringLiteral("run"));
        QCOMPARE(HabitText::stem("drinking"), QStringLiteral("drink"));
        QCOMPARE(HabitText::stem("sing"), QStringLiteral("sing"));
        QCOMPARE(HabitText::stem("bring"), QStringLiteral("bring"));
        QCOMPARE(HabitText::stem("walked"), QStringLiteral("walked"));
    }
    void dueCue()
    {
        QCOMPARE(HabitDueCue::text(QStringLiteral("   "), true), std::optional<QString>("Not today"));
        QCOMPARE(HabitDueCue::text(std::nullopt, false), std::nullopt);
        QCOMPARE(HabitDueCue::text(QStringLiteral(" after lunch "), false), std::optional<QString>("after lunch"));
        QCOMPARE(HabitDueCue::text(QStringLiteral("after lunch"), true),
                 std::optional<QString>(QStringLiteral("after lunch \u00B7 not today")));
    }
    void checkButton()
    {
        const HabitCheckInAccessibility off{false, "Meditate"};
        const HabitCheckInAccessibility on{true, "Meditate"};
        QCOMPARE(off.label(), QStringLiteral("Check in Meditate"));
        QCOMPARE(on.label(), QStringLiteral("Undo check-in Meditate"));
        QCOMPARE(off.value(), QStringLiteral("Not checked in"));
        QCOMPARE(on.value(), QStringLiteral("Checked in"));
    }
    void calendarAndAnchor()
    {
        auto h = habit("Walk");
        h.showOnCalendar = true;
        h.scheduledTime = "07:00";
        QVERIFY(showsOnCalendarFlag(h));
        h.kind = "break";
        QVERIFY(!showsOnCalendarFlag(h));
        h.kind.reset();
        h.scheduledTime.reset();
        QVERIFY(!showsOnCalendarFlag(h));
        h.anchor = " \n";
        QVERIFY(lacksGoalAndAnchor(h));
        h.anchor = "after coffee";
        QVERIFY(!lacksGoalAndAnchor(h));
        h.anchor.reset();
        h.goalId = QUuid::createUuid();
        QVERIFY(!lacksGoalAndAnchor(h));
    }
    void creationDay_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<double>("cutoff");
        QTest::addColumn<bool>("counts");
        QTest::newRow("14:30 at 14.5") << "2025-03-04T14:30:00Z" << 14.5 << true;
        QTest::newRow("14:30 at 14.0") << "2025-03-04T14:30:00Z" << 14.0 << false;
        QTest::newRow("23:59 at 24") << "2025-03-04T23:59:00Z" << 24.0 << true;
        QTest::newRow("23:59 at 23.9") << "2025-03-04T23:59:00Z" << 23.9 << false;
        QTest::newRow("created the day before") << "2025-03-03T23:59:00Z" << 0.0 << true;
        QTest::newRow("unreadable creation") << "yesterday" << 0.0 << true;
    }
    void creationDay()
    {
        QFETCH(QString, createdAt);
        QFETCH(double, cutoff);
        QFETCH(bool, counts);
        auto h = habit("Walk");
        h.createdAt = createdAt;
        const auto calendar = makeGregorianCalendar(QTimeZone::utc(), 1, QLocale::c());
        const QDateTime day(QDate(2025, 3, 4), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(habitCountsOn(h, day, calendar, cutoff), counts);
    }
};

QTEST_GUILESS_MAIN(TestHabitsVocabulary)
#include "tst_habits_vocabulary.moc"
