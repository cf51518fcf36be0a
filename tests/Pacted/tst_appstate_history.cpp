#include "Pacted/AppState/MacNavigationHistory.h"

#include <QtTest/QtTest>

using namespace pacted;
using History = MacNavigationHistory<int>;

namespace {

// Records 1..n in order.
History recorded(int n)
{
    History h;
    for (int i = 1; i <= n; ++i)
        h.record(i);
    return h;
}

} // namespace

class HistoryTest : public QObject {
    Q_OBJECT
private slots:
    void recordingTheCurrentDestinationKeepsForward()
    {
        History h = recorded(3);
        h.goBack();
        QVERIFY(!h.record(2));
        QCOMPARE(h.forwardStack().size(), 1);
        QVERIFY(h.record(7));
        QVERIFY(h.forwardStack().isEmpty());
    }

    void bounds_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("oldestBack");
        QTest::addColumn<int>("backEntries");
        QTest::newRow("under the limit") << 10 << 1 << 9;
        QTest::newRow("exactly the limit") << 51 << 1 << 50;
        QTest::newRow("52 records drop the first") << 52 << 2 << 50;
    }
    void bounds()
    {
        QFETCH(int, records);
        QFETCH(int, oldestBack);
        QFETCH(int, backEntries);
        const History h = recorded(records);
        QCOMPARE(h.backStack().size(), backEntries);
        QCOMPARE(h.backStack().first(), oldestBack);
    }

    void backOnAnEmptyHistoryDoesNothing()
    {
        History h = recorded(1);
        QVERIFY(!h.goBack());
        QVERIFY(h.forwardStack().isEmpty());
        QCOMPARE(h.current(), std::optional(1));
    }

    void anExcursionKeepsItsProtectedEntriesAndReturnsInOneStep()
    {
        History h = recorded(4); // back 1,2,3; current 4
        h.beginTemporaryRoute();
        for (int i = 100; i < 160; ++i)
            h.record(i);
        QCOMPARE(h.backStack().size(), 3 + 50);
        QCOMPARE(h.backStack().mid(0, 3), (QList<int>{1, 2, 3}));
        QCOMPARE(h.backStack().at(3), 109); // the 50 newest above the protected three
        QCOMPARE(h.backTarget(), std::optional(4));
        QCOMPARE(h.goBack(), std::optional(4));
        QCOMPARE(h.backStack(), (QList<int>{1, 2, 3}));
        QVERIFY(!h.temporaryRoute());

        // Forward restores the whole earlier state, the excursion included.
        QCOMPARE(h.goForward(), std::optional(159));
        QCOMPARE(h.backStack().size(), 53);
        QVERIFY(h.temporaryRoute());
        QCOMPARE(h.temporaryRoute()->depth, 3);
    }

    void backAndForwardRestoreExactly()
    {
        History h = recorded(5);
        const History before = h;
        h.goBack();
        h.goBack();
        QCOMPARE(h.forwardTargets(), (QList<int>{5, 4}));
        h.goForward();
        h.goForward();
        QCOMPARE(h.current(), before.current());
        QCOMPARE(h.backStack(), before.backStack());
        QVERIFY(!h.goForward());
    }

    void endingAnExcursionWhereItBeganDropsItsEntries()
    {
        History h = recorded(2);
        h.beginTemporaryRoute();
        h.record(10);
        h.record(2); // back where it began
        h.endTemporaryRoute();
        QCOMPARE(h.backStack(), QList<int>{1});
        QVERIFY(!h.temporaryRoute());
    }

    void replaceCurrent()
    {
        History h = recorded(3);
        h.replaceCurrent(2);
        QCOMPARE(h.backStack(), QList<int>{1});
        QCOMPARE(h.current(), std::optional(2));
        h.reset();
        QVERIFY(!h.current());
        QVERIFY(h.backStack().isEmpty());
    }
};

QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_appstate_history.moc"
