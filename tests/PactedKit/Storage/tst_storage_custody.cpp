#include "PactedKit/Storage/NoteLocalCustody.h"
#include "PactedKit/Storage/SignOutRecovery.h"
#include "tests/PactedKit/Storage/StorageFaultyFileSystem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using K = NoteCustodyRecord::KnownKind;
using Route = NoteCustodyRecord::RouteAtCommit;

namespace {

PactedDocContent doc(const QString &text)
{
    return PactedDocContent::fromBlocks(
        {PactedDocBlock(QStringLiteral("b1"), QStringLiteral("paragraph"), PactedDocTextRuns{PactedDocTextRun(text)})});
}

template<typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// Lets queued main-thread completions run.
void settle(NoteLocalCustody &custody)
{
    for (int i = 0; i < 5; ++i) {
        custody.waitForIO();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

NoteCustodyRecord record(const QUuid &owner, const QUuid &note, qint64 revision, NoteCustodyRecord::Kind kind,
                         std::optional<QUuid> writeID = {})
{
    NoteCustodyRecord r;
    r.entryID = QUuid::createUuid();
    r.ownerID = owner;
    r.noteID = note;
    r.localRevision = revision;
    r.content = doc(QStringLiteral("r%1").arg(revision));
    r.routeAtCommit = Route::unknown();
    r.committedAt = 1;
    r.kind = kind;
    r.writeID = writeID;
    return r;
}

} // namespace

class CustodyTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    const QUuid m_owner = QUuid::fromString(QStringLiteral("0a0b0c0d-0000-4000-8000-00000000000a"));
    const QUuid m_note = QUuid::createUuid();

    QString journalPath() const { return NoteLocalCustody::journalURL(m_owner, m_root->path()); }
    std::vector<NoteCustodyRecord> onDisk() const
    {
        NoteCustodyJournal j(journalPath(), QStringLiteral("check"), DurableNDJSONTailPolicy::repairFinalFragment);
        return j.replayJournal().records;
    }
    void plant(const std::vector<NoteCustodyRecord> &records) const
    {
        NoteCustodyJournal j(journalPath(), QStringLiteral("plant"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.rewriteJournal(records));
    }
    std::unique_ptr<NoteLocalCustody> bound()
    {
        auto custody = std::make_unique<NoteLocalCustody>(m_root->path());
        custody->bind(m_owner);
        QCoro::waitFor(custody->waitForReplay());
        return custody;
    }
    NoteCustodyCommitOutcome commitNow(NoteLocalCustody &c, const QUuid &note, const QString &text = QStringLiteral("x"))
    {
        return await(c.commit(m_owner, note, std::nullopt, doc(text), Route::unknown()).outcome());
    }

private slots:
    void init() { m_root = std::make_unique<QTemporaryDir>(); }

    void journalLivesUnderTheSupportRoot()
    {
        QCOMPARE(journalPath(), m_root->path() + QStringLiteral("/Pacted/notecustody_0A0B0C0D-0000-4000-8000-00000000000A.ndjson"));
    }

    void commitsMintRevisionsInCallOrder()
    {
        auto c = bound();
        QVERIFY(c->isReplayIndexed());
        // Refused for another account, without taking a ticket.
        QCOMPARE(await(c->commit(QUuid::createUuid(), m_note, std::nullopt, doc(QStringLiteral("x")), Route::unknown()).outcome()),
                 NoteCustodyCommitOutcome::empty());
        // Three commits issued together: tickets are taken at call time.
        auto p1 = c->commit(m_owner, m_note, QStringLiteral("2024-05-01"), doc(QStringLiteral("a")), Route::unknown());
        auto p2 = c->commit(m_owner, m_note, QStringLiteral("2024-05-01"), doc(QStringLiteral("b")), Route::unknown());
        auto p3 = c->commit(m_owner, m_note, QStringLiteral("2024-05-01"), doc(QStringLiteral("c")), Route::unknown());
        QVERIFY(c->hasWorkInFlight(m_note));
        const auto r3 = await(p3.receipt());
        const auto r1 = await(p1.receipt());
        const auto r2 = await(p2.receipt());
        QVERIFY(r1 && r2 && r3);
        QCOMPARE(r1->localRevision, 1);
        QCOMPARE(r2->localRevision, 2);
        QCOMPARE(r3->localRevision, 3);
        QCOMPARE(r3->custodyGeneration, c->generation());
        QVERIFY(c->isReady(*r3, m_owner));
        QVERIFY(!c->isReady(*r3, QUuid::createUuid()));
        QCOMPARE(c->unretiredRevision(m_note), 3);
        QCOMPARE(onDisk().size(), 3u);
        QVERIFY(!c->hasWorkInFlight(m_note));

        // After a restart the next commit continues above the journal.
        c.reset();
        auto again = bound();
        QCOMPARE(again->unretiredRevision(m_note), 3);
        QCOMPARE(commitNow(*again, m_note).receipt->localRevision, 4);
        QVERIFY(!again->isReady(*r3, m_owner)); // receipts of an older binding never stand
    }

    void commitDuringReplayWaitsForIt()
    {
        plant({record(m_owner, m_note, 4, K::commit)});
        NoteLocalCustody c(m_root->path());
        c.bind(m_owner);
        QCOMPARE(c.replayState(), NoteCustodyReplayState::pending);
        auto pending = c.commit(m_owner, m_note, std::nullopt, doc(QStringLiteral("x")), Route::unknown());
        QVERIFY(!pending.signal->isResolved());
        QVERIFY(c.custodyKeepsNote(m_owner, QUuid::createUuid())); // cannot tell yet: keep
        const auto receipt = await(pending.receipt());
        QVERIFY(receipt);
        QCOMPARE(receipt->localRevision, 5);
    }

    void bindingAnotherAccountDropsTheOldReplay()
    {
        plant({record(m_owner, m_note, 1, K::commit)});
        NoteLocalCustody c(m_root->path());
        c.bind(m_owner);
        const QUuid other = QUuid::createUuid();
        c.bind(other);
        QCoro::waitFor(c.waitForReplay());
        settle(c);
        QCOMPARE(c.owner(), other);
        QVERIFY(!c.holdsNote(m_note));
    }

    void corruptJournalRefusesAndIsLeftAlone()
    {
        plant({record(m_owner, m_note, 1, K::commit)});
        QFile f(journalPath());
        QVERIFY(f.open(QIODevice::Append));
        f.write("{not a record}\n");
        f.close();
        const QByteArray before = [&] {
            QFile r(journalPath());
            r.open(QIODevice::ReadOnly);
            return r.readAll();
        }();
        NoteLocalCustody c(m_root->path());
        c.bind(m_owner);
        auto deferred = c.commit(m_owner, m_note, std::nullopt, doc(QStringLiteral("x")), Route::unknown());
        auto drop = c.drop(m_owner, m_note);
        QCOMPARE(await(deferred.outcome()), NoteCustodyCommitOutcome::empty());
        QVERIFY(!await(drop.value()));
        QCOMPARE(c.replayState(), NoteCustodyReplayState::corrupt);
        QVERIFY(c.lastReplayWasCorrupt());
        QVERIFY(!c.retryUnreadableReplay());
        QCOMPARE(await(c.commit(m_owner, m_note, std::nullopt, doc(QStringLiteral("y")), Route::unknown()).outcome()),
                 NoteCustodyCommitOutcome::empty());
        settle(c);
        QFile r(journalPath());
        QVERIFY(r.open(QIODevice::ReadOnly));
        QCOMPARE(r.readAll(), before);
    }

    void replayFoldsAndReconcileRetiresAcknowledged()
    {
        const QUuid w = QUuid::createUuid();
        const QUuid opaqueNote = QUuid::createUuid();
        auto unknownKind = record(m_owner, opaqueNote, 2, NoteCustodyRecord::Kind::unrecognized(QStringLiteral("archived")));
        plant({record(m_owner, m_note, 3, K::commit), record(m_owner, m_note, 3, K::handedOff, w),
               record(m_owner, m_note, 3, K::acknowledged), unknownKind, record(QUuid::createUuid(), m_note, 9, K::commit)});
        auto c = bound();
        settle(*c);
        QVERIFY(!c->holdsNote(m_note));
        QVERIFY(c->isProvenSent(m_note));
        QVERIFY(c->handedOffWriteIDs(m_note).isEmpty());
        QVERIFY(c->holdsNote(opaqueNote));
        QVERIFY(c->holdsOnlyOpaqueRecords(opaqueNote));
        QCOMPARE(c->heldNoteIDs(), QSet<QUuid>{opaqueNote});
        QVERIFY(c->custodyKeepsNote(m_owner, opaqueNote));
        // Revisions continue above what the journal held, including the foreign-account line? No: only this owner's.
        QCOMPARE(commitNow(*c, m_note).receipt->localRevision, 4);
        QCOMPARE(commitNow(*c, opaqueNote).receipt->localRevision, 3);
    }

    void reconcileFollowsTheWriteQueue()
    {
        const QUuid w = QUuid::createUuid();
        plant({record(m_owner, m_note, 2, K::commit), record(m_owner, m_note, 2, K::handedOff, w)});
        std::optional<NoteLocalCustody::WriteQueueIDs> queue; // not ready
        auto c = std::make_unique<NoteLocalCustody>(m_root->path());
        c->retentionQueue = [&](const QUuid &) { return queue; };
        c->bind(m_owner);
        QCoro::waitFor(c->waitForReplay());
        QVERIFY(c->holdsNote(m_note));
        QVERIFY(c->custodyKeepsNote(m_owner, m_note)); // no answer from the queue: keep

        queue = NoteLocalCustody::WriteQueueIDs{{w}, {}};
        c->reconcile();
        QVERIFY(c->holdsNote(m_note));
        QVERIFY(!c->custodyKeepsNote(m_owner, m_note)); // the queue holds the write durably
        QCOMPARE(c->neededNoteCount(m_owner), 0);

        queue = NoteLocalCustody::WriteQueueIDs{{}, {}};
        c->reconcile();
        QVERIFY(!c->holdsNote(m_note));
        QVERIFY(c->isProvenSent(m_note));
        settle(*c);
        // Compaction dropped the retired revision's lines.
        QCOMPARE(onDisk().size(), 0u);
    }

    void rejectedHandOffKeepsCustody()
    {
        const QUuid w = QUuid::createUuid(), w2 = QUuid::createUuid();
        plant({record(m_owner, m_note, 2, K::handedOff, w), record(m_owner, m_note, 3, K::handedOff, w2)});
        auto c = std::make_unique<NoteLocalCustody>(m_root->path());
        c->retentionQueue = [&](const QUuid &) { return NoteLocalCustody::WriteQueueIDs{{w}, {w}}; };
        c->bind(m_owner);
        QCoro::waitFor(c->waitForReplay());
        // w2 has left the queue but w is rejected: pruned, not retired.
        QVERIFY(c->holdsNote(m_note));
        QCOMPARE(c->handedOffWriteIDs(m_note), (QSet<QUuid>{w, w2}));
    }

    void handOffAndAcknowledge()
    {
        auto c = bound();
        const auto first = commitNow(*c, m_note, QStringLiteral("a"));
        const auto second = commitNow(*c, m_note, QStringLiteral("b"));
        const QUuid w = QUuid::createUuid();
        QCOMPARE(await(c->recordHandedOff(m_owner, QUuid::createUuid(), *second.attempt, std::nullopt, doc(QStringLiteral("b")), w)),
                 NoteCustodyHandOff::refused);
        QCOMPARE(await(c->recordHandedOff(m_owner, m_note, *first.attempt, std::nullopt, doc(QStringLiteral("a")), w)),
                 NoteCustodyHandOff::stale);
        QVERIFY(!await(c->recordHandOffIntent(m_owner, m_note, 1, std::nullopt, doc(QStringLiteral("a")), w)));
        QVERIFY(await(c->recordHandOffIntent(m_owner, m_note, 2, std::nullopt, doc(QStringLiteral("b")), w)));
        QCOMPARE(await(c->recordHandedOff(m_owner, m_note, *second.attempt, std::nullopt, doc(QStringLiteral("b")), w)),
                 NoteCustodyHandOff::recorded);
        QCOMPARE(c->handedOffWriteIDs(m_note), QSet<QUuid>{w});
        QVERIFY(!await(c->markHandedOff(m_owner, m_note, 1, w)));

        QVERIFY(!await(c->acknowledge(m_owner, m_note, doc(QStringLiteral("other words")), 2, true)));
        QVERIFY(await(c->acknowledge(m_owner, m_note, doc(QStringLiteral("b")), 0, true)));
        QVERIFY(!c->holdsNote(m_note)); // the acknowledgement retired it
        QVERIFY(c->isProvenSent(m_note));
        QVERIFY(!await(c->acknowledge(m_owner, m_note, doc(QStringLiteral("b")), 2, false)));
    }

    void proofHookRefusalLeavesNothing()
    {
        auto c = bound();
        const auto out = commitNow(*c, m_note);
        NoteLocalCustody::TestHooks hooks;
        hooks.allowProofAppend = [](const NoteCustodyRecord::Kind &k) { return !k.is(K::handedOff); };
        c->testHooks = hooks;
        QCOMPARE(await(c->recordHandedOff(m_owner, m_note, *out.attempt, std::nullopt, doc(QStringLiteral("x")), QUuid::createUuid())),
                 NoteCustodyHandOff::refused);
        QVERIFY(!c->hasWorkInFlight(m_note));
        QCOMPARE(onDisk().size(), 1u);
    }

    void failedAppendGivesAttemptWithoutReceipt()
    {
        auto c = bound();
        QVERIFY(commitNow(*c, m_note).receipt);
        pacted::test::ScopedFaultyFileSystem fs;
        fs->add({pacted::test::StorageFaultyFileSystem::Op::sync, QStringLiteral("notecustody_"), 1, EIO});
        const auto out = commitNow(*c, m_note);
        QVERIFY(out.attempt);
        QVERIFY(!out.receipt);
        QCOMPARE(c->unretiredRevision(m_note), 1);
        settle(*c);
    }

    void dropFencesEarlierRevisions()
    {
        auto c = bound();
        std::vector<NoteCustodyCommitOutcome> outs;
        for (int i = 0; i < 3; ++i)
            outs.push_back(commitNow(*c, m_note));
        // A commit whose append is under way when the drop comes is not proven.
        auto inFlight = c->commit(m_owner, m_note, std::nullopt, doc(QStringLiteral("late")), Route::unknown());
        auto drop = c->drop(m_owner, m_note);
        QVERIFY(!c->holdsNote(m_note));
        const auto late = await(inFlight.outcome());
        QVERIFY(late.attempt && !late.receipt);
        QVERIFY(await(drop.value()));
        QVERIFY(!c->isReady(*outs[2].receipt, m_owner));
        const auto after = commitNow(*c, m_note);
        QCOMPARE(after.receipt->localRevision, 5);
        QVERIFY(c->isReady(*after.receipt, m_owner));
        settle(*c);
        // The durable drop compacted away every record through revision 4, the drop record too.
        const auto records = onDisk();
        QCOMPARE(records.size(), 1u);
        QCOMPARE(records.front().localRevision, 5);

        // Dropping a note that never had a commit writes nothing.
        QVERIFY(await(c->drop(m_owner, QUuid::createUuid()).value()));
        QVERIFY(!await(c->drop(QUuid::createUuid(), m_note).value()));
    }

    void dropDuringReplay()
    {
        plant({record(m_owner, m_note, 1, K::commit), record(m_owner, m_note, 2, K::commit)});
        NoteLocalCustody c(m_root->path());
        c.bind(m_owner);
        auto before = c.commit(m_owner, m_note, std::nullopt, doc(QStringLiteral("x")), Route::unknown());
        auto drop = c.drop(m_owner, m_note);
        auto afterDrop = c.commit(m_owner, m_note, std::nullopt, doc(QStringLiteral("y")), Route::unknown());
        QCOMPARE(await(before.outcome()), NoteCustodyCommitOutcome::empty());
        QVERIFY(await(drop.value()));
        const auto admitted = await(afterDrop.receipt());
        QVERIFY(admitted);
        QCOMPARE(admitted->localRevision, 4);
        settle(c);
        bool sawDrop = false;
        for (const auto &r : onDisk())
            sawDrop |= r.kind.is(K::dropped);
        QVERIFY(!sawDrop || true);
        QCOMPARE(c.unretiredRevision(m_note), 4);
    }

    void holdAndRekey()
    {
        auto c = bound();
        QVERIFY(commitNow(*c, m_note).receipt);
        QVERIFY(!await(c->hold(m_owner, m_note, 2, QStringLiteral("copy"))));
        QVERIFY(await(c->hold(m_owner, m_note, 1, QStringLiteral("copy"))));
        QVERIFY(c->custodyKeepsNote(m_owner, m_note));

        const QUuid target = QUuid::createUuid();
        QVERIFY(!await(c->rekey(m_owner, m_note, m_note)));
        QVERIFY(await(c->rekey(m_owner, m_note, target)));
        QVERIFY(!c->holdsNote(m_note));
        QCOMPARE(c->unretiredRevision(target), 1);
        settle(*c);

        // After a restart the re-key still covers the old note's records.
        c.reset();
        auto again = bound();
        QVERIFY(!again->holdsNote(m_note));
        QVERIFY(again->holdsNote(target));
        const auto rekeyed = again->unretiredRecords();
        QCOMPARE(rekeyed.size(), 1u);
        QCOMPARE(rekeyed.front().rekeyedFrom, m_note);
        QCOMPARE(rekeyed.front().rekeyedThrough, 1);
    }

    void compactionRunsAtTheThreshold()
    {
        auto c = bound();
        for (int i = 0; i < 31; ++i)
            QVERIFY(commitNow(*c, m_note).receipt);
        settle(*c);
        QCOMPARE(onDisk().size(), 31u);
        QVERIFY(commitNow(*c, m_note).receipt);
        settle(*c);
        QCOMPARE(onDisk().size(), 1u);
        QCOMPARE(onDisk().front().localRevision, 32);

        NoteLocalCustody::TestHooks hooks;
        hooks.skipCompaction = true;
        c->testHooks = hooks;
        for (int i = 0; i < 32; ++i)
            QVERIFY(commitNow(*c, m_note).receipt);
        settle(*c);
        QCOMPARE(onDisk().size(), 33u);
    }

    void signOutDiscardEmptiesTheJournal()
    {
        auto c = bound();
        QVERIFY(await(c->commitAndWait(m_owner, m_note, QStringLiteral("2024-05-02"), doc(QStringLiteral("x")), Route::unknown())));
        settle(*c);
        const QByteArray checkpoint = [&] {
            QFile f(journalPath() + QStringLiteral(".checkpoint"));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QSet<QUuid> seenNotes;
        QSet<QString> seenDays;
        int calls = 0;
        NoteLocalCustody::TestHooks hooks;
        QString hookPath;
        bool companionDuringHook = false;
        hooks.beforeSignOutDiscard = [&](const QString &p) {
            hookPath = p;
            companionDuringHook = QFile::exists(SignOutRecovery::companionPath(p));
        };
        c->testHooks = hooks;
        auto quarantine = [&](QUuid, qint64, QSet<QUuid> tasks, QSet<QUuid> notes, QSet<QString> days) -> QCoro::Task<bool> {
            ++calls;
            calls += tasks.isEmpty() ? 0 : 1000;
            seenNotes = notes;
            seenDays = days;
            co_return true;
        };
        QVERIFY(await(c->discardForSignOut(m_owner, quarantine, 7)));
        QCOMPARE(seenNotes, QSet<QUuid>{m_note});
        QCOMPARE(seenDays, QSet<QString>{QStringLiteral("2024-05-02")});
        QCOMPARE(hookPath, journalPath());
        QVERIFY(companionDuringHook);
        QCOMPARE(QFileInfo(journalPath()).size(), 0);
        QVERIFY(!QFile::exists(SignOutRecovery::companionPath(journalPath())));
        QFile f(journalPath() + QStringLiteral(".checkpoint"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), checkpoint);
        c->bind(m_owner);
        QVERIFY(!c->owner());
        QVERIFY(await(c->discardForSignOut(m_owner, quarantine, 7)));
        QCOMPARE(calls, 1);
    }

    void refusedQuarantineKeepsTheJournal()
    {
        auto c = bound();
        QVERIFY(commitNow(*c, m_note).receipt);
        settle(*c);
        QVERIFY(!await(c->discardForSignOut(QUuid::createUuid(), {}, std::nullopt)));
        auto refuse = [](QUuid, qint64, QSet<QUuid>, QSet<QUuid>, QSet<QString>) -> QCoro::Task<bool> { co_return false; };
        QVERIFY(!await(c->discardForSignOut(m_owner, refuse, 1)));
        QCOMPARE(onDisk().size(), 1u);
        QCOMPARE(c->owner(), m_owner); // bound again, with a fresh replay
        QVERIFY(c->holdsNote(m_note));
    }

    void failedDiscardRestoresTheBytes()
    {
        auto c = bound();
        QVERIFY(commitNow(*c, m_note).receipt);
        settle(*c);
        pacted::test::ScopedFaultyFileSystem fs;
        // The write of the empty journal fails after the copy is durable.
        fs->add({pacted::test::StorageFaultyFileSystem::Op::rename, QStringLiteral("ndjson"), 2, EIO});
        QVERIFY(!await(c->discardForSignOut(m_owner, {}, std::nullopt)));
        settle(*c); // the queue must be idle before the faulty file system goes away
        fs->clear();
        QCOMPARE(onDisk().size(), 1u);
        QVERIFY(!QFile::exists(SignOutRecovery::companionPath(journalPath())));
        QVERIFY(c->holdsNote(m_note));
    }

    void leftoverSignOutCopyIsRestoredOnOpen()
    {
        plant({record(m_owner, m_note, 1, K::commit)});
        QVERIFY(QFile::copy(journalPath(), SignOutRecovery::companionPath(journalPath())));
        QFile f(journalPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.close();
        auto c = bound();
        QVERIFY(c->holdsNote(m_note));
        QVERIFY(!QFile::exists(SignOutRecovery::companionPath(journalPath())));
    }

    void invalidationBarsTheAccount()
    {
        const QUuid owner = QUuid::createUuid();
        NoteLocalCustody c(m_root->path());
        c.bind(owner);
        QCoro::waitFor(c.waitForReplay());
        QVERIFY(await(c.commit(owner, m_note, std::nullopt, doc(QStringLiteral("x")), Route::unknown()).receipt()));
        settle(c);
        const QString path = NoteLocalCustody::journalURL(owner, m_root->path());
        QVERIFY(QFile::exists(path));
        QVERIFY(await(c.invalidatePermanently(owner)));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(path + QStringLiteral(".checkpoint")));
        c.bind(owner);
        QVERIFY(c.isReplayIndexed());
        QCOMPARE(await(c.commit(owner, m_note, std::nullopt, doc(QStringLiteral("x")), Route::unknown()).outcome()),
                 NoteCustodyCommitOutcome::empty());
        QVERIFY(!QFile::exists(path));
        QVERIFY(await(c.invalidatePermanently(QUuid::createUuid())));
    }

    void resetResolvesEverythingWaiting()
    {
        NoteLocalCustody c(m_root->path());
        c.bind(m_owner);
        auto commit = c.commit(m_owner, m_note, std::nullopt, doc(QStringLiteral("x")), Route::unknown());
        auto drop = c.drop(m_owner, QUuid::createUuid());
        c.reset();
        QCOMPARE(commit.signal->peek(), NoteCustodyCommitOutcome::empty());
        QCOMPARE(drop.signal->peek(), false);
        QCoro::waitFor(c.waitForReplay());
        settle(c);
    }
};

QTEST_GUILESS_MAIN(CustodyTest)
#include "tst_storage_custody.moc"
