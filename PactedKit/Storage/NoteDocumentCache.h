#pragma once

#include "PactedKit/Records/Note.h"
#include "PactedKit/Storage/NoteCustodySignal.h"
#include "PactedKit/Storage/NoteDocumentVersion.h"
#include "PactedKit/Support/SerialExecutor.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pacted {

// The service's row of one note document.
struct NoteDocumentRow {
    Note note;
    std::optional<qint64> contentRevision;
};

struct NoteDocumentCacheStats {
    qint64 memoryEntries = 0;
    qint64 memoryCost = 0;
    qint64 diskEntries = 0;
    qint64 diskBytes = 0;
    qint64 memoryHits = 0;
    qint64 diskHits = 0;
    qint64 networkLoads = 0;
    qint64 invalidations = 0;
    qint64 droppedForeignRows = 0;
    qint64 droppedStaleGeneration = 0;
    bool operator==(const NoteDocumentCacheStats &) const = default;
};

// How views ask for documents before the person opens them.
class NoteDocumentProviding
{
public:
    virtual ~NoteDocumentProviding() = default;
    virtual void request(const std::vector<QUuid> &ids, NoteDocumentPriority priority) = 0;
    virtual std::optional<Note> cached(const QUuid &id) = 0;
    virtual QCoro::Task<std::optional<Note>> document(QUuid id) = 0;
};

// Full note documents of the signed-in account, in a small memory tier and one JSON file per
// note version on disk ("<lower-case id>@<micros>.<revision or x>.json" in the account's folder).
// Bound to one account at a time; every asynchronous step carries the account and generation it
// started with and changes nothing once either has moved on.
//
// Thread-safe: one lock guards the bookkeeping (never held across file work or an await); all
// file work runs on the serial queue "app.pacted.note-documents", which may call synchronously
// into the disk cache's queue, never the reverse. Asynchronous members resume on the thread
// that awaits them, which needs an event loop.
class NoteDocumentCache : public NoteDocumentProviding
{
public:
    struct Limits {
        qint64 memoryEntries = 8;
        qint64 memoryBytes = 16777216;
        qint64 diskEntries = 100;
        qint64 diskBytes = 67108864;
        qint64 speculativeConcurrency = 2;
        qint64 speculativeBatch = 3;
    };
    using Fetcher = std::function<QCoro::Task<std::vector<NoteDocumentRow>>(QUuid owner, std::vector<QUuid> ids)>;
    using LoaderCustody = std::function<QCoro::Task<std::map<QUuid, Note>>(QUuid owner, std::vector<Note> notes)>;
    struct InsertTestHooks {
        std::function<void(const QUuid &)> afterAdmission;
        std::function<void(const QUuid &)> afterInsert;
    };

    NoteDocumentCache(); // default limits, no root override
    explicit NoteDocumentCache(Limits limits, std::optional<QString> rootOverride = std::nullopt);
    ~NoteDocumentCache() override;
    static NoteDocumentCache &shared();

    // A fetcher that answers no rows in test processes (the live-write fence); otherwise the
    // one the store hands in.
    void bind(const QUuid &account, Fetcher fetcher = {});
    void reset();
    void purgeFolder(const QUuid &account);
    std::optional<QUuid> currentAccount() const;
    void setLoaderCustody(LoaderCustody custody);
    void setInsertTestHooks(InsertTestHooks hooks);

    std::optional<Note> cached(const QUuid &id) override;
    QCoro::Task<std::optional<Note>> document(QUuid id) override;
    QCoro::Task<std::optional<Note>> cachedOrDisk(QUuid id);
    void request(const std::vector<QUuid> &ids, NoteDocumentPriority priority) override;
    void clearQueue();

    // Versions the service lists; older copies go.
    void store(const std::vector<Note> &notes);
    // Offers a note for the memory tier and a disk file; the file work happens later on the queue.
    void insert(const Note &note, std::optional<qint64> contentRevision, bool replacingEqual);

    void pin(const QUuid &id);
    void unpin(const QUuid &id);
    void setProtectedIDs(const QSet<QUuid> &ids);
    void invalidate(const QUuid &id);
    // Waits until every task already queued on the file queue has run.
    void waitForIO();

    NoteDocumentCacheStats currentStats() const;

    // Whether the cache holds a disk copy of `note`, at least as new, with other authored words.
    bool authoredWordsChanged(const Note &note, bool mayReadDisk);

    // A cached note may stand in for a store row: same id and owner, and at least as new.
    static bool isUsable(const Note &cachedNote, const Note &row);
    static QString noteCacheFileName(const QUuid &id, qint64 updatedAtMicros, std::optional<qint64> contentRevision);
    static std::optional<std::pair<QUuid, NoteDocumentVersion>> parseNoteCacheFileName(const QString &name);
    static std::optional<size_t> authoredWordsDigest(const Note &note);

    QString accountFolder(const QUuid &account) const;

private:
    struct MemoryEntry {
        Note note;
        NoteDocumentVersion version;
        qint64 cost = 0;
    };
    struct DiskMeta {
        NoteDocumentVersion version;
        qint64 bytes = 0;
        QDateTime lastUsed;
        QString fileName;
        bool isNewer(const DiskMeta &other) const;
    };
    using Batch = NoteCustodySignal<std::map<QUuid, Note>>;
    struct Queued {
        QUuid id;
        NoteDocumentPriority priority;
    };

    // Everything below is guarded by m_mutex.
    bool isCurrentLocked(const QUuid &owner, quint64 generation) const;
    void resetLocked();
    void touchLocked(const QUuid &id);
    void removeFromMemoryLocked(const QUuid &id);
    bool isHeldLocked(const QUuid &id) const;
    bool memoryOverLimitLocked() const;
    void trimMemoryLocked(const std::optional<QUuid> &keeping);
    bool diskOverLimitLocked() const;
    QStringList diskEvictionVictimsLocked();
    std::map<QUuid, std::shared_ptr<Batch>> startLoadsLocked(const std::vector<QUuid> &ids, bool speculative);
    std::shared_ptr<Batch> loadTaskLocked(const QUuid &id);
    void pumpLocked();

    void deleteFiles(const QStringList &names);
    void removeFiles(const QStringList &names, const QUuid &owner);
    void scanDiskIndex(const QUuid &account, quint64 generation);
    bool writeDocument(const NoteDocumentRow &row, const QUuid &owner, quint64 generation, bool replacingEqual);
    std::optional<Note> readDiskOnQueue(const QUuid &id, const QUuid &owner, quint64 generation);
    QCoro::Task<std::optional<Note>> readDisk(QUuid id, QUuid owner, quint64 generation);
    QCoro::Task<std::map<QUuid, Note>> load(std::vector<QUuid> ids, QUuid owner, quint64 generation, Fetcher fetcher);
    void finishLoad(const std::vector<QUuid> &ids, quint64 generation, bool speculative);
    std::optional<std::pair<NoteDocumentVersion, size_t>> diskWordsDigest(const QUuid &id, const QUuid &owner,
                                                                          quint64 generation);
    std::optional<Note> readEntry(const QString &path, const QUuid &id, const QUuid &owner,
                                  NoteDocumentVersion *version) const;

    Limits m_limits;
    std::optional<QString> m_rootOverride;
    std::unique_ptr<SerialExecutor> m_io;
    std::shared_ptr<bool> m_alive; // expires when the cache goes; queued work checks it

    mutable std::mutex m_mutex;
    std::optional<QUuid> m_accountID;
    quint64 m_generation = 0;
    Fetcher m_fetcher;
    QHash<QUuid, MemoryEntry> m_memory;
    QList<QUuid> m_memoryOrder;
    QHash<QUuid, DiskMeta> m_disk;
    QHash<QUuid, NoteDocumentVersion> m_summaries;
    QHash<QUuid, qint64> m_pins;
    QSet<QUuid> m_protectedIDs;
    QHash<QUuid, std::shared_ptr<Batch>> m_inFlight;
    std::vector<Queued> m_queue;
    qint64 m_runningSpeculative = 0;
    NoteDocumentCacheStats m_stats;
    LoaderCustody m_loaderCustody;
    QHash<QUuid, std::pair<NoteDocumentVersion, size_t>> m_wordsDigests;
    InsertTestHooks m_hooks;
};

// Which notes keep their words in the store's cache snapshot: the newest 100 eligible ones;
// older ones are written into the note document cache and keep their words only where the
// cache's copy differs.
namespace NoteSnapshotRetention {
inline constexpr int residentLimit = 100;
inline constexpr int storeLimit = 100;

struct Plan {
    std::vector<Note> rows;
    std::vector<Note> moved; // full copies, newest first
};

bool carriesContent(const Note &note);
Plan plan(const std::vector<Note> &notes, const QSet<QUuid> &keepWhole, int limit);
std::vector<Note> retain(const std::vector<Note> &notes, const QSet<QUuid> &keepWhole, NoteDocumentCache &cache);
std::vector<Note> retainWithoutStoring(const std::vector<Note> &notes, const QSet<QUuid> &keepWhole,
                                       NoteDocumentCache &cache);
} // namespace NoteSnapshotRetention

} // namespace pacted
