// Habit groups read page by page against the local service.

#include "PactedKit/Repositories/HabitGroupsRepository.h"
#include "PactedKit/Support/Json.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

class TransportHabitGroupsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    LocalServiceFixture *service = nullptr;
    QUuid user;

    std::string uid() const { return kit->uid(); }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        service = &kit->service;
        user = kit->user;
    }

    void cleanup() { kit.reset(); }

    void habitGroupFailuresAreClassified()
    {
        QVERIFY(QCoro::waitFor(HabitGroupsRepository::fetchAll(user)));
        service->control().setMissing(QStringLiteral("habit_groups"));
        const auto missing = QCoro::waitFor(HabitGroupsRepository::fetchAll(user));
        QCOMPARE(missing.error(), HabitGroupError::schemaUnavailable);
        QCOMPARE(classifyHabitGroupFailure(PostgRESTPagingError{200000, 200}), HabitGroupError::incompleteCatalog);
        QCOMPARE(classifyHabitGroupFailure(backend::BackendError(backend::PostgrestError{"23514", "m", {}, {}, 400})),
                 HabitGroupError::invalidName);
        QCOMPARE(classifyHabitGroupFailure(backend::BackendError(backend::makeTransportError(-1009))),
                 HabitGroupError::unavailable);
    }
};

QTEST_GUILESS_MAIN(TransportHabitGroupsTest)
#include "tst_transport_habitgroups.moc"
