#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Storage/PersistenceCoordinator.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPromise>
#include <QtCore/QSemaphore>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <QCoro/QCoroFuture>

#include <atomic>

using namespace pacted;

namespace {

const QUuid userA = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid userB = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));

TaskItem task(const QString &title, const QUuid &owner = userA)
{
    TaskItem t;
    t.id = QUuid::createUuid();
    t.userId = owner;
    t.title = title;
    t.priority = QStringLiteral("medium");
    t.source = QStringLiteral("manual");
    return t;
}

Note note(const QString &title, const QUuid &owner = userA)
{
    Note n;
    n.id = QUuid::createUuid();
    n.userId = owner;
    n.title = title;
    n.source = QStringLiteral("manual");
    return n;
}

Profile profile(const QUuid &owner = userA)
{
    Profile p;
    p.id = owner;
    return p;
}

// A service for the store's reads: each table answers what the test holds, at once,
// or only when released (a silent service never releases).
struct ScriptedReads {
    std::optional<ReadResult<std::optional<Profile>>> profileAnswer = ReadResult<std::optional<Profile>>(profile());
    std::vector<TaskItem> tasks;
    std::vector<Note> notes;
    bool silent = false;
    std::shared_ptr<QPromise<void>> gate = std::make_shared<QPromise<void>>();
    std::atomic<int> cacheReads{0};
    int taskReads = 0;
    std::shared_ptr<QSemaphore> cacheHold; // a slow cache read waits here

    ScriptedReads() { gate->start(); }
    // Lets reads that still wait run to their end while this object lives.
    ~ScriptedReads()
    {
        if (cacheHold)
            cacheHold->release(100);
        if (!gate->future().isFinished())
            gate->finish();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QCoro::Task<void> waitIfSilent()
    {
        if (silent) {
            QFuture<void> released = gate->future();
            co_await released;
        }
    }

    // Member coroutines: a read outlives the store (and the lambdas it holds), never this object.
    QCoro::Task<ReadResult<std::optional<Profile>>> readProfile()
    {
        co_await waitIfSilent();
        ReadResult<std::optional<Profile>> answer(*profileAnswer);
        co_return answer;
    }
    QCoro::Task<ReadResult<std::vector<TaskItem>>> readTasks()
    {
        ++taskReads;
        co_await waitIfSilent();
        // A copy: QCoro's co_return moves from an lvalue it is given.
        ReadResult<std::vector<TaskItem>> answer(tasks);
        co_return answer;
    }
    QCoro::Task<ReadResult<std::vector<Note>>> readNotes()
    {
        co_await waitIfSilent();
        ReadResult<std::vector<Note>> answer(notes);
        co_return answer;
    }
    template <class T>
    QCoro::Task<ReadResult<std::vector<T>>> readNothing()
    {
        co_await waitIfSilent();
        co_return std::vector<T>{};
    }

    MacStore::Reads reads()
    {
        MacStore::Reads r;
        r.profile = [this](QUuid) { return readProfile(); };
        r.tasks = [this](QUuid) { return readTasks(); };
        r.notes = [this](QUuid) { return readNotes(); };
        r.subtasks = [this](QUuid) { return readNothing<Subtask>(); };
        r.goals = [this](QUuid) { return readNothing<Goal>(); };
        r.events = [this](QUuid) { return readNothing<Event>(); };
        r.habits = [this](QUuid) { return readNothing<Habit>(); };
        r.habitLogs = [this](QUuid) { return readNothing<HabitLog>(); };
        r.cache = [this](QUuid user) {
            ++cacheReads;
            if (cacheHold)
                cacheHold->acquire();
            return MacCacheSnapshot::load(user);
        };
        return r;
    }
};

void seedCache(const QUuid &user, const std::vector<TaskItem> &tasks, const std::vector<Note> &notes)
{
    DiskCache::save(tasks, MacCacheSnapshot::key(QStringLiteral("tasks"), user));
    DiskCache::save(notes, MacCacheSnapshot::key(QStringLiteral("notes"), user));
    DiskCache::sync([] {});
}

QString cacheFile(const QString &name, const QUuid &user)
{
    return QDir(DiskCache::root()).filePath(MacCacheSnapshot::key(name, user) + QStringLiteral(".json"));
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

class MacStoreTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;

    std::unique_ptr<MacStore> makeStore(ScriptedReads &reads, Clock &clock)
    {
        return std::make_unique<MacStore>(nullptr, reads.reads(), clock);
    }

private slots:
    // Nothing listens there: queued writes stay pending.
    void initTestCase() { AppConfig::configure(PactedConfig(QUrl("http://127.0.0.1:9"), "anon-key", std::nullopt)); }
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup() { m_home.reset(); }

    void aNewStoreHasNoAccount()
    {
        ManualClock clock;
        ScriptedReads reads;
        auto store = makeStore(reads, clock);
        QVERIFY(!store->loaded());
        QVERIFY(!store->accountScope());
        QVERIFY(!store->isScopeCurrent({userA, 0}));
        QCOMPARE(store->persistence().uidPrefix(), QStringLiteral("anon"));
        QCOMPARE(reads.cacheReads.load(), 0);
        QVERIFY(!store->persistNow());
    }

    void equalAssignmentsNotifyNobody()
    {
        ManualClock clock;
        ScriptedReads reads;
        auto store = makeStore(reads, clock);
        QSignalSpy tasks(store.get(), &MacStore::tasksChanged);
        QSignalSpy corpus(store.get(), &MacStore::commandPaletteCorpusRevisionChanged);
        QSignalSpy error(store.get(), &MacStore::refreshErrorChanged);
        const std::vector<TaskItem> list{task("a")};
        QVERIFY(store->setTasks(list));
        QVERIFY(!store->setTasks(list));
        QCOMPARE(tasks.count(), 1);
        QCOMPARE(corpus.count(), 1);
        store->setRefreshError(QStringLiteral("x"));
        store->setRefreshError(QStringLiteral("x"));
        store->setRefreshError(std::nullopt);
        QCOMPARE(error.count(), 2);
    }

    void cachedListsShowBeforeASilentServiceAnswers()
    {
        ManualClock clock;
        ScriptedReads reads;
        reads.silent = true;
        seedCache(userA, {task("Renew passport")}, {note("Trip")});
        auto store = makeStore(reads, clock);
        auto activating = store->activateAccount(userA);
        QTRY_COMPARE(store->tasks().size(), size_t(1));
        QCOMPARE(store->notes().size(), size_t(1));
        QVERIFY(store->loaded());
        QVERIFY(store->syncing());
        QVERIFY(store->tasksTableAnswered());
        QCOMPARE(store->persistence().uidPrefix(), wire::uuidText(userA));
        QVERIFY(activating.isReady());

        auto again = store->activateAccount(userA);
        QVERIFY(again.isReady());
        QCOMPARE(reads.cacheReads.load(), 1); // the second activation read neither cache nor journal
        reads.gate->finish();
    }

    void aStaleRefreshAppliesNothing()
    {
        ManualClock clock;
        ScriptedReads reads;
        reads.silent = true;
        seedCache(userA, {task("cached")}, {});
        auto store = makeStore(reads, clock);
        auto first = store->activateAccount(userA);
        QTRY_VERIFY(store->syncing());
        QTRY_COMPARE(store->tasks().size(), size_t(1));
        // Out and back in as the same user while the first refresh is still reading.
        store->signOut();
        reads.tasks = {task("from the first refresh")};
        auto second = store->activateAccount(userA);
        QTRY_COMPARE(store->tasks().size(), size_t(1));
        QSignalSpy tasksSpy(store.get(), &MacStore::tasksChanged);
        QSignalSpy syncingSpy(store.get(), &MacStore::syncingChanged);
        QVERIFY(!store->isPersistScheduled());
        // Both refreshes are reading; the first one's answers arrive for a stale scope.
        reads.gate->finish();
        // Only the second (current) refresh applied its tasks, once, and lowered syncing once.
        QTRY_COMPARE(store->tasks().front().title, QStringLiteral("from the first refresh"));
        spin(200);
        QCOMPARE(tasksSpy.count(), 1);
        QCOMPARE(syncingSpy.count(), 1);
        QVERIFY(!store->syncing());
    }

    void tenChangesPersistOnceAfterTheLast()
    {
        ManualClock clock;
        ScriptedReads reads;
        seedCache(userA, {task("cached")}, {note("cached")});
        auto store = makeStore(reads, clock);
        reads.tasks = {task("cached")};
        reads.tasks.front() = DiskCache::load<std::vector<TaskItem>>(MacCacheSnapshot::key("tasks", userA))->front();
        reads.notes = *DiskCache::load<std::vector<Note>>(MacCacheSnapshot::key("notes", userA));
        QCoro::waitFor(store->activateAccount(userA));
        QTRY_VERIFY(!store->syncing());
        const QDateTime notesStamp = QFileInfo(cacheFile("notes", userA)).lastModified();
        QSignalSpy persisted(store.get(), &MacStore::persisted);
        clock.advance(MacStore::persistDebounceMs); // the refresh's own persist: nothing changed
        QTRY_COMPARE(persisted.count(), 1);
        persisted.clear();
        for (int i = 0; i < 10; ++i) {
            std::vector<TaskItem> tasks = store->tasks();
            tasks.push_back(task(QStringLiteral("t%1").arg(i)));
            store->setTasks(tasks);
            store->schedulePersist();
            clock.advance(100);
        }
        clock.advance(MacStore::persistDebounceMs - 101);
        spin(50);
        QCOMPARE(persisted.count(), 0);
        clock.advance(1);
        QTRY_COMPARE(persisted.count(), 1);
        DiskCache::sync([] {});
        QCOMPARE(DiskCache::load<std::vector<TaskItem>>(MacCacheSnapshot::key("tasks", userA))->size(), size_t(11));
        QCOMPARE(QFileInfo(cacheFile("notes", userA)).lastModified(), notesStamp);
    }

    void aSlowCacheReadNeverLetsAnEmptyListOverwriteTheCache()
    {
        ManualClock clock;
        ScriptedReads reads;
        reads.silent = true;
        reads.cacheHold = std::make_shared<QSemaphore>();
        seedCache(userA, {task("keep me")}, {note("keep me")});
        auto store = makeStore(reads, clock);
        auto activating = store->activateAccount(userA);
        QTRY_COMPARE(reads.cacheReads.load(), 1);
        // While the cache is still being read the lists are empty: a mutation and its
        // persist must not reach the files.
        store->setHabitLogs({});
        store->schedulePersist();
        clock.advance(MacStore::persistDebounceMs * 2);
        QVERIFY(!store->persistNow());
        DiskCache::sync([] {});
        QCOMPARE(DiskCache::load<std::vector<TaskItem>>(MacCacheSnapshot::key("tasks", userA))->size(), size_t(1));
        reads.cacheHold->release();
        QTRY_COMPARE(store->tasks().size(), size_t(1));
        QVERIFY(store->persistNow());
        reads.gate->finish();
    }

    void anAccountChangeCancelsThePendingPersist()
    {
        ManualClock clock;
        ScriptedReads reads;
        auto store = makeStore(reads, clock);
        QCoro::waitFor(store->activateAccount(userA));
        QTRY_VERIFY(!store->syncing());
        store->schedulePersist();
        QVERIFY(store->isPersistScheduled());
        store->signOut();
        QVERIFY(!store->isPersistScheduled());
    }

    void profileStage_data()
    {
        QTest::addColumn<int>("answer"); // 0 profile, 1 none, 2 transport failure, 3 other failure
        QTest::addColumn<bool>("profileHeld");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("profileAfter");
        QTest::newRow("received") << 0 << false << QString() << true;
        QTest::newRow("none answered") << 1 << true << MacStore::profileMissingText() << false;
        QTest::newRow("unreachable, nothing held") << 2 << false << MacStore::serverUnreachableText() << false;
        QTest::newRow("unreachable, profile held") << 2 << true << QString() << true;
        QTest::newRow("other failure") << 3 << false << MacStore::profileUnloadableText() << false;
    }
    void profileStage()
    {
        QFETCH(int, answer);
        QFETCH(bool, profileHeld);
        QFETCH(QString, error);
        QFETCH(bool, profileAfter);
        ManualClock clock;
        ScriptedReads reads;
        if (profileHeld)
            DiskCache::save(profile(), MacCacheSnapshot::key("profile", userA));
        DiskCache::sync([] {});
        switch (answer) {
        case 1:
            reads.profileAnswer = ReadResult<std::optional<Profile>>(std::nullopt);
            break;
        case 2:
            reads.profileAnswer = readFailure(backend::BackendError(backend::makeTransportError(-1009)));
            break;
        case 3:
            reads.profileAnswer = readFailure(backend::BackendError(backend::PostgrestError{"42501", "denied", {}, {}, 403}));
            break;
        }
        auto store = makeStore(reads, clock);
        QCoro::waitFor(store->activateAccount(userA));
        QTRY_VERIFY(!store->syncing());
        QCOMPARE(store->refreshError().value_or(QString()), error);
        QCOMPARE(store->profile().has_value(), profileAfter);
    }

    void aTaskCompletedDuringTheReadDoesNotFlickerBack()
    {
        ManualClock clock;
        ScriptedReads reads;
        TaskItem open = task("Call the bank");
        reads.tasks = {open};
        auto store = makeStore(reads, clock);
        QCoro::waitFor(store->activateAccount(userA));
        QTRY_VERIFY(!store->syncing());
        // A read starts, then the person completes the task before it answers.
        const quint64 request = store->taskRefreshRequestRevision();
        const quint64 intent = store->queue().intentRevision();
        TaskItem done = open;
        done.done = true;
        store->setTasks({done});
        store->queue().enqueue(PendingWrite::make(QUuid::createUuid(), "tasks", WriteOp::update, WriteMatch{{"id", wire::uuidText(open.id)}},
                                                  std::nullopt, std::nullopt, nlohmann::json{{"done", true}},
                                                  QDateTime::currentDateTimeUtc()));
        const int readsBefore = reads.taskReads;
        const bool applied = QCoro::waitFor(store->applyTaskRead(std::vector<TaskItem>{open}, request, intent, *store->accountScope()));
        QVERIFY(applied);
        QVERIFY(reads.taskReads > readsBefore); // it read again instead of applying the stale rows
        QCOMPARE(store->tasks().size(), size_t(1));
        QVERIFY(store->tasks().front().done);
    }

    void toastWindows_data()
    {
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<double>("minimum"); // 0: none
        QTest::addColumn<double>("window");
        QTest::newRow("plain") << false << 0.0 << 4.0;
        QTest::newRow("with action") << true << 0.0 << 8.0;
        QTest::newRow("longer minimum") << false << 10.0 << 10.0;
        QTest::newRow("shorter minimum with action") << true << 2.0 << 8.0;
    }
    void toastWindows()
    {
        QFETCH(bool, withAction);
        QFETCH(double, minimum);
        QFETCH(double, window);
        ManualClock clock;
        ScriptedReads reads;
        auto store = makeStore(reads, clock);
        std::optional<MacStore::ToastDismissal> reason;
        std::optional<MacStore::ToastUndo> action;
        if (withAction)
            action = MacStore::ToastUndo{QStringLiteral("Undo"), [] {}};
        store->showToast("Saved", MacStore::ToastKind::confirm, minimum > 0 ? std::optional(minimum) : std::nullopt,
                         [&](MacStore::ToastDismissal r) { reason = r; }, action);
        QCOMPARE(store->latestToastWindowSeconds(), window);
        clock.advance(qint64(window * 1000) - 1);
        QVERIFY(store->toast());
        clock.advance(1);
        QVERIFY(!store->toast());
        QCOMPARE(reason, std::optional(MacStore::ToastDismissal::expired));
        QVERIFY(!store->toastPresentationID());
    }

    void toastReplacementAndUndoOrder()
    {
        ManualClock clock;
        ScriptedReads reads;
        auto store = makeStore(reads, clock);
        QStringList order;
        store->showToast("First", MacStore::ToastKind::confirm, std::nullopt,
                         [&](MacStore::ToastDismissal r) { order << QStringLiteral("first:%1").arg(int(r)); });
        const auto firstID = store->toastPresentationID();
        store->showToast("First", MacStore::ToastKind::caution, std::nullopt,
                         [&](MacStore::ToastDismissal r) { order << QStringLiteral("second:%1").arg(int(r)); },
                         MacStore::ToastUndo{"Undo", [&] {
                                                 order << (store->toast() ? "perform with toast" : "perform");
                                             }});
        QCOMPARE(order, QStringList{QStringLiteral("first:%1").arg(int(MacStore::ToastDismissal::replaced))});
        QVERIFY(store->toastPresentationID() != firstID);
        store->expireToast(*firstID, std::nullopt); // an old countdown changes nothing
        QVERIFY(store->toast());
        store->performToastUndo();
        QCOMPARE(order.mid(1), (QStringList{QStringLiteral("second:%1").arg(int(MacStore::ToastDismissal::undone)), "perform"}));

        // An action pressed after the account changed reverses nothing.
        order.clear();
        store->showToast("Moved", MacStore::ToastKind::confirm, std::nullopt,
                         [&](MacStore::ToastDismissal r) { order << QString::number(int(r)); },
                         MacStore::ToastUndo{"Undo", [&] { order << "perform"; }});
        QCoro::waitFor(store->activateAccount(userA));
        QCOMPARE(order, QStringList{QString::number(int(MacStore::ToastDismissal::reset))});
    }
};

QTEST_GUILESS_MAIN(MacStoreTest)
#include "tst_store_macstore.moc"
