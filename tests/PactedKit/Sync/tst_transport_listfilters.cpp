// Picking and removing queued writes by kind and id.

#include "PactedKit/Sync/WriteListFilters.h"

#include <QtTest/QTest>

using namespace pacted;

class TransportListFiltersTest : public QObject
{
    Q_OBJECT

    std::vector<PendingWrite> list(std::initializer_list<WriteOp> ops)
    {
        std::vector<PendingWrite> out;
        for (const auto op : ops)
            out.push_back(PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), op));
        return out;
    }

private slots:
    void removalKeepsTheOrderOfWhatStays()
    {
        auto pending = list({WriteOp::insert, WriteOp::update, WriteOp::upsert, WriteOp::remove, WriteOp::update});
        const auto a = pending[0].id, b = pending[1].id, c = pending[2].id, d = pending[3].id, e = pending[4].id;
        removeWrites(pending, {b, d});
        QCOMPARE(pending.size(), 3u);
        QCOMPARE(pending[0].id, a);
        QCOMPARE(pending[1].id, c);
        QCOMPARE(pending[2].id, e);
        removeWrites(pending, {QUuid::createUuid()});
        QCOMPARE(pending.size(), 3u);
        std::vector<PendingWrite> empty;
        removeWrites(empty, {a});
        QVERIFY(empty.empty());
    }

    void selectionFollowsQueueOrder()
    {
        auto pending = list({WriteOp::insert, WriteOp::taskDeleteHold, WriteOp::taskPersonIntent});
        const auto picked = writesWithIDs(pending, {pending[2].id, pending[0].id});
        QCOMPARE(picked.size(), 2u);
        QCOMPARE(picked[0].id, pending[0].id);
        const auto holds = heldDeletions(pending);
        QCOMPARE(holds.size(), 1u);
        QCOMPARE(holds[0].id, pending[1].id);
    }

    void rejectedRemovalWithARepeatedID()
    {
        auto pending = list({WriteOp::insert, WriteOp::update});
        std::vector<RejectedWrite> rejected;
        for (const auto &w : pending)
            rejected.push_back(RejectedWrite::make(w, QStringLiteral("HTTP 400"), QDateTime::currentDateTimeUtc()));
        removeRejected(rejected, {pending[0].id, pending[0].id});
        QCOMPARE(rejected.size(), 1u);
        QCOMPARE(rejected[0].write.id, pending[1].id);
    }

    void deferredCountLeavesHoldsOut()
    {
        auto pending = list({WriteOp::insert, WriteOp::taskDeleteHold});
        pending.push_back(PendingWrite::make(QUuid::createUuid(), QStringLiteral("notes"), WriteOp::update));
        QCOMPARE(deferredWriteCount(pending, {QStringLiteral("tasks")}), 1);
        QCOMPARE(deferredWriteCount(pending, {}), 0);
        QCOMPARE(deferredWriteCount(pending, {QStringLiteral("tasks"), QStringLiteral("notes")}), 2);
    }
};

QTEST_GUILESS_MAIN(TransportListFiltersTest)
#include "tst_transport_listfilters.moc"
