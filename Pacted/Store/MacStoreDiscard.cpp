#include "Pacted/Store/MacStore.h"

#include "PactedKit/Support/Log.h"
#include "PactedKit/WriteQueue/WriteQueue.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace pacted {

namespace {

struct Hidden {
    std::vector<TaskItem> tasks;
    std::vector<Note> notes;
};

// The rows to hide are the discarded ones no write still names.
Hidden filterDiscarded(const std::vector<TaskItem> &tasks, const std::vector<Note> &notes,
                       const MacCacheSnapshot::Discarded &discarded, const std::vector<PendingWrite> &pending,
                       const std::vector<RejectedWrite> &rejected, const QSet<QUuid> &heldNoteIDs)
{
    QSet<QUuid> namedTasks;
    QSet<QUuid> namedNotes = heldNoteIDs;
    auto collect = [&](const PendingWrite &w) {
        if (const auto id = w.recordID()) {
            if (w.table == QLatin1String("tasks"))
                namedTasks.insert(*id);
            else if (w.table == QLatin1String("notes"))
                namedNotes.insert(*id);
        }
    };
    for (const RejectedWrite &r : rejected)
        collect(r.write);
    for (const PendingWrite &w : pending)
        collect(w);
    const QSet<QUuid> hideTasks = QSet<QUuid>(discarded.taskIDs).subtract(namedTasks);
    const QSet<QUuid> hideNotes = QSet<QUuid>(discarded.noteIDs).subtract(namedNotes);
    Hidden out;
    for (const TaskItem &t : tasks)
        if (!hideTasks.contains(t.id))
            out.tasks.push_back(t);
    for (const Note &n : notes)
        if (!hideNotes.contains(n.id))
            out.notes.push_back(n);
    return out;
}

} // namespace

QCoro::Task<bool> MacStore::hideDiscardedRecords(MacAccountScope scope, MacCacheSnapshot::Discarded discarded,
                                                 QSet<QUuid> heldNoteIDs)
{
    QPointer<MacStore> self(this);
    // Bounded: a store whose lists keep moving gets a later chance (the next restore or
    // read), never a loop that spins while they do.
    for (int pass = 0; pass < maxHidePasses; ++pass) {
        if (!self || !isScopeCurrent(scope) || discarded.ownerID != scope.userID)
            co_return false;
        const quint64 taskRows = m_taskRowsRevision;
        const quint64 noteCorpus = m_noteCorpusRevision;
        const quint64 intent = m_queue->intentRevision();
        auto tasks = m_tasks;
        auto notes = m_notes;
        auto pending = m_queue->pending();
        auto rejected = m_queue->rejected();
        QFuture<Hidden> filtering = QtConcurrent::run([=] {
            return filterDiscarded(tasks, notes, discarded, pending, rejected, heldNoteIDs);
        });
        const Hidden hidden = co_await filtering;
        if (self && hidePassFiltered)
            hidePassFiltered();
        if (!self || !isScopeCurrent(scope))
            co_return false;
        if (taskRows != m_taskRowsRevision || noteCorpus != m_noteCorpusRevision || intent != m_queue->intentRevision())
            continue; // something moved while filtering: filter again
        const bool changedTasks = setTasks(hidden.tasks);
        const bool changedNotes = setNotes(hidden.notes);
        if (changedTasks || changedNotes)
            schedulePersist();
        co_return true;
    }
    Logger("app.pacted.mac", "sign-out").notice(
        QStringLiteral("hiding discarded records gave up after %1 passes; the lists kept changing").arg(maxHidePasses));
    co_return false;
}

} // namespace pacted
