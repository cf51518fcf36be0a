#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Storage/NoteDocumentCache.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace pacted;

namespace {

const QUuid kOwner = QUuid::fromString(QStringLiteral("aaaaaaaa-1111-4111-8111-111111111111"));
const QUuid kOther = QUuid::fromString(QStringLiteral("bbbbbbbb-2222-4222-8222-222222222222"));

Note note(int i, const QString &updatedAt = QStringLiteral("2024-05-01T10:00:00Z"), const QUuid &owner = kOwner,
          std::optional<QString> body = QStringLiteral("words"))
{
    Note n;
    n.id = QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')));
    n.userId = owner;
    n.title = QStringLiteral("t%1").arg(i);
    n.body = std::move(body);
    n.updatedAt = updatedAt;
    return n;
}

} // namespace

class NoteDocumentsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList files() const
    {
        return QDir(m_dir->filePath(kOwner.toString(QUuid::WithoutBraces).toLower())).entryList(QDir::Files);
    }
    std::unique_ptr<NoteDocumentCache> cache(NoteDocumentCache::Limits limits = NoteDocumentCache::Limits{})
    {
        return std::make_unique<NoteDocumentCache>(limits, m_dir->path());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        DiskCache::setRoot(m_dir->filePath(QStringLiteral("support")));
    }
    void cleanup() { DiskCache::setRoot(std::nullopt); }

    void fileNames()
    {
        const QUuid id = note(1).id;
        QCOMPARE(NoteDocumentCache::noteCacheFileName(id, 5, std::nullopt), id.toString(QUuid::WithoutBraces) + QStringLiteral("@5.x.json"));
        QCOMPARE(NoteDocumentCache::noteCacheFileName(id, -5, 7), id.toString(QUuid::WithoutBraces) + QStringLiteral("@-5.7.json"));
        const QString upper = id.toString(QUuid::WithoutBraces).toUpper();
        QCOMPARE(NoteDocumentCache::parseNoteCacheFileName(upper + QStringLiteral("@5.x.json"))->second,
                 (NoteDocumentVersion{5, std::nullopt}));
        QCOMPARE(NoteDocumentCache::parseNoteCacheFileName(upper + QStringLiteral("@5.ab.json"))->second,
                 (NoteDocumentVersion{5, std::nullopt}));
        QCOMPARE(NoteDocumentCache::parseNoteCacheFileName(upper + QStringLiteral("@5.9.json"))->second,
                 (NoteDocumentVersion{5, 9}));
        QVERIFY(!NoteDocumentCache::parseNoteCacheFileName(upper + QStringLiteral("@x5.9.json")));
        QVERIFY(!NoteDocumentCache::parseNoteCacheFileName(upper + QStringLiteral("@5.9")));
        QVERIFY(!NoteDocumentCache::parseNoteCacheFileName(QStringLiteral("nope@5.9.json")));
    }

    void insertWritesAFileThatSurvivesARebind()
    {
        auto c = cache();
        c->bind(kOwner);
        Note n = note(1);
        n.parentNoteId = note(9).id;
        n.starredAt = QStringLiteral("2024-04-01T00:00:00Z");
        c->insert(n, std::nullopt, false);
        c->waitForIO();
        QCOMPARE(files(), QStringList{NoteDocumentCache::noteCacheFileName(n.id, *NoteTimestamp::micros(n.updatedAt), std::nullopt)});
        QCOMPARE(c->cached(n.id), n);

        auto fresh = cache();
        fresh->bind(kOwner);
        fresh->waitForIO();
        QVERIFY(!fresh->cached(n.id));
        const auto fromDisk = QCoro::waitFor(fresh->cachedOrDisk(n.id));
        QCOMPARE(fromDisk, n); // local-only members kept
        QCOMPARE(fresh->currentStats().diskHits, 1);
        QVERIFY(fresh->cached(n.id));
    }

    void notCached_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("no time stamp") << 0;
        QTest::newRow("other account") << 1;
        QTest::newRow("empty document") << 2;
    }
    void notCached()
    {
        QFETCH(int, which);
        auto c = cache();
        c->bind(kOwner);
        int hooks = 0;
        c->setInsertTestHooks({[&](const QUuid &) { ++hooks; }, {}});
        Note n = note(1);
        if (which == 0)
            n.updatedAt.reset();
        if (which == 1)
            n.userId = kOther;
        if (which == 2)
            n.body.reset();
        c->insert(n, std::nullopt, false);
        c->waitForIO();
        QVERIFY(!c->cached(n.id));
        QVERIFY(files().isEmpty());
        QCOMPARE(hooks, 0);
    }

    void storeDropsOlderCopies()
    {
        auto c = cache();
        c->bind(kOwner);
        const Note n = note(1);
        c->insert(n, std::nullopt, false);
        c->waitForIO();
        c->store({note(1, QStringLiteral("2024-05-01T10:00:00Z"))}); // same instant: stays
        QVERIFY(c->cached(n.id));
        c->store({note(1, QStringLiteral("2024-05-01T11:00:00Z"))});
        c->waitForIO();
        QVERIFY(!c->cached(n.id));
        QVERIFY(files().isEmpty());
        QCOMPARE(c->currentStats().invalidations, 2);
    }

    void equalVersionTakesTheKnownRevision()
    {
        auto c = cache();
        c->bind(kOwner);
        c->insert(note(1), 7, false);
        c->waitForIO();
        Note changed = note(1);
        changed.body = QStringLiteral("other");
        c->insert(changed, std::nullopt, false);
        c->waitForIO();
        QCOMPARE(c->cached(changed.id)->body, QStringLiteral("words"));
        c->insert(changed, std::nullopt, true);
        c->waitForIO();
        QCOMPARE(c->cached(changed.id)->body, QStringLiteral("other"));
        QCOMPARE(files().size(), 1);
        QVERIFY(files().front().endsWith(QStringLiteral(".7.json")));
    }

    void memoryTrimSparesPinnedAndNewest()
    {
        auto c = cache();
        c->bind(kOwner);
        c->pin(note(1).id);
        for (int i = 1; i <= 10; ++i)
            c->insert(note(i), std::nullopt, false);
        c->waitForIO();
        QCOMPARE(c->currentStats().memoryEntries, 9); // 8 unheld + the pinned one
        QVERIFY(c->cached(note(1).id));
        QVERIFY(!c->cached(note(2).id)); // least recently used unheld one went
        QVERIFY(c->cached(note(10).id));
        c->invalidate(note(10).id);
        c->waitForIO();
        QVERIFY(!c->cached(note(10).id));
        QCOMPARE(files().size(), 9);
    }

    // A write pass overtaken by a rebinding writes nothing for the old account.
    void writePassOvertakenByRebind()
    {
        auto c = cache();
        c->bind(kOwner);
        NoteDocumentCache *raw = c.get();
        c->setInsertTestHooks({[raw](const QUuid &) { raw->bind(kOther); }, {}});
        c->insert(note(1), std::nullopt, false);
        c->waitForIO();
        c->waitForIO();
        QVERIFY(files().isEmpty());
        QCOMPARE(c->currentStats().droppedStaleGeneration, 1);
        QCOMPARE(c->currentAccount(), kOther);
        QVERIFY(!c->cached(note(1).id));
    }

    void diskLimitEvictsLeastRecentlyUsed()
    {
        NoteDocumentCache::Limits limits;
        limits.diskEntries = 3;
        auto c = cache(limits);
        c->bind(kOwner);
        for (int i = 1; i <= 5; ++i) {
            c->insert(note(i), std::nullopt, false);
            c->waitForIO();
        }
        QCOMPARE(files().size(), 3);
        QCOMPARE(c->currentStats().diskEntries, 3);
    }

    void purgedAccountIsRefused()
    {
        auto c = cache();
        c->bind(kOwner);
        DiskCache::markOwnerPurged(kOwner);
        c->insert(note(1), std::nullopt, false);
        c->waitForIO();
        QVERIFY(files().isEmpty());
        QVERIFY(!c->cached(note(1).id)); // the memory entry of a failed write goes again
    }

    void damagedFileIsRemovedAndFetched()
    {
        auto c = cache();
        c->bind(kOwner);
        c->insert(note(1), std::nullopt, false);
        c->waitForIO();
        QFile f(m_dir->filePath(kOwner.toString(QUuid::WithoutBraces).toLower() + QLatin1Char('/') + files().front()));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"schema\":1}");
        f.close();

        auto fresh = cache();
        int fetches = 0;
        fresh->bind(kOwner, [&](QUuid, std::vector<QUuid> ids) -> QCoro::Task<std::vector<NoteDocumentRow>> {
            ++fetches;
            std::vector<NoteDocumentRow> rows;
            for (const QUuid &id : ids) {
                Note n = note(1);
                n.id = id;
                n.body = QStringLiteral("fetched");
                rows.push_back({n, 3});
            }
            rows.push_back({note(2, QStringLiteral("2024-05-01T10:00:00Z"), kOther), std::nullopt}); // foreign
            co_return rows;
        });
        fresh->waitForIO();
        const auto got = QCoro::waitFor(fresh->document(note(1).id));
        QCOMPARE(got->body, QStringLiteral("fetched"));
        QCOMPARE(fetches, 1);
        fresh->waitForIO();
        const auto stats = fresh->currentStats();
        QCOMPARE(stats.networkLoads, 1);
        QCOMPARE(stats.droppedForeignRows, 1);
        QVERIFY(files().front().endsWith(QStringLiteral(".3.json")));
    }

    void custodyWordsWinAndFailuresStayQuiet()
    {
        auto c = cache();
        bool fail = true;
        c->bind(kOwner, [&](QUuid, std::vector<QUuid> ids) -> QCoro::Task<std::vector<NoteDocumentRow>> {
            if (fail)
                throw std::runtime_error("offline");
            std::vector<NoteDocumentRow> rows;
            for (const QUuid &id : ids) {
                Note n = note(1);
                n.id = id;
                rows.push_back({n, 4});
            }
            co_return rows;
        });
        QVERIFY(!QCoro::waitFor(c->document(note(1).id)));
        QCOMPARE(c->currentStats().networkLoads, 0);
        fail = false;
        c->setLoaderCustody([](QUuid, std::vector<Note> notes) -> QCoro::Task<std::map<QUuid, Note>> {
            std::map<QUuid, Note> held;
            for (Note n : notes) {
                n.body = QStringLiteral("unconfirmed local words");
                n.title = QStringLiteral("ignored");
                held.emplace(n.id, n);
            }
            co_return held;
        });
        const auto got = QCoro::waitFor(c->document(note(1).id));
        QCOMPARE(got->body, QStringLiteral("unconfirmed local words"));
        QCOMPARE(got->title, QStringLiteral("t1"));
    }

    void speculativeBatches()
    {
        auto c = cache();
        QList<int> batchSizes;
        auto gate = NoteCustodySignal<bool>::make();
        c->bind(kOwner, [&](QUuid, std::vector<QUuid> ids) -> QCoro::Task<std::vector<NoteDocumentRow>> {
            batchSizes << int(ids.size());
            co_await *gate;
            co_return std::vector<NoteDocumentRow>{};
        });
        std::vector<QUuid> ids;
        for (int i = 1; i <= 6; ++i)
            ids.push_back(note(i).id);
        c->request({ids.begin(), ids.begin() + 5}, NoteDocumentPriority::visible);
        QTRY_COMPARE(batchSizes.size(), 2);
        // The two batches run side by side; their fetches may come in either order.
        QCOMPARE(QSet<int>(batchSizes.begin(), batchSizes.end()), (QSet<int>{3, 2}));
        c->request({ids[5]}, NoteDocumentPriority::adjacent); // both slots busy: waits
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCOMPARE(batchSizes.size(), 2);
        gate->resolve(true);
        QTRY_COMPARE(batchSizes.size(), 3);
        QCOMPARE(batchSizes.back(), 1);
        c->waitForIO();
    }

    void authoredWordsAndRetention()
    {
        auto c = cache();
        c->bind(kOwner);
        const Note same = note(1);
        c->insert(same, std::nullopt, false);
        c->waitForIO();
        QVERIFY(!c->authoredWordsChanged(same, false));
        Note other = same;
        other.body = QStringLiteral("wordz");
        QVERIFY(c->authoredWordsChanged(other, false));
        QVERIFY(!c->authoredWordsChanged(note(1, QStringLiteral("2024-05-02T00:00:00Z")), true)); // newer than the copy
        QVERIFY(!c->authoredWordsChanged(note(1, QStringLiteral("2024-05-01T10:00:00Z"), kOther), true));

        // A fresh binding knows no digest: it reads the disk when allowed.
        auto fresh = cache();
        fresh->bind(kOwner);
        fresh->waitForIO();
        QVERIFY(fresh->authoredWordsChanged(same, false));
        QVERIFY(!fresh->authoredWordsChanged(same, true));

        std::vector<Note> notes;
        for (int i = 1; i <= 102; ++i)
            notes.push_back(note(i, QStringLiteral("2024-05-01T10:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'))));
        notes.push_back([] {
            Note daily = note(200, QStringLiteral("2000-01-01T00:00:00Z"));
            daily.dailyKey = QStringLiteral("2000-01-01");
            return daily;
        }());
        const auto plan = NoteSnapshotRetention::plan(notes, {note(3).id}, 100);
        QCOMPARE(plan.moved.size(), 1u); // 101 eligible (one kept whole, the daily note never)
        QVERIFY(!plan.rows[size_t(std::find_if(notes.begin(), notes.end(), [&](const Note &n) { return n.id == plan.moved[0].id; }) - notes.begin())].body);

        auto store = cache();
        store->bind(kOwner);
        const auto rows = NoteSnapshotRetention::retain(notes, {note(3).id}, *store);
        int stripped = 0;
        for (const auto &r : rows)
            stripped += r.body ? 0 : 1;
        QCOMPARE(stripped, 1); // the cache now holds the same words
        QCOMPARE(store->currentStats().diskEntries, 2); // the moved note, and note 1 from the earlier caches
    }
};

QTEST_GUILESS_MAIN(NoteDocumentsTest)
#include "tst_storage_notedocuments.moc"
