// Held task deletion writes: building, recognising, finding and promoting them.

#include "PactedKit/Support/Json.h"
#include "PactedKit/Sync/HeldTaskDeletionWrites.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::HeldTaskDeletion;

class TransportHeldWritesTest : public QObject
{
    Q_OBJECT

    QUuid owner = QUuid::createUuid();

    TaskItem task()
    {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.userId = owner;
        t.title = QStringLiteral("Call Sam");
        t.priority = QStringLiteral("medium");
        t.source = QStringLiteral("manual");
        return t;
    }

private slots:
    void aHoldCarriesTheWholeTask()
    {
        const auto t = task();
        const auto at = QDateTime::currentDateTimeUtc();
        const auto hold = makeHoldWrite(QUuid::createUuid(), t, at);
        QVERIFY(hold);
        QVERIFY(isHoldWrite(*hold, owner));
        QCOMPARE(hold->match->at(QStringLiteral("id")), wire::uuidText(t.id));
        QCOMPARE(hold->match->at(QStringLiteral("id")), hold->match->at(QStringLiteral("id")).toUpper());
        QCOMPARE(heldTask(*hold), std::optional(t));
        QVERIFY(!isHoldWrite(*hold, QUuid::createUuid()));
        auto third = *hold;
        (*third.match)[QStringLiteral("x")] = QStringLiteral("y");
        QVERIFY(!isHoldWrite(third, owner));
        auto otherTask = *hold;
        (*otherTask.payload)["id"] = wire::uuidText(QUuid::createUuid()).toStdString();
        QVERIFY(!isHoldWrite(otherTask, owner));
    }

    void findingAndStates()
    {
        const auto hold = *makeHoldWrite(QUuid::createUuid(), task(), QDateTime::currentDateTimeUtc());
        auto broken = hold;
        broken.payload.reset();
        QVERIFY(!holdWrite({broken, hold}, hold.id, owner)); // the first with the id decides
        QVERIFY(holdWrite({hold}, hold.id, owner));
        QCOMPARE(operationState({hold}, hold.id, owner), OperationState::held);
        const auto promoted = *deleteForHold(hold);
        QCOMPARE(operationState({promoted}, hold.id, QUuid::createUuid()), OperationState::promotedDelete);
        QCOMPARE(operationState({}, hold.id, owner), OperationState::absent);
        QCOMPARE(promoted.id, hold.id);
        QCOMPARE(promoted.queuedAt, hold.queuedAt);
        QVERIFY(!promoted.payload);
        QVERIFY(isOrdinaryDelete(promoted, *hold.recordID(), owner));
    }

    void targetTaskOfAWrite()
    {
        const QUuid id = QUuid::createUuid();
        auto write = PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::update,
                                        WriteMatch{{QStringLiteral("id"), wire::uuidText(id)}});
        QCOMPARE(targetTaskID(write, owner), std::optional(id));
        (*write.match)[QStringLiteral("user_id")] = QStringLiteral("not a uuid");
        QCOMPARE(targetTaskID(write, owner), std::optional(id));
        (*write.match)[QStringLiteral("user_id")] = wire::uuidText(QUuid::createUuid());
        QVERIFY(!targetTaskID(write, owner));
        write.table = QStringLiteral("notes");
        QVERIFY(!targetTaskID(write, owner));
    }
};

QTEST_GUILESS_MAIN(TransportHeldWritesTest)
#include "tst_transport_heldwrites.moc"
