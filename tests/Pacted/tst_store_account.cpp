// The store at the edges of an account: hiding rows whose unsent changes were discarded,
// forgetting the departing account, and the notice after a conflicting write.

#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Support/Json.h"
#include "tests/support/QuietStoreReads.h"
#include "tests/support/WriteQueueHarness.h"

#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;

class StoreAccountTest : public QObject, public test::WriteQueueHarness {
    Q_OBJECT
    std::unique_ptr<MacStore> m_store;

    TaskItem task(const QString &title)
    {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.userId = m_user;
        t.title = title;
        return t;
    }
    Note note(const QString &title)
    {
        Note n;
        n.id = QUuid::createUuid();
        n.userId = m_user;
        n.title = title;
        return n;
    }
    PendingWrite writeTo(const QString &table, const QUuid &row)
    {
        return PendingWrite::make(QUuid::createUuid(), table, WriteOp::update,
                                  WriteMatch{{QStringLiteral("id"), wire::uuidText(row)}}, {}, {}, json{{"title", "x"}},
                                  m_clock->now());
    }
    // Activation's whole refresh answers nothing; it must be over before the test sets lists.
    void activate()
    {
        QCoro::waitFor(m_store->activateAccount(m_user));
        QTRY_VERIFY(!m_store->syncing());
        pump();
    }
    MacAccountScope scope() { return MacAccountScope{m_user, m_store->accountGeneration()}; }

private slots:
    void initTestCase() { AppConfig::configure(PactedConfig(QUrl("http://127.0.0.1:9"), "anon-key", std::nullopt)); }
    void init()
    {
        setUpQueue();
        m_queue->restoreFromJournal(m_user);
        pump();
        m_store = std::make_unique<MacStore>(std::move(m_queue), test::quietStoreReads(), *m_clock);
    }
    void cleanup()
    {
        m_store.reset();
        tearDownQueue();
    }

    void discardedRowsLeaveUnlessAWriteStillNamesThem()
    {
        activate();
        const TaskItem kept = task("Still pending"), gone = task("Discarded"), plain = task("Plain");
        const Note heldNote = note("Held"), goneNote = note("Gone");
        m_store->setTasks({kept, gone, plain});
        m_store->setNotes({heldNote, goneNote});
        m_transport->holdSends = true;
        m_store->queue().enqueue(writeTo("tasks", kept.id));
        pump();
        const MacCacheSnapshot::Discarded discarded{m_user, {kept.id, gone.id}, {heldNote.id, goneNote.id}, {}};
        QVERIFY(QCoro::waitFor(m_store->hideDiscardedRecords(scope(), discarded, {heldNote.id})));
        QCOMPARE(m_store->tasks(), (std::vector<TaskItem>{kept, plain}));
        QCOMPARE(m_store->notes(), (std::vector<Note>{heldNote}));
        m_transport->holdSends = false;
        m_transport->release();
    }

    void anotherOwnersRecordHidesNothing()
    {
        activate();
        const TaskItem gone = task("Discarded");
        m_store->setTasks({gone});
        const MacCacheSnapshot::Discarded foreign{QUuid::createUuid(), {gone.id}, {}, {}};
        QVERIFY(!QCoro::waitFor(m_store->hideDiscardedRecords(scope(), foreign)));
        QCOMPARE(m_store->tasks().size(), size_t(1));
    }

    void listsThatMoveDuringAPassAreFilteredAgainAtMostThreeTimes()
    {
        activate();
        const TaskItem gone = task("Discarded");
        m_store->setTasks({gone});
        const MacCacheSnapshot::Discarded discarded{m_user, {gone.id}, {}, {}};

        // Moved once: the second pass applies over the newer list.
        const TaskItem arrived = task("Arrived");
        int passes = 0;
        m_store->hidePassFiltered = [&] {
            if (++passes == 1)
                m_store->setTasks({gone, arrived});
        };
        QVERIFY(QCoro::waitFor(m_store->hideDiscardedRecords(scope(), discarded)));
        QCOMPARE(passes, 2);
        QCOMPARE(m_store->tasks(), (std::vector<TaskItem>{arrived}));

        // Moving on every pass: it gives up after three instead of spinning.
        passes = 0;
        m_store->hidePassFiltered = [&] {
            ++passes;
            std::vector<TaskItem> moved = m_store->tasks();
            moved.push_back(task(QStringLiteral("Arrival %1").arg(passes)));
            m_store->setTasks(moved);
        };
        m_store->setTasks({gone, arrived});
        QVERIFY(!QCoro::waitFor(m_store->hideDiscardedRecords(scope(), discarded)));
        QCOMPARE(passes, MacStore::maxHidePasses);
        m_store->hidePassFiltered = {};
        QVERIFY(std::any_of(m_store->tasks().begin(), m_store->tasks().end(), [&](const TaskItem &t) { return t.id == gone.id; }));
    }

    void signOutForgetsTheDepartingAccountsStateElsewhere()
    {
        activate();
        QList<QUuid> forgotten;
        m_store->forgetAccountState = [&](const QUuid &user) { forgotten << user; };
        m_store->signOut();
        QCOMPARE(forgotten, QList<QUuid>{m_user});
        m_store->signOut(); // nobody is signed in: nothing to forget
        QCOMPARE(forgotten.size(), 1);
    }

    void aConflictReadsTheTablesAgainAndSaysSo()
    {
        // Nobody signed in: nothing at all.
        m_store->handleConditionalConflict({QStringLiteral("tasks")});
        QVERIFY(!m_store->toast());

        activate();
        QList<MacStore::ToastDismissal> dismissals;
        m_store->showToast("Task deleted.", MacStore::ToastKind::confirm, std::nullopt,
                           [&](MacStore::ToastDismissal d) { dismissals << d; }, MacStore::ToastUndo{"Undo", [] {}});
        m_store->handleConditionalConflict({QStringLiteral("tasks"), QStringLiteral("notes")});
        QTRY_COMPARE(m_store->toast(), std::optional<QString>(MacStore::conflictRefreshedText()));
        QCOMPARE(dismissals, QList<MacStore::ToastDismissal>{MacStore::ToastDismissal::replaced});
        QVERIFY(!m_store->activeToastUndo());
        QCOMPARE(m_store->latestToastWindowSeconds(), MacStore::toastSeconds);
    }

    void aStaleScopeHidesNothing()
    {
        activate();
        const TaskItem gone = task("Discarded");
        m_store->setTasks({gone});
        const MacAccountScope stale = scope();
        const MacCacheSnapshot::Discarded discarded{m_user, {gone.id}, {}, {}};
        m_store->hidePassFiltered = [&] { m_store->signOut(); }; // signed out while filtering
        QVERIFY(!QCoro::waitFor(m_store->hideDiscardedRecords(stale, discarded)));
        QCOMPARE(m_store->tasks().size(), size_t(0)); // emptied by the sign-out, not by the hiding
    }
};

QTEST_GUILESS_MAIN(StoreAccountTest)
#include "tst_store_account.moc"
