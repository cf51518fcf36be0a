#pragma once

// Whole-note reads of the person's "notes" rows. The select list steps down to smaller
// column lists when the service lacks a column (the level is shared by the process and
// only ever moves down the list); concurrent full reads of one note share one request;
// every response is counted per kind of read.

#include "PactedKit/Records/Note.h"
#include "PactedKit/Sync/TableRead.h"
#include "PactedKit/Storage/NoteBodySync.h"
#include "PactedKit/Sync/LiveRowRequests.h"

#include <QtCore/QFuture>

#include <map>
#include <mutex>

namespace pacted {

// One whole note with its content revision.
struct NoteDocumentRow
{
    Note note;
    std::optional<qint64> contentRevision;
    static tl::expected<NoteDocumentRow, QString> fromJson(const nlohmann::json &json);
    bool operator==(const NoteDocumentRow &) const = default;
};

// Where the next page of the note list starts.
struct NoteListCursor
{
    QString updatedAt;
    QUuid id;
    QString orFilter() const;
    nlohmann::json toJson() const;
    static std::optional<NoteListCursor> fromJson(const nlohmann::json &json);
    bool operator==(const NoteListCursor &) const = default;
};

// One page of the note list, newest update first.
struct NoteListPage
{
    std::vector<Note> rows;
    std::optional<NoteListCursor> next;
    qint64 bytes = 0;
};
// A full page whose last note has no update time: no cursor can be made.
struct NoteListPageMissingCursor
{
    bool operator==(const NoteListPageMissingCursor &) const = default;
};

// Whether the service's notes have "starred_at". Filled by the note library once it has
// probed the service; until then the column counts as available.
enum class NoteStarredAvailability { available, unavailable, unknown };
struct NoteStarredCapability
{
    static std::function<QCoro::Task<NoteStarredAvailability>()> availability;
};

class NoteReadMeter
{
public:
    enum class Path { listPage, full, batch, delta, walk };
    struct Totals
    {
        qint64 requests = 0;
        qint64 bytes = 0;
        bool operator==(const Totals &) const = default;
    };
    static NoteReadMeter &shared();
    static QString rawValue(Path path);
    static std::optional<Path> pathFromRaw(const QString &raw);
    void record(Path path, qint64 bytes);
    std::map<Path, Totals> snapshot() const;
    void reset();

private:
    mutable std::mutex m_lock;
    std::map<Path, Totals> m_totals;
};

using NoteDocumentResult = ReadResult<std::optional<NoteDocumentRow>>;

// Concurrent full reads of one key share one running read; nothing is cached after it.
class NoteFullReadCoalescer
{
public:
    static NoteFullReadCoalescer &shared();
    QCoro::Task<NoteDocumentResult> run(QString key, std::function<QCoro::Task<NoteDocumentResult>()> operation);
    int startedForTesting() const;
    int inFlightCount() const;

private:
    QCoro::Task<void> runShared(QString key, std::function<QCoro::Task<NoteDocumentResult>()> operation,
                                std::shared_ptr<QPromise<NoteDocumentResult>> promise);
    mutable std::mutex m_lock;
    std::map<QString, QFuture<NoteDocumentResult>> m_inFlight;
    int m_started = 0;
};

namespace NoteRepository {
inline const QString table = QStringLiteral("notes");

QString documentColumns(int level, bool includeParent);
QCoro::Task<QString> listColumns();
bool isMissingColumn(const ReadError &error);
// The process-wide column level (0 to 3).
int columnLevel();
void resetColumnLevelForTesting();

QCoro::Task<NoteDocumentResult> fetchDocument(QUuid userID, QUuid noteID);
QCoro::Task<ReadResult<std::optional<Note>>> fetchNote(QUuid userID, QUuid noteID);
QCoro::Task<ReadResult<std::optional<Note>>> fetchByDailyKey(QUuid userID, QString dailyKey);
// Every id is read, in membership reads of at most 200 ids each.
QCoro::Task<ReadResult<std::vector<NoteDocumentRow>>> fetchDocuments(QUuid userID, QList<QUuid> ids);

// The list page: a missing cursor fails with NoteListPageMissingCursor.
QCoro::Task<tl::expected<NoteListPage, std::variant<ReadError, NoteListPageMissingCursor>>>
fetchListPage(QUuid userID, std::optional<NoteListCursor> cursor, int pageSize);
QCoro::Task<ReadResult<std::vector<Note>>> fetchAll(QUuid userID);
QCoro::Task<ReadResult<std::vector<Note>>> fetchUpdated(QUuid userID, QString since);
QCoro::Task<ReadResult<std::vector<IDRow>>> fetchAllIDs(QUuid userID);
QCoro::Task<ReadResult<bool>> exists(QUuid userID, QUuid noteID);
QCoro::Task<ReadResult<std::vector<NoteBodyRow>>> fetchBodies(QUuid userID, std::optional<QUuid> after, int limit);
QCoro::Task<ReadResult<std::vector<NoteBodyRow>>> fetchBodiesUpdated(QUuid userID, QString since, int limit);
} // namespace NoteRepository

} // namespace pacted
