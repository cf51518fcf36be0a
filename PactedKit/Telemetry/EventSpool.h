#pragma once

// The durable queue of product events between Analytics::track and the service.
//
// Threads: enqueue() may be called from any thread and only posts to the spool's
// serial queue ("app.pacted.analytics"), where the queue and its journal live.
// Flushing runs on the thread that created the spool (the GUI thread in the
// app): it asks the uploader for the signed-in user and sends batches, while the
// choice of a batch and the effect of its answer run on the serial queue.
//
// Rules: events older than 7 days and beyond the newest 500 are pruned; an id
// already queued is not queued twice; a burst of events leads to one flush 2 s
// after the last of them; batches hold at most 50 events; an event goes out
// only under the bearer of the user it was tracked for (events tracked while
// nobody was signed in are kept until they age out but never uploaded); the
// events of a forgotten user are dropped and refused for the rest of the process.

#include "PactedKit/Telemetry/EventJournal.h"
#include "PactedKit/Telemetry/EventUpload.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QSet>

#include <qcoro/qcorotask.h>

#include <memory>

namespace pacted {

class Clock;
class SerialExecutor;

class EventSpool {
public:
    static constexpr qint64 retentionSeconds = 604800;
    static constexpr int maxQueued = 500;
    static constexpr int batchSize = 50;
    static constexpr qint64 debounceMs = 2000;

    EventSpool(std::unique_ptr<EventJournal> journal, EventUploader uploader, Clock &clock);
    ~EventSpool();
    EventSpool(const EventSpool &) = delete;
    EventSpool &operator=(const EventSpool &) = delete;

    // The process-wide spool ("events_spool.journal" in the data folder), once
    // installShared() gave it its uploader; nothing before.
    static EventSpool *shared();
    static EventSpool &installShared(EventUploader uploader);

    // Any thread; returns at once.
    void enqueue(const QString &name, const EventProperties &props, const std::optional<QString> &source,
                 const QDateTime &ts, const std::optional<QString> &userID, const std::optional<QUuid> &id);
    // On the spool's thread. A flush asked for while one runs makes it drain once more.
    QCoro::Task<void> flush();
    // Drops the user's events from queue and journal and refuses new ones; the
    // result is the compaction's.
    QFuture<bool> invalidateUser(const QUuid &userID);

    // Events still queued, in order (loads the journal first).
    QFuture<QList<SpooledEvent>> pending();
    // Blocks until the serial queue ran what was posted before (tests, shutdown).
    void waitForIdle();
    bool isFlushScheduled() const;
    // The spool's serial queue, for measuring what a hand-off costs.
    SerialExecutor &serialQueue() { return *m_executor; }

    // Removes events older than the retention and beyond the cap; the number removed.
    static int prune(QList<SpooledEvent> &queue, const QDateTime &now);

private:
    struct Batch {
        QList<SpooledEvent> events;
        quint64 generation = 0;
    };

    // On the serial queue.
    void loadIfNeeded(bool compactAfterLoad);
    void enqueueOnQueue(SpooledEvent event);
    std::optional<Batch> nextBatch(const QString &userID, quint64 generation);
    bool applyOutcome(const Batch &batch, const EventUploadOutcome &outcome);

    // On the spool's thread.
    QCoro::Task<void> drain();
    void scheduleFlush();

    std::unique_ptr<EventJournal> m_journal;
    EventUploader m_uploader;
    Clock &m_clock;

    // Serial-queue state.
    QList<SpooledEvent> m_queue;
    bool m_loaded = false;
    QSet<QString> m_invalidatedUserIDs;
    quint64 m_generation = 0;

    // Spool-thread state.
    std::unique_ptr<QObject> m_home;
    struct Debounce;
    std::unique_ptr<Debounce> m_debounce;
    bool m_flushing = false;
    bool m_flushAgain = false;

    std::unique_ptr<SerialExecutor> m_executor; // last: destroyed first, running what was posted
};

} // namespace pacted
