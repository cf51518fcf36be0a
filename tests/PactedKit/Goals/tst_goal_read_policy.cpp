// The daily read pass's day budget.

#include "PactedKit/Goals/GoalReadPolicy.h"

#include <QtTest/QTest>

using namespace pacted;

class GoalReadPolicyTest : public QObject
{
    Q_OBJECT

private slots:
    void dayBudget_data()
    {
        QTest::addColumn<int>("tried");
        QTest::addColumn<int>("allowed");
        QTest::newRow("none tried") << 0 << 8;
        QTest::newRow("five tried") << 5 << 3;
        QTest::newRow("all tried") << 8 << 0;
        QTest::newRow("more than the limit") << 11 << 0;
    }
    void dayBudget()
    {
        QFETCH(int, tried);
        QTEST(GoalReadPolicy::readsAllowed(tried), "allowed");
        QCOMPARE(GoalReadPolicy::settleDelay, 0.42);
    }
};

QTEST_GUILESS_MAIN(GoalReadPolicyTest)
#include "tst_goal_read_policy.moc"
