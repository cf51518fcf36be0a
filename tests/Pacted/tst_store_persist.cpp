// The account's cache files: which files a persist pass rewrites, a failed write tried
// again, and what a restore leaves out.

#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/Json.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

const QUuid me = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid someoneElse = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));

TaskItem task(const QString &title, const QUuid &owner = me)
{
    TaskItem t;
    t.id = QUuid::createUuid();
    t.userId = owner;
    t.title = title;
    t.priority = QStringLiteral("medium");
    t.source = QStringLiteral("manual");
    return t;
}

Note note(const QString &title, const QUuid &owner = me, std::optional<QString> dailyKey = std::nullopt)
{
    Note n;
    n.id = QUuid::createUuid();
    n.userId = owner;
    n.title = title;
    n.dailyKey = dailyKey;
    n.source = QStringLiteral("manual");
    return n;
}

QString cacheFile(const QString &name, const QUuid &user = me)
{
    return QDir(DiskCache::root()).filePath(MacCacheSnapshot::key(name, user) + QStringLiteral(".json"));
}

QCoro::Task<void> never()
{
    QPromise<void> promise;
    promise.start();
    QFuture<void> pending = promise.future();
    co_await pending; // resumed only by the promise's end at teardown
}

// A service that never answers: what the store shows is the cache.
MacStore::Reads silentReads()
{
    MacStore::Reads r;
    auto silent = [](auto value) -> QCoro::Task<ReadResult<decltype(value)>> {
        co_await never();
        co_return value;
    };
    r.profile = [silent](QUuid) { return silent(std::optional<Profile>()); };
    r.tasks = [silent](QUuid) { return silent(std::vector<TaskItem>()); };
    r.subtasks = [silent](QUuid) { return silent(std::vector<Subtask>()); };
    r.goals = [silent](QUuid) { return silent(std::vector<Goal>()); };
    r.events = [silent](QUuid) { return silent(std::vector<Event>()); };
    r.habits = [silent](QUuid) { return silent(std::vector<Habit>()); };
    r.habitLogs = [silent](QUuid) { return silent(std::vector<HabitLog>()); };
    r.notes = [silent](QUuid) { return silent(std::vector<Note>()); };
    r.cache = [](QUuid user) { return MacCacheSnapshot::loadFiltered(user); };
    return r;
}

void waitForPass(QSignalSpy &persisted, int count)
{
    QTRY_COMPARE(persisted.count(), count);
    DiskCache::sync([] {});
}

} // namespace

class StorePersistTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;

    void seed()
    {
        DiskCache::save(std::vector<TaskItem>{task("Mine"), task("Theirs", someoneElse)}, MacCacheSnapshot::key("tasks", me));
        DiskCache::save(std::vector<Note>{note("Note")}, MacCacheSnapshot::key("notes", me));
        DiskCache::save(std::vector<Subtask>{}, MacCacheSnapshot::key("subtasks", me));
        DiskCache::save(CachedRows{{json{{"id", "m1"}, {"name", "Soup"}}}}, MacCacheSnapshot::key("meals", me));
        DiskCache::sync([] {});
    }

private slots:
    void initTestCase() { AppConfig::configure(PactedConfig(QUrl("http://127.0.0.1:9"), "anon-key", std::nullopt)); }
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup() { m_home.reset(); }

    void oneTaskChangeRewritesOnlyTheTasksFile()
    {
        seed();
        ManualClock clock;
        MacStore store(nullptr, silentReads(), clock);
        QCoro::waitFor(store.activateAccount(me));
        QCOMPARE(store.tasks().size(), size_t(1)); // the other owner's task never comes back
        QCOMPARE(store.tableRows("meals").size(), size_t(1));
        QSignalSpy persisted(&store, &MacStore::persisted);

        const QDateTime old = QDateTime::fromSecsSinceEpoch(946684800, Qt::UTC);
        const QStringList names{"tasks", "notes", "subtasks", "meals"};
        for (const QString &name : names) {
            QFile f(cacheFile(name));
            QVERIFY2(f.open(QIODevice::ReadWrite), qPrintable(name));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }

        std::vector<TaskItem> changed = store.tasks();
        changed[0].title = QStringLiteral("Mine, renamed");
        store.setTasks(changed);
        store.schedulePersist();
        clock.advance(MacStore::persistDebounceMs);
        waitForPass(persisted, 1);
        QStringList rewritten;
        for (const QString &name : names)
            if (QFileInfo(cacheFile(name)).lastModified() != old)
                rewritten << name;
        QCOMPARE(rewritten, QStringList{"tasks"});
        // Lists restored empty are known to be on disk as they are: nothing is written for them.
        QVERIFY(!QFile::exists(cacheFile("goals")));
        QVERIFY(!QFile::exists(cacheFile("focus")));
        QCOMPARE(MacCacheSnapshot::load(me).tasks, changed);
    }

    void aFailedWriteIsWrittenAgainByTheNextPass()
    {
        seed();
        ManualClock clock;
        MacStore store(nullptr, silentReads(), clock);
        QCoro::waitFor(store.activateAccount(me));
        QSignalSpy persisted(&store, &MacStore::persisted);
        const std::vector<TaskItem> before = MacCacheSnapshot::load(me).tasks;
        {
            auto fs = test::FaultyFileSystem::install();
            (*fs)->failAll(test::FaultyFileSystem::Op::Write);
            store.setTasks({task("Written later")});
            store.persistNow();
            waitForPass(persisted, 1);
        }
        QCOMPARE(MacCacheSnapshot::load(me).tasks, before); // the file is as it was
        // The same value again: the failed write counted for nothing, so it is written now.
        store.persistNow();
        waitForPass(persisted, 2);
        QCOMPARE(MacCacheSnapshot::load(me).tasks, store.tasks());
    }

    void restoreLeavesOutWhatMustNotComeBack_data()
    {
        QTest::addColumn<int>("record"); // 0 none, 1 this account's, 2 another account's, 3 this account's with the empty key
        QTest::addColumn<QStringList>("tasks");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("no record of discards") << 0 << QStringList{"Mine", "Discarded"} << QStringList{"Plain", "Daily", "Untitled day"};
        QTest::newRow("this account's record") << 1 << QStringList{"Mine"} << QStringList{"Plain", "Untitled day"};
        QTest::newRow("discarding the empty day key") << 3 << QStringList{"Mine"} << QStringList{};
        QTest::newRow("another account's record") << 2 << QStringList{"Mine", "Discarded"} << QStringList{"Plain", "Daily", "Untitled day"};
    }
    void restoreLeavesOutWhatMustNotComeBack()
    {
        QFETCH(int, record);
        QFETCH(QStringList, tasks);
        QFETCH(QStringList, notes);
        const TaskItem discarded = task("Discarded");
        DiskCache::save(std::vector<TaskItem>{task("Mine"), discarded, task("Theirs", someoneElse)},
                        MacCacheSnapshot::key("tasks", me));
        DiskCache::save(std::vector<Note>{note("Plain"), note("Daily", me, QStringLiteral("2026-01-02")),
                                          note("Untitled day", me, QString()), note("Theirs", someoneElse)},
                        MacCacheSnapshot::key("notes", me));
        DiskCache::sync([] {});
        std::optional<MacCacheSnapshot::Discarded> discards;
        if (record) {
            // A note without a daily key counts as having the empty one.
            QSet<QString> keys{"2026-01-02"};
            if (record == 3)
                keys.insert(QString());
            discards = MacCacheSnapshot::Discarded{record == 2 ? someoneElse : me, {discarded.id}, {}, keys};
        }
        const MacCacheSnapshot s = MacCacheSnapshot::loadFiltered(me, discards);
        QStringList gotTasks, gotNotes;
        for (const auto &t : s.tasks)
            gotTasks << t.title;
        for (const auto &n : s.notes)
            gotNotes << n.title.value_or(QString());
        QCOMPARE(gotTasks, tasks);
        QCOMPARE(gotNotes, notes);
        // Files of the lower-case id are not this account's.
        QVERIFY(!cacheFile("tasks").contains(wire::uuidText(me).toLower()));
    }
};

QTEST_GUILESS_MAIN(StorePersistTest)
#include "tst_store_persist.moc"
