#pragma once

#include "PactedKit/Support/Clock.h"
#include "PactedKit/Support/Json.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pacted {

// The body columns of one note as the service's "notes" table gives them (the note body
// reads answer these, and the body sync indexes them).
struct NoteBodyRow {
    QUuid id;
    std::optional<QString> title;
    std::optional<QString> body; // HTML
    std::optional<QString> excerpt;
    std::optional<QString> updatedAt; // the service's timestamp text, not parsed

    // The body when present, else the excerpt, else empty.
    QString bodyText() const { return body ? *body : excerpt.value_or(QString()); }

    PACTED_RECORD_CODING(NoteBodyRow)
};
PACTED_RECORD_HASH(NoteBodyRow)

// What the note body sync needs of the account's full-text index. The index's own lock guards
// every call; an index that is closed, or whose owner was retired, answers empty states, writes
// nothing and does not accept the sync (acceptsBodySync).
class NoteBodySearchIndex
{
public:
    struct BodySyncState {
        std::optional<QUuid> backfilledThroughID; // "body_sync.backfill_id"
        bool backfillComplete = false;            // "body_sync.backfill_complete"
        std::optional<QString> deltaSince;        // "body_sync.delta_since"
        // The id of the last note read at `deltaSince` ("body_sync.delta_after_id"): with it the
        // delta cursor is a keyset (change time, id), so notes sharing a time stamp across a page
        // boundary are neither skipped nor read again forever.
        std::optional<QUuid> deltaAfterID;
        bool operator==(const BodySyncState &) const = default;
    };
    struct BodyRow {
        QUuid id;
        QString title;
        QString body; // plain text
        QString updatedAt;
        bool operator==(const BodyRow &) const = default;
    };

    virtual ~NoteBodySearchIndex() = default;
    // Open, and its owner not retired.
    virtual bool acceptsBodySync() const = 0;
    virtual BodySyncState bodySyncState() const = 0;
    virtual void saveBodySyncState(const BodySyncState &state) = 0;
    // Stores the bodies of notes already in the index; answers how many changed.
    virtual int upsertBodies(const std::vector<BodyRow> &rows) = 0;
    // (all notes, notes whose body is full)
    virtual std::pair<int, int> bodyCoverage() const = 0;
};

// Fills the full-text index with the plain-text bodies of one account's notes, page by page:
// first a backfill in ascending id order, then a delta of the notes changed since a cursor.
// Progress lives in the index, so a new sync continues where the last one stopped.
//
// Lives on one thread (the one that calls it); it gives that thread up while it fetches, asks
// for the owner and pauses.
class NoteBodySync
{
public:
    struct Step {
        int fetched = 0;
        int written = 0;
        bool moreRemains = false;
        bool operator==(const Step &) const = default;
    };
    enum class Phase { backfill, delta };

    // The cursor of a delta read: notes changed after `since`, or at `since` with an id above
    // `afterID` when it is present; the reader orders by change time, then id.
    struct DeltaCursor {
        QString since;
        std::optional<QUuid> afterID;
    };

    using IsCurrentOwner = std::function<QCoro::Task<bool>(QUuid owner)>;
    // Throwing callbacks: an exception ends the page with the empty step.
    using FetchBackfillPage =
        std::function<QCoro::Task<std::vector<NoteBodyRow>>(QUuid owner, std::optional<QUuid> after, int limit)>;
    using FetchDeltaPage =
        std::function<QCoro::Task<std::vector<NoteBodyRow>>(QUuid owner, DeltaCursor cursor, int limit)>;

    NoteBodySync(QUuid ownerUserID, NoteBodySearchIndex &index, int pageSize, IsCurrentOwner isCurrentOwner,
                 FetchBackfillPage fetchBackfillPage, FetchDeltaPage fetchDeltaPage, Clock &clock = Clock::system());

    Phase phase() const;
    std::pair<int, int> coverage() const { return m_index.bodyCoverage(); }

    QCoro::Task<Step> step();
    // Up to max(1, maxPages) pages with `pauseMs` between them; a second drain while one runs
    // answers the empty step at once.
    QCoro::Task<Step> drain(int maxPages, qint64 pauseMs);
    QCoro::Task<Step> backfillPage();
    QCoro::Task<Step> deltaPage();
    QCoro::Task<bool> ownerIsCurrent();

    bool isRunning() const { return m_running; }

    // UUIDs ordered by their 16 bytes (the order of their lower-case text).
    static bool uuidLess(const QUuid &a, const QUuid &b);

private:
    QUuid m_owner;
    NoteBodySearchIndex &m_index;
    int m_pageSize;
    IsCurrentOwner m_isCurrentOwner;
    FetchBackfillPage m_fetchBackfill;
    FetchDeltaPage m_fetchDelta;
    Clock &m_clock;
    bool m_running = false;
};

} // namespace pacted
