// Count nouns after the number 1 and the singular of a unit phrase.

#include "PactedKit/Goals/GoalCountNoun.h"

#include <QtTest/QTest>

using namespace pacted;

class GoalCountNounTest : public QObject
{
    Q_OBJECT

private slots:
    void singularizesAfterOne_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("noun after 1") << "Read 1 pages a day" << "Read 1 page a day";
        QTest::newRow("capital kept") << "1 Workouts" << "1 Workout";
        QTest::newRow("all capitals") << "1 HOURS" << "1 Hour";
        QTest::newRow("two matches") << "1 books and 1 classes" << "1 book and 1 class";
        QTest::newRow("eleven") << "11 pages" << "11 pages";
        QTest::newRow("decimal") << "2.1 miles" << "2.1 miles";
        QTest::newRow("after a dollar") << "$1 dollars" << "$1 dollars";
        QTest::newRow("after a pound sign") << QString::fromUtf8("£1 pounds") << QString::fromUtf8("£1 pounds");
        QTest::newRow("after a colon") << "ratio 3:1 days" << "ratio 3:1 days";
        QTest::newRow("after a slash") << "1/1 weeks" << "1/1 weeks";
        QTest::newRow("after a plus") << "+1 reps" << "+1 reps";
        QTest::newRow("after a minus") << "-1 kgs" << "-1 kgs";
        QTest::newRow("noun not in the table") << "1 apples" << "1 apples";
        QTest::newRow("longer word") << "1 pagesx" << "1 pagesx";
        QTest::newRow("no one") << "2 pages" << "2 pages";
    }
    void singularizesAfterOne()
    {
        QFETCH(QString, text);
        QTEST(GoalCountNoun::singularizeAfterOne(text), "expected");
    }

    void singularUnits_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("table with a rest") << "minutes of reading" << "minute of reading";
        QTest::newRow("table") << "classes" << "class";
        QTest::newRow("capital") << " Pages\t" << "Page";
        QTest::newRow("ends in us") << "status" << "status";
        QTest::newRow("short word") << "cats" << "cats";
        QTest::newRow("ends in es") << "boxes" << "boxe";
        QTest::newRow("ends in ss") << "chess" << "chess";
        QTest::newRow("ends in ies") << "stories" << "stories";
        QTest::newRow("not all letters") << "km/hs" << "km/hs";
    }
    void singularUnits()
    {
        QFETCH(QString, unit);
        QTEST(GoalCountNoun::singularUnit(unit), "expected");
    }
};

QTEST_GUILESS_MAIN(GoalCountNounTest)
#include "tst_goal_count_noun.moc"
