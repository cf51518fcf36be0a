#include "PactedKit/Support/Clock.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/TaskWriteProjection.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "Platform/Reachability/Reachability.h"
#include "tests/support/ScriptedWriteTransport.h"
#include "tests/support/TempHome.h"
#include "tests/support/WriteQueueHarness.h"

#include <QCoro/QCoroTask>

#include <QtCore/QFile>
#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;
using pacted::test::ScriptedWriteTransport;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int lineCount(const QString &path) { return int(readFile(path).count('\n')); }

class RecordingQuarantine : public DiscardedProjectionQuarantine
{
public:
    bool answer = true;
    QSet<QUuid> tasks, notes;
    QSet<QString> keys;
    int calls = 0;
    QCoro::Task<bool> record(QUuid, quint64, QSet<QUuid> taskIDs, QSet<QUuid> noteIDs, QSet<QString> dailyKeys) override
    {
        ++calls;
        tasks = taskIDs;
        notes = noteIDs;
        keys = dailyKeys;
        co_return answer;
    }
};

std::string text(const QUuid &id) { return wire::toUtf8(wire::uuidText(id)); }

} // namespace

class WriteQueueTest : public QObject, public test::WriteQueueHarness
{
    Q_OBJECT

    QString journalPath(const QUuid &user) const
    {
        return WriteJournal::journalPath(WriteJournal::journalName(user), m_home->path());
    }

    PendingWrite taskInsert(const QUuid &id = QUuid::createUuid())
    {
        return PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::insert, {}, {}, {},
                                  json{{"id", text(id)}, {"user_id", text(m_user)}, {"title", "t"}}, m_clock->now());
    }
    PendingWrite update(const QString &table, const QUuid &row, json payload)
    {
        return PendingWrite::make(QUuid::createUuid(), table, WriteOp::update,
                                  WriteMatch{{QStringLiteral("id"), wire::uuidText(row)}}, {}, {}, std::move(payload),
                                  m_clock->now());
    }

    static bool failEverything(const WritePlan &groups, WriteTransport::Outcome &o)
    {
        o.failed = true;
        for (const auto &[t, ops] : groups)
            o.failedTables.insert(t);
        return groups.count(QStringLiteral("tasks")) > 0;
    }

private slots:
    void init() { setUpQueue(); }
    void cleanup() { tearDownQueue(); }

    // ---- state

    void derivedCounts()
    {
        bind();
        m_transport->holdSends = true;
        auto held = update(QStringLiteral("notes"), QUuid::createUuid(), json::object());
        held.op = WriteOp::remove;
        held.payload.reset();
        QVERIFY(m_queue->enqueueHeldForUndo(held));
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        QCOMPARE(m_queue->visiblePendingCount(), 1);
        QCOMPARE(m_queue->activePendingCount(), 1);
        QCOMPARE(m_queue->unsettledWriteCount(), 2);
        QCOMPARE(m_queue->recordIDsHeldForUndo(QStringLiteral("notes")).size(), 1);
        m_transport->release();
    }

    void equalWritesAnnounceNothing()
    {
        QSignalSpy spy(m_queue.get(), &WriteQueue::changed);
        m_queue->clearSignOutDiscard();
        const auto fields = [&spy] {
            QStringList out;
            for (const auto &args : spy)
                out << args.at(0).toString();
            return out;
        };
        // The reset announces generation and the lists; backoff and userKey stay equal.
        QVERIFY(fields().contains(QStringLiteral("generation")));
        QVERIFY(!fields().contains(QStringLiteral("backoff")));
        QVERIFY(!fields().contains(QStringLiteral("userKey")));
        QCOMPARE(m_queue->intentRevision(), quint64(2));
    }

    // ---- restore

    void restoreFoldsJournalAndCompacts()
    {
        {
            auto journal = WriteJournal::open(WriteJournal::journalName(m_user), m_home->path());
            const auto p1 = taskInsert(), p2 = taskInsert();
            journal->append(WriteJournalEntry::add(p1));
            journal->append(WriteJournalEntry::add(p2));
            journal->append(WriteJournalEntry::done({p1.id}));
            WriteJournal::queue().waitForIdle();
        }
        m_queue->restoreFromJournal(m_user);
        m_queue->holdAutoFlush(60); // as the store binds: the first pass waits a minute
        QCOMPARE(m_queue->pending().size(), size_t(1));
        QVERIFY(m_queue->journalCompactionAllowed());
        QVERIFY(m_queue->admitsActiveUser());
        pump();
        QCOMPARE(lineCount(journalPath(m_user)), 1);
        QVERIFY(m_transport->sends.empty());
    }

    void restoreWithUndecodableLineKeepsFile()
    {
        const QString path = journalPath(m_user);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        auto held = taskInsert();
        held.heldForUndo = true;
        QByteArray bytes = *WriteJournalEntry::add(held).line() + "garbage\n" + *WriteJournalEntry::add(taskInsert()).line();
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        m_queue->restoreFromJournal(m_user);
        m_queue->holdAutoFlush(60);
        QCOMPARE(m_queue->pending().size(), size_t(2));
        QVERIFY(!m_queue->journalCompactionAllowed());
        QCOMPARE(m_queue->undoHoldsReleasedAtLaunch().size(), size_t(1));
        QVERIFY(!m_queue->pending()[0].heldForUndo);
        pump();
        QVERIFY(readFile(path).startsWith(bytes)); // preserved, released hold appended
        QCOMPARE(lineCount(path), 4);
    }

    void restoreWithTornTailTrustsTheJournalOnceCut_data()
    {
        QTest::addColumn<int>("flaw");
        QTest::newRow("fragment without its line feed") << 0;
        QTest::newRow("last line with a page of zeros") << 1;
    }
    void restoreWithTornTailTrustsTheJournalOnceCut()
    {
        QFETCH(int, flaw);
        const QString path = journalPath(m_user);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const auto kept = taskInsert();
        const QByteArray head = *WriteJournalEntry::add(kept).line();
        QByteArray torn = *WriteJournalEntry::add(taskInsert()).line();
        if (flaw == 0)
            torn = torn.left(30);
        else
            torn.replace(5, 40, QByteArray(40, '\0'));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(head + torn);
        }
        m_queue->restoreFromJournal(m_user);
        m_queue->holdAutoFlush(60);
        pump();
        QCOMPARE(m_queue->pending().size(), size_t(1));
        // The torn line was cut and the journal compacted: nothing of it is left.
        QVERIFY(m_queue->journalCompactionAllowed());
        QCOMPARE(lineCount(path), 1);
        QVERIFY(readFile(path).endsWith('\n') && !readFile(path).contains('\0'));
    }

    void olderCacheMovesIntoTheJournal()
    {
        DiskCache::setRoot(m_home->path() + QStringLiteral("/cache"));
        const QString key = WriteJournal::journalName(m_user);
        json cached = json::array();
        for (int i = 0; i < 3; ++i)
            cached.push_back(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"n", i}}).toJson());
        DiskCache::save(cached, key);
        DiskCache::flush();

        // A journal that cannot be rewritten keeps the cache.
        WriteJournal::TestHooks failing;
        failing.failDurableAppend = true;
        makeQueue(failing);
        m_queue->restoreFromJournal(m_user);
        m_queue->holdAutoFlush(60);
        QCOMPARE(m_queue->pending().size(), size_t(3));
        pump();
        DiskCache::flush();
        QCOMPARE(DiskCache::load<json>(key)->size(), size_t(3));

        makeQueue();
        m_queue->restoreFromJournal(m_user);
        m_queue->holdAutoFlush(60);
        QCOMPARE((*m_queue->pending()[2].payload)["n"], json(2));
        pump();
        DiskCache::flush();
        QCOMPARE(DiskCache::load<json>(key)->size(), size_t(0));
        QCOMPARE(lineCount(journalPath(m_user)), 3);
        DiskCache::setRoot(std::nullopt);
    }

    void restoreBlocksLegacyConsentWrites()
    {
        {
            auto journal = WriteJournal::open(WriteJournal::journalName(m_user), m_home->path());
            journal->append(WriteJournalEntry::add(update(QStringLiteral("profiles"), m_user, json{{"cloud_ai_consented_at", 1}})));
            auto insert = update(QStringLiteral("profiles"), m_user, json{{"cloud_ai_consented_at", 1}});
            insert.op = WriteOp::insert;
            journal->append(WriteJournalEntry::add(insert));
            WriteJournal::queue().waitForIdle();
        }
        m_queue->restoreFromJournal(m_user);
        m_queue->holdAutoFlush(60);
        QCOMPARE(m_queue->pending().size(), size_t(1));
        QCOMPARE(m_queue->pending()[0].op, WriteOp::insert);
    }

    void restoreTakesBackParentRaceOnce()
    {
        auto insert = taskInsert();
        auto refused = RejectedWrite::make(insert, QStringLiteral("PostgrestError · code=23503"), m_clock->now());
        auto other = update(QStringLiteral("tasks"), QUuid::createUuid(), json{{"x", 1}});
        {
            auto journal = WriteJournal::open(WriteJournal::journalName(m_user), m_home->path());
            journal->append(WriteJournalEntry::add(other));
            journal->append(WriteJournalEntry::rejection(refused));
            auto update23503 = RejectedWrite::make(update(QStringLiteral("tasks"), QUuid::createUuid(), json{{"y", 1}}),
                                                   QStringLiteral("code=23503"), m_clock->now());
            journal->append(WriteJournalEntry::rejection(update23503));
            WriteJournal::queue().waitForIdle();
        }
        m_queue->restoreFromJournal(m_user);
        m_queue->holdAutoFlush(60);
        QCOMPARE(m_queue->pending().size(), size_t(2));
        const auto &back = m_queue->pending()[0];
        QCOMPARE(back.id, insert.id);
        QCOMPARE(back.foreignKeyRevivedAt, std::optional(m_clock->now()));
        QVERIFY(back.replaysReceipt.value_or(false));
        QCOMPARE(m_queue->rejected().size(), size_t(1)); // the update stays refused
    }

    void discardedAndInvalidatedUsers()
    {
        m_queue->restoreFromJournal(m_user);
        pump();
        QVERIFY(QCoro::waitFor(m_queue->invalidateUserPermanently(m_user)));
        QVERIFY(!m_queue->admitsActiveUser());
        QCOMPARE(m_queue->userKey(), QStringLiteral("writequeue"));
        QVERIFY(!QFile::exists(journalPath(m_user)));
        m_queue->restoreFromJournal(m_user);
        QVERIFY(!m_queue->activeUserID());
        QVERIFY(QCoro::waitFor(m_queue->invalidateUserPermanently(m_user)));
    }

    // ---- enqueue and flush

    void enqueueSendsAndAcknowledges()
    {
        bind();
        const auto w = taskInsert();
        m_queue->enqueue(w);
        QCOMPARE(m_queue->pending().size(), size_t(1));
        pump();
        QCOMPARE(m_transport->sends.size(), size_t(1));
        QVERIFY(m_queue->pending().empty());
        QVERIFY(!m_queue->isFlushing());
        const auto replay = WriteJournal::open(WriteJournal::journalName(m_user), m_home->path())->replay(m_user);
        QVERIFY(replay.writes.empty());
    }

    void enqueueRefusals()
    {
        const auto w = taskInsert();
        m_queue->enqueue(w); // unbound
        QVERIFY(m_queue->pending().empty());
        QVERIFY(!QCoro::waitFor(m_queue->enqueueDurable(w)));
        bind();
        auto hold = w;
        hold.op = WriteOp::taskDeleteHold;
        m_queue->enqueue(hold);
        m_queue->enqueue(update(QStringLiteral("profiles"), m_user, json{{"on_device_only", true}}));
        QVERIFY(m_queue->pending().empty());
    }

    void coalescedInsertAndDeleteSendNothing()
    {
        bind();
        m_queue->holdAutoFlush(60);
        const QUuid row = QUuid::createUuid();
        const auto ins = taskInsert(row);
        auto del = update(QStringLiteral("tasks"), row, json::object());
        del.op = WriteOp::remove;
        del.payload.reset();
        m_queue->enqueue(ins);
        m_queue->enqueue(del);
        m_clock->advance(60'000);
        pump();
        QVERIFY(m_transport->sends.empty());
        QVERIFY(m_queue->pending().empty());
    }

    void durableEnqueueIsOnDiskFirst()
    {
        bind();
        m_queue->holdAutoFlush(60);
        auto w = taskInsert();
        QVERIFY(QCoro::waitFor(m_queue->enqueueDurable(w)));
        QCOMPARE(m_queue->pending().size(), size_t(1));
        const auto replay = WriteJournal::open(WriteJournal::journalName(m_user), m_home->path())->replay(m_user);
        QCOMPARE(replay.writes.size(), size_t(1));
        // A second durable enqueue of the same id replaces it in place.
        (*w.payload)["title"] = "u";
        QVERIFY(QCoro::waitFor(m_queue->enqueueDurable(w)));
        QCOMPARE(m_queue->pending().size(), size_t(1));
        QCOMPARE((*m_queue->pending()[0].payload)["title"], json("u"));
        QCOMPARE(m_queue->durableHandoffsInFlight(), 0);
    }

    void durableEnqueueFailureLeavesNothing()
    {
        WriteJournal::TestHooks hooks;
        hooks.failDurableAppend = true;
        makeQueue(hooks);
        bind();
        QVERIFY(!QCoro::waitFor(m_queue->enqueueDurable(taskInsert())));
        QVERIFY(m_queue->pending().empty());
        QCOMPARE(m_queue->durableHandoffsInFlight(), 0);
    }

    void durableEnqueueOvertakenBySignOut()
    {
        bool fired = false;
        WriteJournal::TestHooks hooks;
        makeQueue(hooks);
        bind();
        auto task = m_queue->enqueueDurable(taskInsert());
        // The sign-out happens while the journal append is in flight.
        m_queue->clearSignOutDiscard();
        fired = !QCoro::waitFor(std::move(task));
        QVERIFY(fired);
        QVERIFY(m_queue->pending().empty());
    }

    // ---- outcome

    void droppedWritesBecomeRejected()
    {
        bind();
        m_transport->script = droppingAll(QStringLiteral("PostgrestError · code=22P02"));
        const auto w = update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}});
        m_queue->enqueue(w);
        pump();
        QVERIFY(m_queue->pending().empty());
        QCOMPARE(m_queue->rejected().size(), size_t(1));
        QCOMPARE(m_queue->rejected()[0].failureCode(), std::optional(QStringLiteral("22P02")));
        // A retry that is delivered removes the earlier refusal.
        m_transport->script = nullptr;
        m_queue->retryRejectedWrite(w.id);
        pump();
        QVERIFY(m_queue->rejected().empty());
        QVERIFY(m_queue->pending().empty());
        const auto replay = WriteJournal::open(WriteJournal::journalName(m_user), m_home->path())->replay(m_user);
        QVERIFY(replay.rejected.empty() && replay.writes.empty());
    }

    void conflictsAndSyncedTables()
    {
        bind();
        QSet<QString> synced, conflicts;
        m_queue->onTablesSynced = [&](const QSet<QString> &t) { synced = t; };
        m_queue->onConditionalConflict = [&](const QSet<QString> &t) { conflicts = t; };
        auto a = update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}});
        auto b = update(QStringLiteral("goals"), QUuid::createUuid(), json{{"t", 1}});
        b.expectedMatch = json{{"t", 0}};
        m_transport->script = [b](const WritePlan &groups, WriteTransport::Outcome &o, const QSet<QUuid> &) {
            for (const auto &[t, ops] : groups)
                for (const auto &op : ops)
                    for (const auto &id : op.covers) {
                        if (id == b.id) {
                            o.conflicted.insert(id);
                            o.conflictTables.insert(t);
                        } else {
                            o.completed.insert(id);
                        }
                    }
            return false;
        };
        m_queue->holdAutoFlush(1);
        m_queue->enqueue(a);
        m_queue->enqueue(b);
        m_clock->advance(1000);
        pump();
        QVERIFY(m_queue->pending().empty());
        QVERIFY(m_queue->rejected().empty());
        QCOMPARE(synced, QSet<QString>{QStringLiteral("notes")});
        QCOMPARE(conflicts, QSet<QString>{QStringLiteral("goals")});
    }

    // ---- retry scheduling

    void backoffDoublesToSixtyAndResetsOnEnqueue()
    {
        bind();
        m_transport->script = [](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &) {
            return failEverything(g, o);
        };
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        pump();
        const double expected[] = {1, 2, 4, 8, 16, 32, 60, 60};
        for (double delay : expected) {
            QVERIFY(m_queue->hasRetryScheduled());
            QCOMPARE(m_clock->now().msecsTo(*m_queue->retryScheduledAt()), qint64(delay * 1000));
            m_clock->advance(qint64(delay * 1000));
            pump();
        }
        QCOMPARE(m_queue->backoff(), 60.0);
        m_queue->holdAutoFlush(5);
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 2}}));
        QCOMPARE(m_queue->backoff(), 1.0);
        QVERIFY(!m_queue->hasRetryScheduled());
    }

    void schemaLadderAndMute()
    {
        bind();
        m_transport->script = [](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &) {
            for (const auto &[t, ops] : g) {
                o.schemaDeferredTables.insert(t);
                o.failedTables.insert(t);
            }
            o.failed = true;
            return false;
        };
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        pump();
        QCOMPARE(m_clock->now().msecsTo(*m_queue->retryScheduledAt()), qint64(30'000));
        QCOMPARE(m_queue->schemaMutedUntil().at(QStringLiteral("notes")), m_clock->now().addSecs(30));
        QCOMPARE(m_queue->schemaDeferredTables(), QSet<QString>{QStringLiteral("notes")});
        QCOMPARE(m_queue->schemaDeferredPendingCount(), 1);
        m_clock->advance(30'000);
        pump();
        QCOMPARE(m_clock->now().msecsTo(*m_queue->retryScheduledAt()), qint64(60'000));
        QCOMPARE(m_queue->schemaBackoff().rungs.at(QStringLiteral("notes")).current, 120.0);
        QCOMPARE(m_queue->backoff(), 1.0);
    }

    void foreignKeyHoldsThenDrop()
    {
        bind();
        std::vector<QDateTime> refusals;
        ManualClock *clock = m_clock.get();
        // A parent that never arrives: writes whose hold is not yet due are reported as
        // waiting, the others are refused for the missing parent.
        m_transport->script = [&refusals, clock](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &held) {
            for (const auto &[t, ops] : g)
                for (const auto &op : ops) {
                    if (held.contains(op.covers.front())) {
                        o.foreignKeyWaiting.insert(op.covers.front());
                        continue;
                    }
                    refusals.push_back(clock->now());
                    o.foreignKeyRefused.push_back({op.covers, t, writeOpRawValue(op.write.op),
                                                   QStringLiteral("PostgrestError · code=23503")});
                }
            return false;
        };
        auto child = PendingWrite::make(QUuid::createUuid(), QStringLiteral("subtasks"), WriteOp::insert, {}, {}, {},
                                        json{{"id", text(QUuid::createUuid())}}, m_clock->now());
        m_queue->enqueue(child);
        pump();
        for (int i = 0; i < 60 && !m_queue->pending().empty(); ++i) {
            QVERIFY(m_queue->hasRetryScheduled());
            m_clock->advance(std::max<qint64>(0, m_clock->now().msecsTo(*m_queue->retryScheduledAt())));
            pump();
        }
        QVERIFY(m_queue->pending().empty());
        QCOMPARE(refusals.size(), size_t(7));
        const double delays[] = {2, 4, 8, 16, 30, 30};
        for (size_t i = 0; i < 6; ++i)
            QVERIFY(refusals[i].msecsTo(refusals[i + 1]) >= qint64(delays[i] * 1000));
        QCOMPARE(m_queue->rejected().size(), size_t(1));
        QCOMPARE(m_queue->rejected()[0].recordedFailureCode, std::optional(QStringLiteral("23503")));
        QVERIFY(m_queue->foreignKeyRetry().holds.empty());
    }

    void staleTimerDoesNotFlush()
    {
        bind();
        m_transport->script = [](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &) {
            return failEverything(g, o);
        };
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        pump();
        const auto sends = m_transport->sends.size();
        m_queue->holdAutoFlush(3600);
        m_queue->restoreFromJournal(QUuid::createUuid()); // another account: new generation
        m_queue->holdAutoFlush(3600);
        m_clock->advance(5000);
        pump();
        QCOMPARE(m_transport->sends.size(), sends);
    }

    void autoFlushHold()
    {
        bind();
        m_queue->holdAutoFlush(60);
        m_queue->holdAutoFlush(0.42); // never shortened
        QCOMPARE(*m_queue->autoFlushHeldUntil(), m_clock->now().addSecs(60));
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        QCoro::waitFor(m_queue->flush());
        pump();
        QVERIFY(m_transport->sends.empty());
        m_clock->advance(60'000);
        pump();
        QCOMPARE(m_transport->sends.size(), size_t(1));
    }

    void secondFlushIsQueued()
    {
        bind();
        m_transport->holdSends = true;
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        pump();
        QVERIFY(m_queue->isFlushing());
        m_queue->enqueue(update(QStringLiteral("goals"), QUuid::createUuid(), json{{"t", 1}}));
        pump();
        QVERIFY(m_queue->isFlushQueued());
        m_transport->holdSends = false;
        m_transport->release();
        pump();
        QVERIFY(m_queue->pending().empty());
        QVERIFY(!m_queue->isFlushing());
    }

    // A flush waiting on a send when its queue goes away ends with the queue; the pass
    // itself lets go of the transport once the transport answers.
    void aQueueEndsTheFlushesItStarted()
    {
        bind();
        m_transport->holdSends = true;
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        auto running = m_queue->flush();
        pump();
        QCOMPARE(m_transport->waiting(), 1);
        QVERIFY(m_queue->isFlushing());
        QVERIFY(!running.isReady());
        m_queue.reset();
        QVERIFY(running.isReady());
        QVERIFY(m_transport.use_count() > 1); // the pass still holds it
        m_transport->holdSends = false;
        m_transport->release();
        pump();
        QCOMPARE(m_transport->waiting(), 0);
        QCOMPARE(m_transport.use_count(), 1);
    }

    void signOutDuringSendDropsOutcome()
    {
        bind();
        m_transport->holdSends = true;
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        pump();
        QCOMPARE(m_transport->waiting(), 1);
        const auto other = QUuid::createUuid();
        m_queue->holdAutoFlush(3600);
        m_queue->restoreFromJournal(other);
        m_transport->release();
        pump();
        QCOMPARE(m_queue->activeUserID(), std::optional(other));
        QVERIFY(m_queue->pending().empty());
        QVERIFY(!m_queue->isFlushing());
    }

    void goingOnlineRestartsSending()
    {
        bind();
        m_transport->script = [](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &) {
            return failEverything(g, o);
        };
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        pump();
        m_clock->advance(1000);
        pump();
        QCOMPARE(m_queue->backoff(), 4.0);
        m_transport->script = nullptr;
        m_reachability->setOnline(false);
        pump();
        QCOMPARE(m_queue->backoff(), 4.0); // going offline changes nothing
        m_reachability->setOnline(true);
        pump();
        QVERIFY(m_queue->pending().empty());
        QCOMPARE(m_queue->backoff(), 1.0);
    }


    // ---- discards, undo holds and repairs

    void discardingARetryRemovesItsRefusal()
    {
        bind();
        m_transport->script = droppingAll(QStringLiteral("no"));
        const auto w = update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}});
        m_queue->enqueue(w);
        pump();
        m_queue->holdAutoFlush(60);
        m_queue->retryRejectedWrite(w.id);
        m_queue->retryRejectedWrite(w.id); // a retry is already pending: nothing more
        QCOMPARE(m_queue->pending().size(), size_t(1));
        QVERIFY(m_queue->hasPendingRetry(w.id));
        QCOMPARE(m_queue->unsettledWriteCount(), 1);
        m_queue->discardWrites([](const PendingWrite &) { return true; });
        QVERIFY(m_queue->pending().empty());
        QVERIFY(m_queue->rejected().empty());
        pump();
        const auto replay = WriteJournal::open(WriteJournal::journalName(m_user), m_home->path())->replay(m_user);
        QVERIFY(replay.writes.empty() && replay.rejected.empty());
    }

    void dismissRejectedAlsoDropsItsRetry()
    {
        bind();
        m_transport->script = droppingAll(QStringLiteral("no"));
        const auto w = update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}});
        m_queue->enqueue(w);
        pump();
        m_queue->holdAutoFlush(60);
        m_queue->dismissRejected(QUuid::createUuid()); // unknown: no change
        QCOMPARE(m_queue->rejected().size(), size_t(1));
        m_queue->retryRejectedWrite(w.id);
        m_queue->dismissRejected(w.id);
        QVERIFY(m_queue->rejected().empty());
        QVERIFY(m_queue->pending().empty());
    }

    void undoHolds()
    {
        bind();
        auto del = update(QStringLiteral("notes"), QUuid::createUuid(), json::object());
        del.op = WriteOp::remove;
        del.payload.reset();
        QVERIFY(m_queue->enqueueHeldForUndo(del));
        QVERIFY(!m_queue->enqueueHeldForUndo(del));
        pump();
        QVERIFY(m_transport->sends.empty()); // held writes are never sent
        QVERIFY(m_queue->cancelHeldForUndo(del.id));
        QVERIFY(m_queue->pending().empty());
        auto second = del;
        second.id = QUuid::createUuid();
        QVERIFY(m_queue->enqueueHeldForUndo(second));
        m_queue->releaseHeldForUndo(second.id);
        pump();
        QCOMPARE(m_transport->sends.size(), size_t(1));
        QVERIFY(m_queue->pending().empty());
    }

    void replacePendingWrite()
    {
        bind();
        m_queue->holdAutoFlush(60);
        auto w = update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}});
        QVERIFY(!m_queue->replacePendingWrite(w));
        m_queue->enqueue(w);
        (*w.payload)["t"] = 2;
        QVERIFY(m_queue->replacePendingWrite(w));
        QCOMPARE((*m_queue->pending()[0].payload)["t"], json(2));
        auto hold = w;
        hold.op = WriteOp::taskDeleteHold;
        QVERIFY(!m_queue->replacePendingWrite(hold));
    }

    // A newer task write marks exactly the earlier pending writes of its own row, whatever
    // the list went through in between (appends, durable appends, removals, replacement).
    void newerTaskWriteSupersedesOnlyItsRow()
    {
        bind();
        m_queue->holdAutoFlush(60);
        const QUuid row = QUuid::createUuid(), other = QUuid::createUuid();
        const auto taskUpdate = [&](const QUuid &id, json payload) {
            payload["user_id"] = text(m_user);
            return update(QStringLiteral("tasks"), id, std::move(payload));
        };
        const auto first = taskUpdate(row, json{{"title", "a"}, {"notes", "n"}});
        const auto unrelated = taskUpdate(other, json{{"title", "x"}});
        const auto discarded = taskUpdate(other, json{{"notes", "y"}});
        m_queue->enqueue(discarded);
        m_queue->enqueue(first);
        m_queue->enqueue(unrelated);
        QVERIFY(QCoro::waitFor(m_queue->enqueueDurable(taskUpdate(row, json{{"notes", "m"}}))));
        m_queue->discardWrites([&](const PendingWrite &w) { return w.id == discarded.id; });
        auto replaced = unrelated;
        (*replaced.payload)["title"] = "z";
        QVERIFY(m_queue->replacePendingWrite(replaced));
        m_queue->enqueue(update(QStringLiteral("notes"), row, json{{"title", "same id, other table"}}));

        m_queue->enqueue(taskUpdate(row, json{{"title", "b"}}));
        const auto &pending = m_queue->pending();
        QCOMPARE(pending.size(), size_t(5));
        QCOMPARE(pending[0].id, first.id);
        // "notes" from the durable write, "title" from the last one.
        QCOMPARE(pending[0].supersededTaskFields,
                 std::optional(std::set<QString>{QStringLiteral("notes"), QStringLiteral("title")}));
        QVERIFY(!pending[1].supersededTaskFields); // the other row
        QVERIFY(!pending[2].supersededTaskFields); // the same row's durable write touched only notes
        QVERIFY(!pending[3].supersededTaskFields); // not a task write
        QVERIFY(!pending[4].supersededTaskFields);
    }

    void restoreRepairsStampsAndHolds()
    {
        auto noTime = update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}});
        noTime.queuedAt.reset();
        auto waiting = taskInsert();
        waiting.foreignKeyFirstRefusedAt = m_clock->now().addSecs(-10);
        waiting.foreignKeyRefusals = 3;
        auto exhausted = taskInsert();
        exhausted.foreignKeyFirstRefusedAt = m_clock->now().addSecs(-120);
        exhausted.foreignKeyRefusals = 2;
        {
            auto journal = WriteJournal::open(WriteJournal::journalName(m_user), m_home->path());
            for (const auto &w : {noTime, waiting, exhausted})
                journal->append(WriteJournalEntry::add(w));
            WriteJournal::queue().waitForIdle();
        }
        m_queue->restoreFromJournal(m_user);
        m_queue->holdAutoFlush(60);
        QCOMPARE(m_queue->pending()[0].queuedAt, std::optional(m_clock->now()));
        const auto &holds = m_queue->foreignKeyRetry().holds;
        QCOMPARE(holds.at(waiting.id).refusals, 3);
        QCOMPARE(holds.at(waiting.id).nextAttemptAt, m_clock->now());
        QCOMPARE(holds.at(exhausted.id).refusals, 6);
        QVERIFY(!holds.count(noTime.id));
    }

    void mutedTablesWaitForTheirMute()
    {
        bind();
        int pass = 0;
        m_transport->script = [&pass](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &) {
            if (++pass == 1) {
                for (const auto &[t, ops] : g) {
                    o.schemaDeferredTables.insert(t);
                    o.failedTables.insert(t);
                }
                o.failed = true;
                return false;
            }
            return ScriptedWriteTransport::deliverAll(g, o);
        };
        m_queue->enqueue(taskInsert());
        pump();
        QVERIFY(m_queue->schemaMutedUntil().count(QStringLiteral("tasks")));
        // A subtask enqueued meanwhile waits with its muted parent table.
        auto sub = PendingWrite::make(QUuid::createUuid(), QStringLiteral("subtasks"), WriteOp::insert, {}, {}, {},
                                      json{{"id", text(QUuid::createUuid())}}, m_clock->now());
        m_queue->holdAutoFlush(1);
        m_queue->enqueue(sub);
        m_clock->advance(1000);
        pump();
        QCOMPARE(m_transport->sends.size(), size_t(1));
        QVERIFY(m_queue->schemaDeferredTables().contains(QStringLiteral("subtasks")));
        // The explicit flush tries muted tables too.
        QCoro::waitFor(m_queue->flush());
        pump();
        QVERIFY(m_queue->pending().empty());
    }

    void oneAuthRefreshPerRun()
    {
        bind();
        int refreshes = 0;
        m_queue->sessionRefresher = [&refreshes]() -> QCoro::Task<bool> {
            ++refreshes;
            co_return true;
        };
        m_transport->script = [](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &) {
            failEverything(g, o);
            o.requiresAuthRefresh = true;
            return false;
        };
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        pump();
        QCOMPARE(refreshes, 1);
        QCOMPARE(m_transport->sends.size(), size_t(2));
        QVERIFY(m_queue->hasRetryScheduled());
        QVERIFY(!m_queue->lastAuthRefreshFailedAt());
    }

    // ---- settling

    void settleOutcomes()
    {
        bind();
        QVERIFY(QCoro::waitFor(m_queue->awaitSettled({}, 10)).settledCleanly());
        m_transport->holdSends = true;
        const auto w = update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}});
        m_queue->enqueue(w);
        auto waiting = m_queue->awaitSettled({w.id}, 10);
        pump();
        m_transport->release();
        QCOMPARE(QCoro::waitFor(std::move(waiting)), SettleOutcome::settled({}));

        const auto stuck = update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 2}});
        m_queue->enqueue(stuck);
        auto timing = m_queue->awaitSettled({stuck.id}, 2);
        pump();
        m_clock->advance(2000);
        QCOMPARE(QCoro::waitFor(std::move(timing)), SettleOutcome::timedOut({stuck.id}));

        auto changing = m_queue->awaitSettled({stuck.id}, 10);
        pump();
        m_queue->clearSignOutDiscard();
        QCOMPARE(QCoro::waitFor(std::move(changing)), SettleOutcome::accountChanged());
        m_transport->release();
    }

    void settleReportsRejections()
    {
        bind();
        m_transport->script = droppingAll(QStringLiteral("no"));
        const auto w = update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}});
        m_queue->enqueue(w);
        QCOMPARE(QCoro::waitFor(m_queue->awaitSettled({w.id}, 10)), SettleOutcome::settled({w.id}));
        QVERIFY(!QCoro::waitFor(m_queue->awaitRecordSettled(QStringLiteral("notes"), *w.recordID(), 6)));
    }

    void synchronizeJournalRewrites()
    {
        bind();
        m_queue->holdAutoFlush(60);
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        QVERIFY(QCoro::waitFor(m_queue->synchronizeJournal()));
        QCOMPARE(lineCount(journalPath(m_user)), 1);
    }

    // ---- sign-out

    void discardForSignOut()
    {
        bind();
        m_queue->holdAutoFlush(60);
        const QUuid task = QUuid::createUuid();
        m_queue->enqueue(update(QStringLiteral("tasks"), task, json{{"title", "x"}}));
        auto daily = PendingWrite::make(QUuid::createUuid(), QStringLiteral("notes"), WriteOp::dailyNoteUpsert, {}, {}, {},
                                        json{{"p_candidate_id", text(task)}, {"p_daily_key", "2026-01-01"}});
        m_queue->enqueue(daily);
        pump();
        auto quarantine = std::make_shared<RecordingQuarantine>();
        QVERIFY(!QCoro::waitFor(m_queue->discardUnsyncedForSignOut(QUuid::createUuid(), quarantine, 1, false)));
        QVERIFY(QCoro::waitFor(m_queue->discardUnsyncedForSignOut(m_user, quarantine, 1, false)));
        QCOMPARE(quarantine->tasks, QSet<QUuid>{task});
        QCOMPARE(quarantine->notes, QSet<QUuid>{task});
        QCOMPARE(quarantine->keys, QSet<QString>{QStringLiteral("2026-01-01")});
        QVERIFY(m_queue->pending().empty());
        QVERIFY(m_queue->signOutDiscardFinished());
        QCOMPARE(readFile(journalPath(m_user)), QByteArray());
        m_queue->restoreFromJournal(m_user);
        QVERIFY(!m_queue->activeUserID());
        QVERIFY(QCoro::waitFor(m_queue->discardUnsyncedForSignOut(m_user, quarantine, 1, false)));
    }

    void discardRollsBackWhenQuarantineRefuses()
    {
        bind();
        m_queue->holdAutoFlush(60);
        m_queue->enqueue(update(QStringLiteral("notes"), QUuid::createUuid(), json{{"t", 1}}));
        pump();
        const QByteArray before = readFile(journalPath(m_user));
        auto quarantine = std::make_shared<RecordingQuarantine>();
        quarantine->answer = false;
        QVERIFY(!QCoro::waitFor(m_queue->discardUnsyncedForSignOut(m_user, quarantine, 1, false)));
        QCOMPARE(readFile(journalPath(m_user)), before);
        QCOMPARE(m_queue->activeUserID(), std::optional(m_user));
        QCOMPARE(m_queue->pending().size(), size_t(1));
        QVERIFY(m_queue->isAutoFlushHeld());
    }

    // ---- held task deletions

    PendingWrite taskHold(const QUuid &task)
    {
        json row = {{"id", text(task)}, {"user_id", text(m_user)}, {"title", "T"}, {"priority", "none"},
                    {"done", false}, {"source", "manual"}};
        return PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::taskDeleteHold,
                                  WriteMatch{{QStringLiteral("id"), wire::uuidText(task)},
                                             {QStringLiteral("user_id"), wire::uuidText(m_user)}},
                                  {}, {}, row, m_clock->now());
    }

    void uncertainHoldAdmission()
    {
        WriteJournal::TestHooks hooks;
        hooks.suppressDurableAcknowledgment = true; // the first stored line reports failure
        makeQueue(hooks);
        bind();
        m_queue->holdAutoFlush(3600);
        const QUuid task = QUuid::createUuid();
        const auto hold = taskHold(task);
        QVERIFY(!QCoro::waitFor(m_queue->admitHeldTaskDeletion(hold, m_user)));
        QVERIFY(m_queue->pending().empty());
        QVERIFY(m_queue->uncertainHeldAdmissions().count(hold.id));
        QVERIFY(m_queue->heldTaskRows().contains(task));
        // A second hold of the same row is refused while the first is uncertain.
        QVERIFY(!QCoro::waitFor(m_queue->admitHeldTaskDeletion(taskHold(task), m_user)));
        QVERIFY(QCoro::waitFor(m_queue->admitHeldTaskDeletion(hold, m_user)));
        QCOMPARE(m_queue->pending().size(), size_t(1));
        QVERIFY(m_queue->uncertainHeldAdmissions().empty());
        QVERIFY(QCoro::waitFor(m_queue->releaseHeldTaskDeletion(hold.id, m_user)));
        QVERIFY(m_queue->pending().empty());
        QVERIFY(!m_queue->heldTaskRows().contains(task));
        QVERIFY(!m_queue->guardedHoldOperationIDs().contains(hold.id));
    }

    // One rule says which task a delete touches: a delete of a held row is refused
    // whatever form its user takes, unless it names another user.
    void anOrdinaryDeleteOfAHeldRowIsRefused_data()
    {
        QTest::addColumn<QString>("matchUser");   // empty: none in the match
        QTest::addColumn<QString>("payloadUser"); // empty: no payload
        QTest::addColumn<bool>("refused");
        const QString other = wire::uuidText(QUuid::createUuid());
        QTest::newRow("no user") << QString() << QString() << true;
        QTest::newRow("the owner") << QStringLiteral("owner") << QString() << true;
        QTest::newRow("a user that does not parse") << QStringLiteral("not-a-uuid") << QString() << true;
        QTest::newRow("another user") << other << QString() << false;
        QTest::newRow("a payload user that does not parse") << QString() << QStringLiteral("nope") << true;
        QTest::newRow("a payload naming another user") << QString() << other << false;
    }

    void anOrdinaryDeleteOfAHeldRowIsRefused()
    {
        QFETCH(QString, matchUser);
        QFETCH(QString, payloadUser);
        QFETCH(bool, refused);
        bind();
        m_queue->holdAutoFlush(3600);
        const QUuid task = QUuid::createUuid();
        QVERIFY(QCoro::waitFor(m_queue->enqueueDurable(taskHold(task))));
        QVERIFY(m_queue->heldTaskRows().contains(task));
        const auto owner = [this](const QString &user) {
            return user == QLatin1String("owner") ? wire::uuidText(m_user) : user;
        };
        auto del = update(QStringLiteral("tasks"), task, json::object());
        del.op = WriteOp::remove;
        del.payload.reset();
        if (!matchUser.isEmpty())
            (*del.match)[QStringLiteral("user_id")] = owner(matchUser);
        if (!payloadUser.isEmpty())
            del.payload = json{{"user_id", wire::toUtf8(owner(payloadUser))}};
        QCOMPARE(m_queue->isDeleteOfHeldTaskRow(del), refused);
        m_queue->enqueue(del);
        QCOMPARE(m_queue->pending().size(), size_t(refused ? 1 : 2));
    }

    void heldTaskDeletionLifecycle()
    {
        bind();
        m_queue->holdAutoFlush(3600);
        const QUuid task = QUuid::createUuid();
        json row = {{"id", text(task)}, {"user_id", text(m_user)}, {"title", "T"}, {"priority", "none"},
                    {"done", false}, {"source", "manual"}};
        auto hold = PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::taskDeleteHold,
                                       WriteMatch{{QStringLiteral("id"), wire::uuidText(task)},
                                                  {QStringLiteral("user_id"), wire::uuidText(m_user)}},
                                       {}, {}, row, m_clock->now());
        QVERIFY(HeldTaskDeletion::isHoldWrite(hold, m_user));
        QVERIFY(QCoro::waitFor(m_queue->enqueueDurable(hold)));
        QVERIFY(m_queue->heldTaskRows().contains(task));
        QVERIFY(QCoro::waitFor(m_queue->admitHeldTaskDeletion(hold, m_user))); // same hold twice
        // An ordinary delete of the held row is refused.
        auto del = update(QStringLiteral("tasks"), task, json::object());
        del.op = WriteOp::remove;
        del.payload.reset();
        m_queue->enqueue(del);
        QCOMPARE(m_queue->pending().size(), size_t(1));
        m_queue->discardWrites([](const PendingWrite &) { return true; });
        QCOMPARE(m_queue->pending().size(), size_t(1));

        QVERIFY(QCoro::waitFor(m_queue->promoteHeldTaskDeletion(hold.id, m_user)));
        QCOMPARE(m_queue->pending()[0].op, WriteOp::remove);
        QCOMPARE(m_queue->pending()[0].id, hold.id);
        QVERIFY(!m_queue->heldTaskRows().contains(task));
        QVERIFY(!QCoro::waitFor(m_queue->releaseHeldTaskDeletion(hold.id, m_user)));
    }
};

QTEST_GUILESS_MAIN(WriteQueueTest)
#include "tst_writequeue_queue.moc"
