#include "PactedKit/Storage/NoteLocalCustody.h"

#include "PactedKit/Storage/DataProtection.h"
#include "PactedKit/Storage/SignOutRecovery.h"
#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Log.h"
#include "PactedKit/Support/Paths.h"
#include "PactedKit/Support/Testing.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace pacted {

namespace {

const Logger &custodyLog()
{
    static const Logger log("app.pacted.storage", "notecustody");
    return log;
}

QString upperText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The per-process folder that test processes use instead of the app's support folder.
QString testRoot()
{
    static const QString root = [] {
        const QString path = QDir::temp().filePath(QStringLiteral("Pacted-XCTest-%1-%2")
                                                       .arg(QCoreApplication::applicationPid())
                                                       .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        PactedDataProtection::ensureDirectoryExists(path);
        return path;
    }();
    return root;
}

} // namespace

// ------------------------------------------------------------------ compaction rule

int NoteCustodyCompaction::kindRank(const NoteCustodyRecord::Kind &kind)
{
    if (!kind.known)
        return 0;
    switch (*kind.known) {
    case NoteCustodyRecord::KnownKind::commit:
        return 1;
    case NoteCustodyRecord::KnownKind::handOffIntent:
        return 2;
    case NoteCustodyRecord::KnownKind::handedOff:
    case NoteCustodyRecord::KnownKind::held:
        return 3;
    case NoteCustodyRecord::KnownKind::acknowledged:
        return 4;
    case NoteCustodyRecord::KnownKind::dropped:
        return 0;
    }
    return 0;
}

std::vector<NoteCustodyRecord> NoteCustodyCompaction::survivors(const std::vector<NoteCustodyRecord> &records) const
{
    const auto covered = [&](const NoteCustodyRecord &r) {
        const auto it = dropThrough.constFind(r.noteID);
        return it != dropThrough.constEnd() && *it >= r.localRevision;
    };
    QHash<QUuid, size_t> newest;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto &r = records[i];
        if (r.ownerID != owner || !r.isRecognized() || covered(r))
            continue;
        const auto it = newest.find(r.noteID);
        if (it == newest.end()) {
            newest.insert(r.noteID, i);
            continue;
        }
        const auto &current = records[*it];
        if (r.localRevision > current.localRevision
            || (r.localRevision == current.localRevision && kindRank(r.kind) >= kindRank(current.kind)))
            *it = i;
    }
    std::vector<NoteCustodyRecord> out;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto &r = records[i];
        if (r.ownerID != owner)
            continue;
        if (!r.isRecognized()) {
            out.push_back(r);
            continue;
        }
        if (covered(r))
            continue;
        if (newest.value(r.noteID, records.size()) == i) {
            out.push_back(r);
            continue;
        }
        if (r.kind.is(NoteCustodyRecord::KnownKind::handedOff) && r.writeID
            && !absentMarkerWriteIDs.contains(*r.writeID))
            out.push_back(r);
    }
    return out;
}

// ------------------------------------------------------------------ construction

NoteLocalCustody::NoteLocalCustody(std::optional<QString> supportRootURL, QObject *parent)
    : QObject(parent)
    , m_io(std::make_unique<SerialExecutor>(QStringLiteral("app.pacted.notecustody")))
    , m_supportRootURL(std::move(supportRootURL))
    , m_generation(QUuid::createUuid())
{
}

NoteLocalCustody::~NoteLocalCustody()
{
    // Work already queued still runs (and finds the custody gone); waiters never hang.
    for (auto &admission : m_deferredAdmissions)
        admission.signal->resolve(NoteCustodyCommitOutcome::empty());
    for (auto &waiting : m_dropsAwaitingReplay) {
        for (auto &s : waiting)
            s->resolve(false);
    }
    if (m_replayTask)
        m_replayTask->resolve(false);
    m_io.reset();
}

QSet<QUuid> &NoteLocalCustody::invalidatedOwners()
{
    static QSet<QUuid> owners;
    return owners;
}

QString NoteLocalCustody::journalURL(const QUuid &owner, const std::optional<QString> &supportRootURL)
{
    QString folder;
    if (supportRootURL)
        folder = *supportRootURL + QStringLiteral("/Pacted");
    else if (isTesting())
        folder = testRoot() + QStringLiteral("/Pacted");
    else
        folder = Paths::applicationSupport();
    PactedDataProtection::ensureDirectoryExists(folder);
    return folder + QStringLiteral("/notecustody_") + upperText(owner) + QStringLiteral(".ndjson");
}

void NoteLocalCustody::notify()
{
    ++m_changeCount;
    if (onChange)
        onChange();
    emit changed();
}

// ------------------------------------------------------------------ binding

void NoteLocalCustody::bind(const QUuid &owner)
{
    if (m_discardedUntilDetach == owner)
        return;
    if (m_owner == owner) {
        retryUnreadableReplay();
        return;
    }
    reset();
    m_owner = owner;
    m_lastReplayWasCorrupt = false;
    if (invalidatedOwners().contains(owner)) {
        m_replayStatus = NoteCustodyReplayState::indexed;
        notify();
        return;
    }
    beginReplay(owner, m_generation);
}

void NoteLocalCustody::reset()
{
    m_discardedUntilDetach.reset();
    m_signOutDiscardFinished = false;
    m_generation = QUuid::createUuid();
    if (m_replayTask) {
        m_replayTask->resolve(false);
        m_replayTask.reset();
    }
    m_journal.reset();
    m_owner.reset();
    m_unretired.clear();
    m_handOffs.clear();
    m_droppedThrough.clear();
    m_dropsApplied = true;
    m_provenSent.clear();
    m_intentsNotAdmitted.clear();
    const auto drops = std::exchange(m_dropsAwaitingReplay, {});
    for (const auto &waiting : drops) {
        for (const auto &s : waiting)
            s->resolve(false);
    }
    m_durableDropNotes.clear();
    m_appendsSinceCompaction = 0;
    m_opaque.clear();
    m_nextRevision.clear();
    m_admissionSeq.clear();
    m_newestMinted.clear();
    m_dropFences.clear();
    const auto deferred = std::exchange(m_deferredAdmissions, {});
    for (const auto &admission : deferred)
        admission.signal->resolve(NoteCustodyCommitOutcome::empty());
    m_inFlight.clear();
    m_commitsInFlight.clear();
    m_lastReplayWasCorrupt = false;
    m_replayStatus = NoteCustodyReplayState::pending;
    notify();
}

bool NoteLocalCustody::retryUnreadableReplay()
{
    if (m_replayStatus != NoteCustodyReplayState::unreadable || !m_owner || invalidatedOwners().contains(*m_owner))
        return false;
    m_lastReplayWasCorrupt = false;
    beginReplay(*m_owner, m_generation);
    return true;
}

void NoteLocalCustody::beginReplay(const QUuid &owner, const QUuid &generation)
{
    m_replayStatus = NoteCustodyReplayState::pending;
    notify();
    auto done = BoolSignal::make();
    if (m_replayTask)
        m_replayTask->resolve(false);
    m_replayTask = done;

    const auto root = m_supportRootURL;
    const auto hook = testHooks ? testHooks->beforeReplayDecode : std::function<void()>();
    QPointer<NoteLocalCustody> weak(this);
    m_io->post([owner, root, hook, generation, weak, done] {
        const QString path = journalURL(owner, root);
        auto journal = NoteCustodyJournal::openJournal(path, QStringLiteral("app.pacted.notecustody.") + upperText(owner),
                                                       DurableNDJSONTailPolicy::repairFinalFragment);
        ReplayOutcome outcome{journal, NoteCustodyJournal::ReplayState::unreadable()};
        if (SignOutRecovery::restoreSignOutRecovery(path)) {
            if (hook)
                hook();
            outcome.state = journal->replayJournal();
        } else {
            custodyLog().warning(QStringLiteral("could not restore the sign-out copy of a custody journal"));
        }
        onMainThread([weak, owner, generation, done, outcome] {
            if (weak && weak->m_generation == generation && weak->m_owner == owner)
                weak->applyReplayOutcome(outcome, owner);
            done->resolve(true);
        });
    });
}

QCoro::Task<void> NoteLocalCustody::waitForReplay()
{
    if (auto task = m_replayTask)
        co_await *task;
}

// ------------------------------------------------------------------ replay

void NoteLocalCustody::applyReplayOutcome(const ReplayOutcome &outcome, const QUuid &owner)
{
    m_journal = outcome.journal;
    using K = NoteCustodyJournal::ReplayState::Kind;
    if (outcome.state.kind != K::readable) {
        if (outcome.state.kind == K::corrupt) {
            m_lastReplayWasCorrupt = true;
            m_replayStatus = NoteCustodyReplayState::corrupt;
            custodyLog().error(QStringLiteral("custody journal is corrupt; its edits stay on disk"));
        } else {
            m_replayStatus = NoteCustodyReplayState::unreadable;
        }
        notify();
        const auto deferred = std::exchange(m_deferredAdmissions, {});
        notify();
        for (const auto &admission : deferred)
            admission.signal->resolve(NoteCustodyCommitOutcome::empty());
        const auto drops = std::exchange(m_dropsAwaitingReplay, {});
        for (const auto &waiting : drops) {
            for (const auto &s : waiting)
                s->resolve(false);
        }
        return;
    }

    const auto &records = outcome.state.records;
    // First pass: revisions seen, drops and re-keys.
    for (const auto &r : records) {
        if (r.ownerID != m_owner)
            continue;
        m_nextRevision[r.noteID] = std::max(m_nextRevision.value(r.noteID, 1), r.localRevision + 1);
        if (r.kind.is(KnownKind::dropped))
            m_droppedThrough[r.noteID] = std::max(m_droppedThrough.value(r.noteID, 0), r.localRevision);
        if (r.rekeyedFrom && r.rekeyedThrough && r.isRecognized())
            m_droppedThrough[*r.rekeyedFrom] = std::max(m_droppedThrough.value(*r.rekeyedFrom, 0), *r.rekeyedThrough);
    }
    // Second pass: index what is recognized, keep the rest opaque.
    for (const auto &r : records) {
        if (r.ownerID != m_owner || r.kind.is(KnownKind::dropped))
            continue;
        if (r.isRecognized()) {
            if (!isFenced(r.noteID, r.localRevision))
                indexRecord(r);
        } else {
            m_opaque[r.noteID].insert(r.entryID);
            notify();
        }
    }
    m_replayStatus = NoteCustodyReplayState::indexed;
    notify();

    const auto drops = std::exchange(m_dropsAwaitingReplay, {});
    for (auto it = drops.cbegin(); it != drops.cend(); ++it) {
        for (const auto &s : it.value())
            writeDropRecord(owner, it.key(), s);
    }
    auto deferred = std::exchange(m_deferredAdmissions, {});
    notify();
    for (auto &admission : deferred)
        admit(std::move(admission));
    reconcile();
}

void NoteLocalCustody::reconcile()
{
    if (m_replayStatus != NoteCustodyReplayState::indexed || !m_owner || !m_journal
        || invalidatedOwners().contains(*m_owner))
        return;
    bool changed = !m_dropFences.isEmpty() && !m_dropsApplied;
    const auto live = liveWriteIDs(*m_owner);
    QSet<QUuid> busy;
    for (const auto &f : std::as_const(m_inFlight))
        busy.insert(f.noteID);

    const auto snapshot = m_unretired;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        const QUuid &note = it.key();
        const NoteCustodyRecord &record = it.value();
        if (busy.contains(note))
            continue;
        const QSet<QUuid> written = m_handOffs.value(note);
        enum { pass, retire, prune } action = pass;
        if (record.kind.is(KnownKind::acknowledged)) {
            action = retire;
        } else if (record.kind.is(KnownKind::handedOff)) {
            if (!live || !record.writeID)
                action = pass;
            else if (live->live.contains(*record.writeID))
                action = prune;
            else
                action = written.intersects(live->rejected) ? prune : retire;
        } else {
            action = live ? prune : pass;
        }
        if (action == retire) {
            m_unretired.remove(note);
            notify();
            m_handOffs.remove(note);
            notify();
            m_droppedThrough[note] = std::max(m_droppedThrough.value(note, 0), record.localRevision);
            m_provenSent.insert(note);
            notify();
            changed = true;
        } else if (action == prune) {
            QSet<QUuid> kept;
            for (const QUuid &w : written) {
                if (live->live.contains(w) || record.writeID == w)
                    kept.insert(w);
            }
            if (kept.size() != written.size()) {
                if (kept.isEmpty())
                    m_handOffs.remove(note);
                else
                    m_handOffs[note] = kept;
                notify();
                changed = true;
            }
        }
    }
    if (changed || m_appendsSinceCompaction >= compactionThreshold())
        compact();
}

// ------------------------------------------------------------------ commit

NoteCustodyRecord NoteLocalCustody::makeRecord(const QUuid &owner, const QUuid &noteID, qint64 revision,
                                               const std::optional<QString> &dailyKey, const PactedDocContent &content,
                                               const Route &route, KnownKind kind) const
{
    NoteCustodyRecord r;
    r.entryID = QUuid::createUuid();
    r.ownerID = owner;
    r.noteID = noteID;
    r.localRevision = revision;
    r.dailyKey = dailyKey;
    r.content = content;
    r.routeAtCommit = route;
    r.committedAt = NoteCustodyRecord::now();
    r.kind = kind;
    return r;
}

bool NoteLocalCustody::isFenced(const QUuid &noteID, qint64 revision) const
{
    const auto fence = m_dropFences.constFind(noteID);
    if (fence == m_dropFences.constEnd())
        return false;
    return *fence + m_nextRevision.value(noteID, 1) - 1 >= revision;
}

int NoteLocalCustody::compactionThreshold() const
{
    qsizetype live = m_unretired.size();
    for (const auto &set : m_handOffs)
        live += set.size();
    for (const auto &set : m_opaque)
        live += set.size();
    return int(std::max<qsizetype>(32, live));
}

PendingNoteCustodyCommit NoteLocalCustody::commit(const QUuid &owner, const QUuid &noteID,
                                                  const std::optional<QString> &dailyKey,
                                                  const PactedDocContent &content, const Route &routeAtCommit)
{
    if (m_owner != owner || invalidatedOwners().contains(owner))
        return {CommitSignal::resolved(NoteCustodyCommitOutcome::empty())};
    const qint64 ticket = m_admissionSeq.value(noteID, 0);
    m_admissionSeq[noteID] = ticket + 1;
    auto signal = CommitSignal::make();
    switch (m_replayStatus) {
    case NoteCustodyReplayState::corrupt:
    case NoteCustodyReplayState::unreadable:
        signal->resolve(NoteCustodyCommitOutcome::empty());
        break;
    case NoteCustodyReplayState::indexed:
        admit({owner, noteID, dailyKey, content, routeAtCommit, ticket, m_generation, signal});
        break;
    case NoteCustodyReplayState::pending:
        m_deferredAdmissions.push_back({owner, noteID, dailyKey, content, routeAtCommit, ticket, m_generation, signal});
        notify();
        break;
    }
    return {signal};
}

QCoro::Task<std::optional<NoteCustodyReceipt>> NoteLocalCustody::commitAndWait(QUuid owner, QUuid noteID,
                                                                               std::optional<QString> dailyKey,
                                                                               PactedDocContent content,
                                                                               Route routeAtCommit)
{
    const auto pending = commit(owner, noteID, dailyKey, content, routeAtCommit);
    {
        auto awaited = co_await pending.receipt();
        co_return awaited;
    }
}

void NoteLocalCustody::admit(DeferredAdmission a)
{
    const auto fence = m_dropFences.constFind(a.noteID);
    if (a.generation != m_generation || m_owner != a.owner || !m_journal
        || m_replayStatus != NoteCustodyReplayState::indexed || invalidatedOwners().contains(a.owner)
        || (fence != m_dropFences.constEnd() && a.ticket < *fence)) {
        a.signal->resolve(NoteCustodyCommitOutcome::empty());
        return;
    }
    const qint64 revision = a.ticket + m_nextRevision.value(a.noteID, 1);
    m_newestMinted[a.noteID] = std::max(m_newestMinted.value(a.noteID, 0), revision);
    const NoteCustodyRecord record =
        makeRecord(a.owner, a.noteID, revision, a.dailyKey, a.content, a.routeAtCommit, KnownKind::commit);
    const NoteCustodyAttempt attempt{record.entryID, a.noteID, revision};
    m_inFlight.insert(record.entryID, {a.noteID, revision, a.dailyKey});
    notify();
    m_commitsInFlight.insert(record.entryID, a.noteID);

    auto journal = m_journal;
    const auto hook = testHooks ? testHooks->beforeCommitAppend : std::function<void()>();
    QPointer<NoteLocalCustody> weak(this);
    const QUuid owner = a.owner;
    const QUuid generation = a.generation;
    auto signal = a.signal;
    m_io->post([journal, hook, record, attempt, signal, owner, generation, weak] {
        if (hook)
            hook();
        const bool ok = journal->appendJournalRecord(record);
        onMainThread([weak, record, attempt, signal, owner, generation, ok] {
            if (!weak) {
                signal->resolve({std::nullopt, attempt});
                return;
            }
            weak->completeCommit(record, attempt, signal, owner, generation, ok);
        });
    });
}

void NoteLocalCustody::completeCommit(const NoteCustodyRecord &record, const NoteCustodyAttempt &attempt,
                                      const std::shared_ptr<CommitSignal> &signal, const QUuid &owner,
                                      const QUuid &generation, bool ok)
{
    m_inFlight.remove(record.entryID);
    notify();
    m_commitsInFlight.remove(record.entryID);
    if (m_generation == generation && m_owner == owner && ok && !isFenced(record.noteID, record.localRevision)) {
        indexRecord(record);
        signal->resolve({NoteCustodyReceipt{record.entryID, record.noteID, record.localRevision, generation}, attempt});
        countIndexedAppend();
    } else {
        signal->resolve({std::nullopt, attempt});
    }
}

void NoteLocalCustody::countIndexedAppend()
{
    ++m_appendsSinceCompaction;
    if (m_appendsSinceCompaction >= compactionThreshold())
        compact();
}

void NoteLocalCustody::indexRecord(const NoteCustodyRecord &record)
{
    if (record.kind.is(KnownKind::dropped))
        return;
    const auto through = m_droppedThrough.constFind(record.noteID);
    if (through != m_droppedThrough.constEnd() && *through >= record.localRevision)
        return;
    m_provenSent.remove(record.noteID);
    notify();
    if (record.kind.is(KnownKind::handedOff) && record.writeID) {
        m_handOffs[record.noteID].insert(*record.writeID);
        notify();
    }
    const auto existing = m_unretired.constFind(record.noteID);
    if (existing != m_unretired.constEnd()) {
        if (existing->localRevision > record.localRevision)
            return;
        if (existing->localRevision == record.localRevision
            && NoteCustodyCompaction::kindRank(record.kind) < NoteCustodyCompaction::kindRank(existing->kind))
            return;
    }
    m_unretired.insert(record.noteID, record);
    notify();
}

// ------------------------------------------------------------------ proofs

std::shared_ptr<NoteCustodyJournal> NoteLocalCustody::currentJournal(const QUuid &owner, const QUuid &noteID,
                                                                     qint64 revision) const
{
    if (m_owner != owner || invalidatedOwners().contains(owner) || !m_journal
        || m_replayStatus != NoteCustodyReplayState::indexed || isFenced(noteID, revision))
        return nullptr;
    return m_journal;
}

QCoro::Task<bool> NoteLocalCustody::appendProof(NoteCustodyRecord record, std::shared_ptr<NoteCustodyJournal> journal,
                                                QUuid owner, QUuid generation)
{
    m_inFlight.insert(record.entryID, {record.noteID, record.localRevision, record.dailyKey});
    notify();
    auto signal = BoolSignal::make();
    const bool allowed = testHooks && testHooks->allowProofAppend ? testHooks->allowProofAppend(record.kind) : true;
    const auto hook = testHooks ? testHooks->beforeProofAppend : std::function<void(const Kind &)>();
    m_io->post([journal, record, allowed, hook, signal] {
        if (hook)
            hook(record.kind);
        const bool ok = allowed && journal->appendJournalRecord(record);
        onMainThread([signal, ok] { signal->resolve(ok); });
    });
    QPointer<NoteLocalCustody> weak(this);
    const bool ok = co_await *signal;
    if (!weak)
        co_return false;
    m_inFlight.remove(record.entryID);
    notify();
    if (m_generation == generation && m_owner == owner && ok && !isFenced(record.noteID, record.localRevision)) {
        indexRecord(record);
        countIndexedAppend();
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> NoteLocalCustody::recordHandOffIntent(QUuid owner, QUuid noteID, qint64 revision,
                                                        std::optional<QString> dailyKey, PactedDocContent content,
                                                        QUuid writeID)
{
    const auto journal = currentJournal(owner, noteID, revision);
    if (!journal)
        co_return false;
    const auto unretired = m_unretired.constFind(noteID);
    if (revision < m_newestMinted.value(noteID, 0)
        || (unretired != m_unretired.constEnd() && revision < unretired->localRevision))
        co_return false;
    NoteCustodyRecord record =
        makeRecord(owner, noteID, revision, dailyKey, content, Route::privateRow(), KnownKind::handOffIntent);
    record.writeID = writeID;
    {
        auto awaited = co_await appendProof(std::move(record), journal, owner, m_generation);
        co_return awaited;
    }
}

QCoro::Task<NoteCustodyHandOff> NoteLocalCustody::recordHandedOff(QUuid owner, QUuid noteID,
                                                                  NoteCustodyAttempt attempt,
                                                                  std::optional<QString> dailyKey,
                                                                  PactedDocContent content, QUuid writeID)
{
    if (attempt.noteID != noteID)
        co_return NoteCustodyHandOff::refused;
    const auto journal = currentJournal(owner, noteID, attempt.localRevision);
    if (!journal)
        co_return NoteCustodyHandOff::refused;
    const auto unretired = m_unretired.constFind(noteID);
    if (attempt.localRevision < m_newestMinted.value(noteID, 0)
        || (unretired != m_unretired.constEnd() && attempt.localRevision < unretired->localRevision))
        co_return NoteCustodyHandOff::stale;
    NoteCustodyRecord record =
        makeRecord(owner, noteID, attempt.localRevision, dailyKey, content, Route::privateRow(), KnownKind::handedOff);
    record.writeID = writeID;
    const bool ok = co_await appendProof(std::move(record), journal, owner, m_generation);
    co_return ok ? NoteCustodyHandOff::recorded : NoteCustodyHandOff::refused;
}

std::optional<NoteLocalCustody::Proof> NoteLocalCustody::proofOfUnretired(const QUuid &owner, const QUuid &noteID,
                                                                          qint64 revision, KnownKind kind) const
{
    const auto unretired = m_unretired.constFind(noteID);
    if (unretired == m_unretired.constEnd() || unretired->localRevision != revision)
        return std::nullopt;
    if (revision < m_newestMinted.value(noteID, 0))
        return std::nullopt;
    auto journal = currentJournal(owner, noteID, revision);
    if (!journal)
        return std::nullopt;
    NoteCustodyRecord record = makeRecord(owner, noteID, revision, unretired->dailyKey, unretired->content,
                                          unretired->routeAtCommit, kind);
    return Proof{std::move(record), std::move(journal)};
}

QCoro::Task<bool> NoteLocalCustody::markHandedOff(QUuid owner, QUuid noteID, qint64 revision, QUuid writeID)
{
    auto proof = proofOfUnretired(owner, noteID, revision, KnownKind::handedOff);
    if (!proof)
        co_return false;
    proof->record.writeID = writeID;
    const bool ok = co_await appendProof(std::move(proof->record), proof->journal, owner, m_generation);
    co_return ok;
}

QCoro::Task<bool> NoteLocalCustody::acknowledge(QUuid owner, QUuid noteID, PactedDocContent content, qint64 revision,
                                                bool anyRevision)
{
    const auto unretired = m_unretired.constFind(noteID);
    if (unretired == m_unretired.constEnd() || unretired->content != content)
        co_return false;
    if (!anyRevision && unretired->localRevision != revision)
        co_return false;
    if (unretired->kind.is(KnownKind::acknowledged))
        co_return false;
    auto proof = proofOfUnretired(owner, noteID, unretired->localRevision, KnownKind::acknowledged);
    if (!proof)
        co_return false;
    proof->record.writeID = unretired->writeID;
    QPointer<NoteLocalCustody> weak(this);
    const bool ok = co_await appendProof(std::move(proof->record), proof->journal, owner, m_generation);
    if (ok && weak)
        reconcile();
    co_return ok;
}

// ------------------------------------------------------------------ hold, drop, re-key

QCoro::Task<bool> NoteLocalCustody::hold(QUuid owner, QUuid noteID, qint64 revision, QString reason)
{
    const auto unretired = m_unretired.constFind(noteID);
    if (unretired == m_unretired.constEnd() || !unretired->kind.is(KnownKind::commit))
        co_return false;
    auto proof = proofOfUnretired(owner, noteID, revision, KnownKind::held);
    if (!proof)
        co_return false;
    proof->record.reason = reason;
    const bool ok = co_await appendProof(std::move(proof->record), proof->journal, owner, m_generation);
    co_return ok;
}

PendingNoteCustodyDrop NoteLocalCustody::drop(const QUuid &owner, const QUuid &noteID)
{
    if (m_owner != owner || invalidatedOwners().contains(owner))
        return {BoolSignal::resolved(false)};
    m_dropFences[noteID] = m_admissionSeq.value(noteID, 0);
    m_unretired.remove(noteID);
    notify();
    m_handOffs.remove(noteID);
    notify();
    m_provenSent.remove(noteID);
    notify();
    m_dropsApplied = false;
    auto signal = BoolSignal::make();
    switch (m_replayStatus) {
    case NoteCustodyReplayState::corrupt:
    case NoteCustodyReplayState::unreadable:
        signal->resolve(false);
        break;
    case NoteCustodyReplayState::indexed:
        writeDropRecord(owner, noteID, signal);
        break;
    case NoteCustodyReplayState::pending:
        m_dropsAwaitingReplay[noteID].push_back(signal);
        break;
    }
    return {signal};
}

void NoteLocalCustody::writeDropRecord(const QUuid &owner, const QUuid &noteID, const std::shared_ptr<BoolSignal> &signal)
{
    const qint64 through = m_dropFences.value(noteID, 0) + m_nextRevision.value(noteID, 1) - 1;
    if (through <= 0) {
        signal->resolve(true);
        return;
    }
    if (!m_journal) {
        signal->resolve(false);
        return;
    }
    const NoteCustodyRecord record = makeRecord(owner, noteID, through, std::nullopt, NoteCustodyRecord::emptyDocument(),
                                                Route::unknown(), KnownKind::dropped);
    const bool allowed = testHooks && testHooks->allowProofAppend ? testHooks->allowProofAppend(record.kind) : true;
    const auto hook = testHooks ? testHooks->beforeProofAppend : std::function<void(const Kind &)>();
    auto journal = m_journal;
    QPointer<NoteLocalCustody> weak(this);
    const QUuid generation = m_generation;
    m_io->post([journal, record, allowed, hook, signal, weak, generation, noteID] {
        if (hook)
            hook(record.kind);
        const bool ok = allowed && journal->appendJournalRecord(record);
        onMainThread([weak, ok, generation, noteID, signal] {
            if (weak && ok && weak->m_generation == generation) {
                weak->m_durableDropNotes.insert(noteID);
                weak->m_dropsApplied = false;
                weak->compact();
            }
            signal->resolve(ok);
        });
    });
}

QCoro::Task<bool> NoteLocalCustody::rekey(QUuid owner, QUuid fromNoteID, QUuid toNoteID)
{
    if (fromNoteID == toNoteID)
        co_return false;
    const auto from = m_unretired.constFind(fromNoteID);
    if (from == m_unretired.constEnd() || !from->isRecognized())
        co_return false;
    const qint64 r = from->localRevision;
    if (r < m_newestMinted.value(fromNoteID, 0))
        co_return false;
    const qint64 seq = m_admissionSeq.value(toNoteID, 0);
    const auto fence = m_dropFences.constFind(toNoteID);
    if (fence != m_dropFences.constEnd() && seq < *fence)
        co_return false;
    const auto journal = currentJournal(owner, fromNoteID, r);
    if (!journal)
        co_return false;
    m_admissionSeq[toNoteID] = seq + 1;
    const qint64 revision = seq + m_nextRevision.value(toNoteID, 1);
    m_newestMinted[toNoteID] = std::max(m_newestMinted.value(toNoteID, 0), revision);
    NoteCustodyRecord record =
        makeRecord(owner, toNoteID, revision, from->dailyKey, from->content, Route::unknown(), KnownKind::commit);
    record.rekeyedFrom = fromNoteID;
    record.rekeyedThrough = r;
    QPointer<NoteLocalCustody> weak(this);
    const bool ok = co_await appendProof(std::move(record), journal, owner, m_generation);
    if (ok && weak) {
        m_unretired.remove(fromNoteID);
        notify();
        m_handOffs.remove(fromNoteID);
        notify();
        m_droppedThrough[fromNoteID] = std::max(m_droppedThrough.value(fromNoteID, 0), r);
    }
    co_return ok;
}

// ------------------------------------------------------------------ compaction

std::optional<NoteLocalCustody::LiveWriteIDs> NoteLocalCustody::liveWriteIDs(const QUuid &owner) const
{
    if (!retentionQueue)
        return std::nullopt;
    const auto ids = retentionQueue(owner);
    if (!ids)
        return std::nullopt;
    return LiveWriteIDs{ids->pending | ids->rejected, ids->rejected};
}

void NoteLocalCustody::compact()
{
    if (m_replayStatus != NoteCustodyReplayState::indexed || !m_journal || !m_owner)
        return;
    if (invalidatedOwners().contains(*m_owner))
        return;
    NoteCustodyCompaction c;
    c.owner = *m_owner;
    c.dropThrough = m_droppedThrough;
    for (auto it = m_dropFences.cbegin(); it != m_dropFences.cend(); ++it) {
        if (!m_durableDropNotes.contains(it.key()))
            continue;
        const qint64 fenceRevision = it.value() + m_nextRevision.value(it.key(), 1) - 1;
        c.dropThrough[it.key()] = std::max(fenceRevision, m_droppedThrough.value(it.key(), 0));
    }
    if (const auto live = liveWriteIDs(*m_owner)) {
        for (const auto &set : std::as_const(m_handOffs))
            c.absentMarkerWriteIDs |= set;
        c.absentMarkerWriteIDs -= live->live;
        for (const auto &r : std::as_const(m_unretired)) {
            if (r.writeID)
                c.absentMarkerWriteIDs.remove(*r.writeID);
        }
    }
    m_appendsSinceCompaction = 0;
    m_dropsApplied = true;
    if (testHooks && testHooks->skipCompaction)
        return;
    auto journal = m_journal;
    m_io->post([journal, c] {
        (void)journal->transformJournal([&c](std::vector<NoteCustodyRecord> records) { return c.survivors(records); });
    });
}

// ------------------------------------------------------------------ queries

QSet<QUuid> NoteLocalCustody::heldNoteIDs() const
{
    QSet<QUuid> ids;
    for (auto it = m_unretired.cbegin(); it != m_unretired.cend(); ++it)
        ids.insert(it.key());
    for (auto it = m_opaque.cbegin(); it != m_opaque.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

bool NoteLocalCustody::holdsNote(const QUuid &noteID) const
{
    return m_unretired.contains(noteID) || m_opaque.contains(noteID);
}

std::vector<NoteCustodyRecord> NoteLocalCustody::unretiredRecords() const
{
    return std::vector<NoteCustodyRecord>(m_unretired.cbegin(), m_unretired.cend());
}

bool NoteLocalCustody::isReady(const NoteCustodyReceipt &receipt, const QUuid &owner) const
{
    return m_owner == owner && m_replayStatus == NoteCustodyReplayState::indexed
        && receipt.custodyGeneration == m_generation && !invalidatedOwners().contains(owner)
        && !isFenced(receipt.noteID, receipt.localRevision);
}

bool NoteLocalCustody::isProvenSent(const QUuid &noteID) const
{
    return !m_unretired.contains(noteID) && m_provenSent.contains(noteID);
}

QSet<QUuid> NoteLocalCustody::busyNotes() const
{
    QSet<QUuid> busy;
    for (const QUuid &note : m_commitsInFlight)
        busy.insert(note);
    for (const auto &a : m_deferredAdmissions)
        busy.insert(a.noteID);
    return busy;
}

bool NoteLocalCustody::custodyKeeps(const QUuid &noteID, const QSet<QUuid> &busy,
                                    const std::optional<LiveWriteIDs> &live) const
{
    if (busy.contains(noteID) || m_opaque.contains(noteID))
        return true;
    const auto record = m_unretired.constFind(noteID);
    if (record == m_unretired.constEnd())
        return false;
    if (live && m_handOffs.value(noteID).intersects(live->live))
        return false;
    if (record->kind.is(KnownKind::handOffIntent))
        return live && record->writeID ? !live->live.contains(*record->writeID) : true;
    if (record->kind.is(KnownKind::handedOff))
        return !live;
    if (record->kind.is(KnownKind::acknowledged))
        return false;
    return true; // commit, held, unrecognized
}

bool NoteLocalCustody::custodyKeepsNote(const QUuid &owner, const QUuid &noteID) const
{
    if (m_owner != owner || m_replayStatus != NoteCustodyReplayState::indexed)
        return true;
    return custodyKeeps(noteID, busyNotes(), liveWriteIDs(owner));
}

int NoteLocalCustody::neededNoteCount(const QUuid &owner) const
{
    if (m_owner != owner)
        return 0;
    const auto live = liveWriteIDs(owner);
    const QSet<QUuid> busy = busyNotes();
    QSet<QUuid> candidates = heldNoteIDs() | busy;
    int count = 0;
    for (const QUuid &note : candidates)
        count += custodyKeeps(note, busy, live) ? 1 : 0;
    return count;
}

void NoteLocalCustody::waitForIO()
{
    m_io->waitForIdle();
}

int NoteLocalCustody::heldNoteCount(const QUuid &owner) const
{
    return m_owner == owner ? int(heldNoteIDs().size()) : 0;
}

bool NoteLocalCustody::hasWorkInFlight(const QUuid &noteID) const
{
    for (const auto &f : m_inFlight) {
        if (f.noteID == noteID)
            return true;
    }
    return std::any_of(m_deferredAdmissions.begin(), m_deferredAdmissions.end(),
                       [&](const DeferredAdmission &a) { return a.noteID == noteID; });
}

bool NoteLocalCustody::holdsOnlyOpaqueRecords(const QUuid &noteID) const
{
    return !m_unretired.contains(noteID) && !m_opaque.value(noteID).isEmpty();
}

std::optional<qint64> NoteLocalCustody::unretiredRevision(const QUuid &noteID) const
{
    const auto it = m_unretired.constFind(noteID);
    if (it == m_unretired.constEnd())
        return std::nullopt;
    return it->localRevision;
}

// ------------------------------------------------------------------ sign-out and deletion

QCoro::Task<bool> NoteLocalCustody::rebindAfterFailedDiscard(QUuid owner, QUuid generation)
{
    if (m_discardedUntilDetach == owner)
        m_signOutDiscardFinished = false;
    if (m_generation == generation && !m_owner) {
        m_discardedUntilDetach.reset();
        bind(owner);
        co_await waitForReplay();
    }
    co_return false;
}

QCoro::Task<bool> NoteLocalCustody::discardForSignOut(QUuid owner, Quarantine quarantine,
                                                      std::optional<qint64> generation)
{
    if (m_discardedUntilDetach == owner && m_signOutDiscardFinished)
        co_return true;
    if (m_owner != owner || invalidatedOwners().contains(owner))
        co_return false;
    if (quarantine && m_replayStatus != NoteCustodyReplayState::indexed)
        co_return false;

    QSet<QUuid> noteIDs;
    QSet<QString> dailyKeys;
    for (auto it = m_unretired.cbegin(); it != m_unretired.cend(); ++it) {
        noteIDs.insert(it.key());
        if (it->dailyKey)
            dailyKeys.insert(*it->dailyKey);
    }
    for (auto it = m_opaque.cbegin(); it != m_opaque.cend(); ++it)
        noteIDs.insert(it.key());
    for (const auto &f : std::as_const(m_inFlight)) {
        noteIDs.insert(f.noteID);
        if (f.dailyKey)
            dailyKeys.insert(*f.dailyKey);
    }
    for (const QUuid &note : std::as_const(m_commitsInFlight))
        noteIDs.insert(note);
    for (const auto &a : m_deferredAdmissions) {
        noteIDs.insert(a.noteID);
        if (a.dailyKey)
            dailyKeys.insert(*a.dailyKey);
    }

    reset();
    const QUuid g = m_generation;
    m_discardedUntilDetach = owner;
    const auto root = m_supportRootURL;
    const auto hook = testHooks ? testHooks->beforeSignOutDiscard : std::function<void(const QString &)>();
    QPointer<NoteLocalCustody> weak(this);

    if (quarantine) {
        if (!generation)
            {
                auto awaited = co_await rebindAfterFailedDiscard(owner, g);
                co_return awaited;
            }
        const bool recorded = co_await quarantine(owner, *generation, {}, noteIDs, dailyKeys);
        if (!weak)
            co_return false;
        if (!recorded)
            {
                auto awaited = co_await rebindAfterFailedDiscard(owner, g);
                co_return awaited;
            }
    }

    QFuture<bool> emptied = m_io->submit([owner, root, hook] {
        return SignOutRecovery::replaceJournalKeepingRecovery({}, journalURL(owner, root), hook);
    });
    const bool ok = co_await emptied;
    if (!weak)
        co_return ok;
    if (m_discardedUntilDetach == owner)
        m_signOutDiscardFinished = ok;
    if (!ok && m_generation == g && !m_owner) {
        m_discardedUntilDetach.reset();
        bind(owner);
        co_await waitForReplay();
    }
    co_return ok;
}

QCoro::Task<bool> NoteLocalCustody::invalidatePermanently(QUuid owner)
{
    invalidatedOwners().insert(owner);
    if (m_owner == owner)
        reset();
    const auto root = m_supportRootURL;
    QFuture<bool> removed = m_io->submit([owner, root] {
        const QString journal = journalURL(owner, root);
        const QStringList files{journal, journal + QStringLiteral(".checkpoint"),
                                SignOutRecovery::companionPath(journal), journal + QStringLiteral(".lock")};
        FileSystem &fs = FileSystem::shared();
        // The journal, its checkpoint and its companion go durably: one that came back after
        // a power cut would be replayed for an owner that must never write again.
        for (const QString &f : files)
            (void)(f.endsWith(QStringLiteral(".lock")) ? fs.remove(f) : fs.removeDurably(f));
        return std::none_of(files.begin(), files.begin() + 3, [&](const QString &f) { return fs.exists(f); });
    });
    const bool gone = co_await removed;
    co_return gone;
}

} // namespace pacted
