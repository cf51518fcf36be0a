// Task deletion custody over a real write queue: offers, commits and undos resolved at
// most once, restored offers after a relaunch, and resets that kill every offer.

#include "PactedKit/Support/Clock.h"
#include "PactedKit/Sync/HeldTaskDeletionWrites.h"
#include "PactedKit/Sync/TaskDeletionCustody.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "tests/support/ScriptedWriteTransport.h"
#include "tests/support/TempHome.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

class TransportCustodyTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::shared_ptr<test::ScriptedWriteTransport> transport;
    std::shared_ptr<WriteQueue> queue;
    QUuid owner;

    TaskItem task(const QUuid &user)
    {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.userId = user;
        t.title = QStringLiteral("Water the plants");
        t.priority = QStringLiteral("medium");
        t.source = QStringLiteral("manual");
        return t;
    }

    int holdsPending() const
    {
        return int(std::count_if(queue->pending().begin(), queue->pending().end(),
                                 [](const PendingWrite &w) { return w.op == WriteOp::taskDeleteHold; }));
    }

private slots:
    void init()
    {
        home = std::make_unique<test::TempHome>();
        transport = std::make_shared<test::ScriptedWriteTransport>();
        queue = std::make_shared<WriteQueue>(transport);
        owner = QUuid::createUuid();
        queue->restoreFromJournal(owner);
        QVERIFY(queue->isReadyForUser(owner));
    }

    void cleanup()
    {
        queue.reset();
        transport.reset();
        home.reset();
    }

    void offersOnlyTheOwnersTasks()
    {
        TaskDeletionCustody custody(queue);
        QVERIFY(!QCoro::waitFor(custody.offer(task(owner)))); // no owner yet
        custody.setOwner(owner);
        QVERIFY(!QCoro::waitFor(custody.offer(task(QUuid::createUuid()))));
        QCOMPARE(holdsPending(), 0);
    }

    void anOfferIsResolvedOnce()
    {
        TaskDeletionCustody custody(queue);
        custody.setOwner(owner);
        const auto t = task(owner);
        const auto offer = QCoro::waitFor(custody.offer(t));
        QVERIFY(offer);
        QCOMPARE(offer->task, t);
        QCOMPARE(holdsPending(), 1);
        QVERIFY(!QCoro::waitFor(custody.offer(t))); // already in custody
        QCOMPARE(custody.firstOffer(t.id), offer);
        QVERIFY(QCoro::waitFor(custody.commit(*offer)));
        QVERIFY(!QCoro::waitFor(custody.undo(*offer)));
        QVERIFY(!custody.isCurrent(*offer));
        QCOMPARE(holdsPending(), 0);
    }

    void undoWithdrawsTheHold()
    {
        TaskDeletionCustody custody(queue);
        custody.setOwner(owner);
        const auto offer = QCoro::waitFor(custody.offer(task(owner)));
        QVERIFY(offer);
        QVERIFY(QCoro::waitFor(custody.undo(*offer)));
        QCOMPARE(holdsPending(), 0);
        QVERIFY(queue->pending().empty());
    }

    void overlappingOffersAndAResetWhileSuspended()
    {
        TaskDeletionCustody custody(queue);
        custody.setOwner(owner);
        const auto t = task(owner);
        auto first = custody.offer(t);
        QVERIFY(!QCoro::waitFor(custody.offer(t))); // the first is still being made
        custody.reset();
        QVERIFY(!QCoro::waitFor(std::move(first)));
        QVERIFY(custody.preparingTaskIDs().isEmpty());
    }

    void restoredOffersAfterARelaunch()
    {
        {
            TaskDeletionCustody before(queue);
            before.setOwner(owner);
            QVERIFY(QCoro::waitFor(before.offer(task(owner))));
        }
        TaskDeletionCustody after(queue);
        QVERIFY(QCoro::waitFor(after.restoreOffers()).empty()); // no owner
        after.setOwner(owner);
        const auto restored = QCoro::waitFor(after.restoreOffers());
        QCOMPARE(restored.size(), 1u);
        QVERIFY(after.isCurrent(restored[0]));
        QVERIFY(QCoro::waitFor(after.restoreOffers()).empty());
        after.setOwner(owner); // the same owner keeps the entries
        QVERIFY(after.isCurrent(restored[0]));
        after.setOwner(QUuid::createUuid());
        QVERIFY(!after.isCurrent(restored[0]));
        QVERIFY(!QCoro::waitFor(after.commit(restored[0])));
        QCOMPARE(holdsPending(), 1);
    }

    void forgettingLeavesTheHoldForTheNextRestore()
    {
        TaskDeletionCustody custody(queue);
        custody.setOwner(owner);
        const auto offer = QCoro::waitFor(custody.offer(task(owner)));
        QVERIFY(offer);
        custody.forget(*offer);
        QVERIFY(!custody.isCurrent(*offer));
        QCOMPARE(QCoro::waitFor(custody.restoreOffers()).size(), 1u);
    }
};

QTEST_GUILESS_MAIN(TransportCustodyTest)
#include "tst_transport_custody.moc"
