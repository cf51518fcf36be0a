#include "PactedKit/Storage/NoteBodySync.h"
#include "PactedKit/Storage/NoteCustodySignal.h"
#include "PactedKit/Storage/NoteDocumentVersion.h"

#include <QtCore/QTimeZone>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <algorithm>
#include <map>

using namespace pacted;
using State = NoteBodySearchIndex::BodySyncState;

namespace {

// The index double: notes already in the index, their stored bodies and the sync state.
class FakeIndex : public NoteBodySearchIndex
{
public:
    bool open = true;
    State state;
    std::map<QUuid, BodyRow> stored;
    int saves = 0;

    bool acceptsBodySync() const override { return open; }
    State bodySyncState() const override { return open ? state : State{}; }
    void saveBodySyncState(const State &s) override
    {
        if (!open)
            return;
        ++saves;
        state = s;
    }
    int upsertBodies(const std::vector<BodyRow> &rows) override
    {
        int changed = 0;
        for (const auto &r : rows) {
            auto it = stored.find(r.id);
            if (it == stored.end() || it->second == r)
                continue;
            it->second = r;
            ++changed;
        }
        return changed;
    }
    std::pair<int, int> bodyCoverage() const override { return {int(stored.size()), 0}; }
};

// The service double: notes with change times, read the way the notes table reads them.
struct FakeService {
    std::vector<NoteBodyRow> notes;
    int backfillCalls = 0;
    int deltaCalls = 0;
    bool failNext = false;
    std::shared_ptr<NoteCustodySignal<bool>> gate; // holds a fetch until resolved

    QCoro::Task<std::vector<NoteBodyRow>> backfill(std::optional<QUuid> after, int limit)
    {
        ++backfillCalls;
        if (gate)
            co_await *gate;
        if (std::exchange(failNext, false))
            throw std::runtime_error("offline");
        auto sorted = notes;
        std::sort(sorted.begin(), sorted.end(), [](auto &a, auto &b) { return NoteBodySync::uuidLess(a.id, b.id); });
        std::vector<NoteBodyRow> out;
        for (const auto &n : sorted) {
            if ((!after || NoteBodySync::uuidLess(*after, n.id)) && int(out.size()) < limit)
                out.push_back(n);
        }
        co_return out;
    }

    // Keyset read: changed after `since`, or at `since` with a greater id; by time, then id.
    QCoro::Task<std::vector<NoteBodyRow>> delta(NoteBodySync::DeltaCursor cursor, int limit)
    {
        ++deltaCalls;
        const auto since = *NoteTimestamp::micros(QStringView(cursor.since));
        auto sorted = notes;
        std::sort(sorted.begin(), sorted.end(), [](auto &a, auto &b) {
            const auto ma = *NoteTimestamp::micros(a.updatedAt), mb = *NoteTimestamp::micros(b.updatedAt);
            return ma != mb ? ma < mb : NoteBodySync::uuidLess(a.id, b.id);
        });
        std::vector<NoteBodyRow> out;
        for (const auto &n : sorted) {
            const auto m = *NoteTimestamp::micros(n.updatedAt);
            const bool after = m > since || (m == since && cursor.afterID && NoteBodySync::uuidLess(*cursor.afterID, n.id));
            if (after && int(out.size()) < limit)
                out.push_back(n);
        }
        co_return out;
    }
};

NoteBodyRow note(int i, const QString &updatedAt, std::optional<QString> body = QStringLiteral("<p>b</p>"))
{
    return NoteBodyRow{QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'))),
                       QStringLiteral("t%1").arg(i), std::move(body), std::nullopt, updatedAt};
}

} // namespace

class BodySyncTest : public QObject
{
    Q_OBJECT

private:
    FakeIndex m_index;
    FakeService m_service;
    bool m_current = true;
    std::unique_ptr<ManualClock> m_clock;

    std::unique_ptr<NoteBodySync> makeSync(int pageSize)
    {
        return std::make_unique<NoteBodySync>(
            QUuid::createUuid(), m_index, pageSize,
            [this](QUuid) -> QCoro::Task<bool> { co_return m_current; },
            [this](QUuid, std::optional<QUuid> after, int limit) { return m_service.backfill(after, limit); },
            [this](QUuid, NoteBodySync::DeltaCursor c, int limit) { return m_service.delta(c, limit); }, *m_clock);
    }
    void index(const std::vector<NoteBodyRow> &notes)
    {
        for (const auto &n : notes)
            m_index.stored[n.id] = NoteBodySearchIndex::BodyRow{n.id, QString(), QString(), QString()};
        m_service.notes = notes;
    }

private slots:
    void init()
    {
        m_index = FakeIndex{};
        m_service = FakeService{};
        m_current = true;
        m_clock = std::make_unique<ManualClock>();
        m_clock->setNow(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
    }

    void emptyAccountCompletesAtOnce()
    {
        auto sync = makeSync(200);
        QCOMPARE(QCoro::waitFor(sync->step()), NoteBodySync::Step{});
        QVERIFY(m_index.state.backfillComplete);
        QCOMPARE(m_index.state.deltaSince, QStringLiteral("2024-05-01T11:58:00Z"));
        QCOMPARE(sync->phase(), NoteBodySync::Phase::delta);
    }

    void backfillPagesInIdOrder()
    {
        index({note(3, QStringLiteral("2024-05-01T10:00:00Z")), note(1, QStringLiteral("2024-05-01T10:00:00Z"), std::nullopt),
               note(2, QStringLiteral("2024-05-01T10:00:00Z"))});
        auto sync = makeSync(2);
        const auto first = QCoro::waitFor(sync->step());
        QCOMPARE(first, (NoteBodySync::Step{2, 2, true}));
        QCOMPARE(m_index.state.backfilledThroughID, note(2, {}).id);
        QCOMPARE(m_index.stored[note(1, {}).id].body, QString()); // no body, no excerpt: empty text
        QCOMPARE(m_index.stored[note(2, {}).id].body, QStringLiteral("b"));
        const auto second = QCoro::waitFor(sync->step());
        QCOMPARE(second, (NoteBodySync::Step{1, 1, false}));
        QVERIFY(m_index.state.backfillComplete);
    }

    void failedFetchKeepsTheCursor()
    {
        index({note(1, QStringLiteral("2024-05-01T10:00:00Z"))});
        m_service.failNext = true;
        auto sync = makeSync(2);
        QCOMPARE(QCoro::waitFor(sync->step()), NoteBodySync::Step{});
        QCOMPARE(m_index.saves, 0);
        QCOMPARE(QCoro::waitFor(sync->step()).fetched, 1);
    }

    void notCurrentOwnerWritesNothing()
    {
        index({note(1, QStringLiteral("2024-05-01T10:00:00Z"))});
        m_current = false;
        auto sync = makeSync(2);
        QCOMPARE(QCoro::waitFor(sync->drain(64, 0)), NoteBodySync::Step{});
        QCOMPARE(m_service.backfillCalls, 0);
        m_current = true;
        m_index.open = false;
        QCOMPARE(QCoro::waitFor(sync->step()), NoteBodySync::Step{});
        QCOMPARE(m_service.backfillCalls, 0);
    }

    void deltaWithoutCursorOnlySetsIt()
    {
        m_index.state.backfillComplete = true;
        auto sync = makeSync(2);
        QCOMPARE(QCoro::waitFor(sync->step()), NoteBodySync::Step{});
        QCOMPARE(m_service.deltaCalls, 0);
        QCOMPARE(m_index.state.deltaSince, QStringLiteral("2024-05-01T11:58:00Z"));
    }

    // Notes sharing one change time across a page boundary are neither skipped nor read forever,
    // and "Z", "+00:00" and fractional forms order as instants.
    void deltaKeysetCursorCrossesTies()
    {
        std::vector<NoteBodyRow> notes;
        for (int i = 1; i <= 5; ++i)
            notes.push_back(note(i, QStringLiteral("2024-05-01T10:00:00Z")));
        notes.push_back(note(6, QStringLiteral("2024-05-01T10:00:00.5+00:00")));
        notes.push_back(note(7, QStringLiteral("2024-05-01T12:00:01+02:00"))); // 10:00:01Z
        index(notes);
        m_index.state.backfillComplete = true;
        m_index.state.deltaSince = QStringLiteral("2024-05-01T09:00:00Z");
        auto sync = makeSync(2);
        for (int page = 0; page < 10; ++page) {
            const auto s = QCoro::waitFor(sync->step());
            if (s.fetched == 0)
                break;
            QVERIFY(s.fetched <= 2);
        }
        QCOMPARE(m_service.deltaCalls, 5); // 2+2+2+1, then one empty page
        QCOMPARE(m_index.state.deltaSince, QStringLiteral("2024-05-01T12:00:01+02:00"));
        QCOMPARE(m_index.state.deltaAfterID, note(7, {}).id);
    }

    void drainLimitsAndConcurrency()
    {
        std::vector<NoteBodyRow> notes;
        for (int i = 1; i <= 5; ++i)
            notes.push_back(note(i, QStringLiteral("2024-05-01T10:00:00Z")));
        index(notes);
        auto sync = makeSync(2);
        QCOMPARE(QCoro::waitFor(sync->drain(0, 250)), (NoteBodySync::Step{2, 2, true}));
        QCOMPARE(m_clock->pendingTimers(), 0);

        // A second drain while one is held in its fetch answers the empty step at once.
        m_service.gate = NoteCustodySignal<bool>::make();
        auto first = sync->drain(1, 0);
        QVERIFY(sync->isRunning());
        QCOMPARE(QCoro::waitFor(sync->drain(64, 0)), NoteBodySync::Step{});
        m_service.gate->resolve(true);
        QCOMPARE(QCoro::waitFor(std::move(first)), (NoteBodySync::Step{2, 2, true}));
        QVERIFY(!sync->isRunning());
    }
};

QTEST_GUILESS_MAIN(BodySyncTest)
#include "tst_storage_bodysync.moc"
