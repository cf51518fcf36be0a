#include "PactedKit/Storage/NoteBodySync.h"

#include "PactedKit/Records/FetchPolicy.h"
#include "PactedKit/Storage/NoteDocumentVersion.h"
#include "PactedKit/Text/PactedHTMLText.h"

#include <exception>

namespace pacted {

namespace {

const auto &noteBodyFields()
{
    using T = NoteBodyRow;
    static const auto fields = std::tuple{
        field("id", &T::id, Rule::Required),
        field("title", &T::title, Rule::Optional),
        field("body", &T::body, Rule::Optional),
        field("excerpt", &T::excerpt, Rule::Optional),
        field("updated_at", &T::updatedAt, Rule::Optional),
    };
    return fields;
}

NoteBodySearchIndex::BodyRow bodyRow(const NoteBodyRow &note)
{
    return {note.id, note.title.value_or(QString()), PactedHTMLText::plainText(note.bodyText()),
            note.updatedAt.value_or(QString())};
}

std::vector<NoteBodySearchIndex::BodyRow> bodyRows(const std::vector<NoteBodyRow> &rows)
{
    std::vector<NoteBodySearchIndex::BodyRow> out;
    out.reserve(rows.size());
    for (const auto &r : rows)
        out.push_back(bodyRow(r));
    return out;
}

// (microseconds, id) of a delta position; a time stamp that does not parse sorts first.
struct Position {
    std::int64_t micros = std::numeric_limits<std::int64_t>::min();
    std::optional<QUuid> id;
};

bool positionLess(const Position &a, const Position &b)
{
    if (a.micros != b.micros)
        return a.micros < b.micros;
    if (!a.id || !b.id)
        return !a.id && b.id; // no id: before every id at the same instant
    return NoteBodySync::uuidLess(*a.id, *b.id);
}

} // namespace

PACTED_DEFINE_RECORD_CODING(NoteBodyRow, noteBodyFields)

NoteBodySync::NoteBodySync(QUuid ownerUserID, NoteBodySearchIndex &index, int pageSize, IsCurrentOwner isCurrentOwner,
                           FetchBackfillPage fetchBackfillPage, FetchDeltaPage fetchDeltaPage, Clock &clock)
    : m_owner(ownerUserID)
    , m_index(index)
    , m_pageSize(pageSize)
    , m_isCurrentOwner(std::move(isCurrentOwner))
    , m_fetchBackfill(std::move(fetchBackfillPage))
    , m_fetchDelta(std::move(fetchDeltaPage))
    , m_clock(clock)
{
}

bool NoteBodySync::uuidLess(const QUuid &a, const QUuid &b)
{
    return a.toRfc4122() < b.toRfc4122();
}

NoteBodySync::Phase NoteBodySync::phase() const
{
    return m_index.bodySyncState().backfillComplete ? Phase::delta : Phase::backfill;
}

QCoro::Task<bool> NoteBodySync::ownerIsCurrent()
{
    if (!m_index.acceptsBodySync())
        co_return false;
    const bool current = co_await m_isCurrentOwner(m_owner);
    co_return current;
}

QCoro::Task<NoteBodySync::Step> NoteBodySync::step()
{
    const bool current = co_await ownerIsCurrent();
    if (!current)
        co_return Step{};
    if (m_index.bodySyncState().backfillComplete) {
        const Step s = co_await deltaPage();
        co_return s;
    }
    const Step s = co_await backfillPage();
    co_return s;
}

QCoro::Task<NoteBodySync::Step> NoteBodySync::backfillPage()
{
    auto state = m_index.bodySyncState();
    std::vector<NoteBodyRow> rows;
    try {
        rows = co_await m_fetchBackfill(m_owner, state.backfilledThroughID, m_pageSize);
    } catch (...) {
        co_return Step{};
    }
    const bool current = co_await ownerIsCurrent();
    if (!current)
        co_return Step{};
    const int written = m_index.upsertBodies(bodyRows(rows));
    for (const auto &r : rows) {
        if (!state.backfilledThroughID || uuidLess(*state.backfilledThroughID, r.id))
            state.backfilledThroughID = r.id;
    }
    if (int(rows.size()) < m_pageSize) {
        state.backfillComplete = true;
        state.deltaSince = FetchPolicy::timestamp(m_clock.now().addSecs(-qint64(FetchPolicy::deltaOverlapSeconds)));
        state.deltaAfterID.reset();
    }
    m_index.saveBodySyncState(state);
    co_return Step{int(rows.size()), written, !state.backfillComplete};
}

QCoro::Task<NoteBodySync::Step> NoteBodySync::deltaPage()
{
    auto state = m_index.bodySyncState();
    if (!state.deltaSince) {
        state.deltaSince = FetchPolicy::timestamp(m_clock.now().addSecs(-qint64(FetchPolicy::deltaOverlapSeconds)));
        state.deltaAfterID.reset();
        m_index.saveBodySyncState(state);
        co_return Step{};
    }
    std::vector<NoteBodyRow> rows;
    try {
        rows = co_await m_fetchDelta(m_owner, DeltaCursor{*state.deltaSince, state.deltaAfterID}, m_pageSize);
    } catch (...) {
        co_return Step{};
    }
    const bool current = co_await ownerIsCurrent();
    if (!current || rows.empty())
        co_return Step{};
    const int written = m_index.upsertBodies(bodyRows(rows));

    // Move the keyset cursor to the newest (instant, id) among the rows; never back.
    Position cursor{NoteTimestamp::micros(QStringView(*state.deltaSince)).value_or(std::numeric_limits<std::int64_t>::min()),
                    state.deltaAfterID};
    const NoteBodyRow *newest = nullptr;
    Position newestPosition;
    for (const auto &r : rows) {
        const auto micros = NoteTimestamp::micros(r.updatedAt);
        if (!micros)
            continue;
        const Position p{*micros, r.id};
        if (!newest || positionLess(newestPosition, p)) {
            newest = &r;
            newestPosition = p;
        }
    }
    if (newest && positionLess(cursor, newestPosition)) {
        state.deltaSince = *newest->updatedAt;
        state.deltaAfterID = newest->id;
        m_index.saveBodySyncState(state);
    }
    co_return Step{int(rows.size()), written, int(rows.size()) == m_pageSize};
}

QCoro::Task<NoteBodySync::Step> NoteBodySync::drain(int maxPages, qint64 pauseMs)
{
    if (m_running)
        co_return Step{};
    m_running = true;
    const int limit = std::max(1, maxPages);
    Step total;
    for (int i = 0;; ++i) {
        const bool current = co_await ownerIsCurrent();
        if (!current) {
            total.moreRemains = false;
            break;
        }
        Step page;
        if (m_index.bodySyncState().backfillComplete)
            page = co_await deltaPage();
        else
            page = co_await backfillPage();
        total.fetched += page.fetched;
        total.written += page.written;
        total.moreRemains = page.moreRemains;
        if (!page.moreRemains)
            break;
        if (i + 1 >= limit)
            break; // the limit is reached; more remains
        co_await sleepFor(m_clock, pauseMs);
        const bool stillCurrent = co_await ownerIsCurrent();
        if (!stillCurrent)
            break; // more remains
    }
    m_running = false;
    co_return total;
}

} // namespace pacted
