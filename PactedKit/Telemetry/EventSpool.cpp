#include "PactedKit/Telemetry/EventSpool.h"

#include "PactedKit/Support/Clock.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/SerialExecutor.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

#include <QCoro/QCoroFuture>

#include <atomic>

namespace pacted {

struct EventSpool::Debounce {
    TimerHandle timer;
};

namespace {

std::atomic<EventSpool *> g_shared{nullptr};

} // namespace

EventSpool::EventSpool(std::unique_ptr<EventJournal> journal, EventUploader uploader, Clock &clock)
    : m_journal(std::move(journal)), m_uploader(std::move(uploader)), m_clock(clock),
      m_home(std::make_unique<QObject>()), m_debounce(std::make_unique<Debounce>()),
      m_executor(std::make_unique<SerialExecutor>(QStringLiteral("app.pacted.analytics")))
{
}

EventSpool::~EventSpool()
{
    m_debounce->timer.cancel();
    m_executor.reset();
}

EventSpool *EventSpool::shared() { return g_shared.load(); }

EventSpool &EventSpool::installShared(EventUploader uploader)
{
    // Leaked on purpose: the serial queue's thread is never stopped at exit.
    auto *spool = new EventSpool(std::make_unique<EventJournal>(QStringLiteral("events_spool")), std::move(uploader),
                                 Clock::system());
    EventSpool *expected = nullptr;
    if (!g_shared.compare_exchange_strong(expected, spool)) {
        delete spool;
        return *expected;
    }
    return *spool;
}

int EventSpool::prune(QList<SpooledEvent> &queue, const QDateTime &now)
{
    const qsizetype before = queue.size();
    const QDateTime cutoff = now.addSecs(-retentionSeconds);
    queue.removeIf([&](const SpooledEvent &event) { return event.ts < cutoff; });
    if (queue.size() > maxQueued)
        queue.remove(0, queue.size() - maxQueued);
    return int(before - queue.size());
}

void EventSpool::loadIfNeeded(bool compactAfterLoad)
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_queue = m_journal->replay();
    prune(m_queue, m_clock.now());
    if (compactAfterLoad)
        (void)m_journal->compact(m_queue);
}

void EventSpool::enqueue(const QString &name, const EventProperties &props, const std::optional<QString> &source,
                         const QDateTime &ts, const std::optional<QString> &userID, const std::optional<QUuid> &id)
{
    SpooledEvent event{id.value_or(QUuid()), name, props, source, ts, userID};
    m_executor->post([this, event = std::move(event), given = id.has_value()]() mutable {
        if (!given)
            event.id = QUuid::createUuid();
        enqueueOnQueue(std::move(event));
    });
}

void EventSpool::enqueueOnQueue(SpooledEvent event)
{
    loadIfNeeded(true);
    if (event.userID && m_invalidatedUserIDs.contains(*event.userID))
        return;
    for (const SpooledEvent &queued : std::as_const(m_queue))
        if (queued.id == event.id)
            return;
    event.props = sanitizedProps(event.name, event.props);
    m_queue.append(event);
    m_journal->append(EventJournalEntry::add(event));
    if (prune(m_queue, m_clock.now()) > 0)
        (void)m_journal->compact(m_queue);
    QMetaObject::invokeMethod(m_home.get(), [this] { scheduleFlush(); });
}

void EventSpool::scheduleFlush()
{
    m_debounce->timer.cancel();
    m_debounce->timer = m_clock.schedule(debounceMs, m_home.get(), [this] {
        auto running = flush();
        Q_UNUSED(running);
    });
}

bool EventSpool::isFlushScheduled() const { return m_debounce->timer.isActive(); }

QCoro::Task<void> EventSpool::flush()
{
    // A flush outlives no spool: every resumption checks that the spool is still there.
    const QPointer<QObject> alive(m_home.get());
    if (m_flushing) {
        m_flushAgain = true;
        co_return;
    }
    m_flushing = true;
    m_flushAgain = false;
    auto draining = drain();
    co_await std::move(draining);
    while (alive && m_flushAgain) {
        m_flushAgain = false;
        auto again = drain();
        co_await std::move(again);
    }
    if (alive)
        m_flushing = false;
}

QCoro::Task<void> EventSpool::drain()
{
    const QPointer<QObject> alive(m_home.get());
    QFuture<std::pair<bool, quint64>> loading = m_executor->submit([this] {
        loadIfNeeded(true);
        return std::pair{m_queue.isEmpty(), m_generation};
    });
    const auto [empty, generation] = co_await loading;
    if (!alive || empty)
        co_return;
    auto asking = m_uploader.uploadingUser();
    const std::optional<QString> user = co_await std::move(asking);
    if (!alive || !user)
        co_return;
    for (;;) {
        const QString userID = *user;
        QFuture<std::optional<Batch>> choosing =
            m_executor->submit([this, userID, generation] { return nextBatch(userID, generation); });
        const std::optional<Batch> batch = co_await choosing;
        if (!alive || !batch)
            co_return;
        auto sending = m_uploader.send(batch->events, userID);
        const EventUploadOutcome outcome = co_await std::move(sending);
        if (!alive)
            co_return;
        const Batch sent = *batch;
        QFuture<bool> applying = m_executor->submit([this, sent, outcome] { return applyOutcome(sent, outcome); });
        const bool more = co_await applying;
        if (!alive || !more)
            co_return;
    }
}

std::optional<EventSpool::Batch> EventSpool::nextBatch(const QString &userID, quint64 generation)
{
    if (m_generation != generation)
        return std::nullopt;
    Batch batch;
    batch.generation = m_generation;
    for (const SpooledEvent &event : std::as_const(m_queue)) {
        if (!event.userID || event.userID->compare(userID, Qt::CaseInsensitive) != 0)
            continue;
        SpooledEvent copy = event;
        copy.props = sanitizedProps(copy.name, copy.props);
        batch.events.append(std::move(copy));
        if (batch.events.size() == batchSize)
            break;
    }
    if (batch.events.isEmpty())
        return std::nullopt;
    return batch;
}

bool EventSpool::applyOutcome(const Batch &batch, const EventUploadOutcome &outcome)
{
    if (m_generation != batch.generation || outcome.isNetworkFailure())
        return false;
    QList<QUuid> acknowledged;
    for (const SpooledEvent &event : batch.events)
        if (outcome.results->contains(event.id))
            acknowledged.append(event.id);
    if (acknowledged.isEmpty())
        return false;
    const QSet<QUuid> gone(acknowledged.cbegin(), acknowledged.cend());
    m_queue.removeIf([&](const SpooledEvent &event) { return gone.contains(event.id); });
    m_journal->append(EventJournalEntry::done(acknowledged));
    if (m_queue.isEmpty())
        (void)m_journal->compact({});
    return acknowledged.size() == batch.events.size();
}

QFuture<bool> EventSpool::invalidateUser(const QUuid &userID)
{
    QMetaObject::invokeMethod(m_home.get(), [this] {
        m_debounce->timer.cancel();
        m_flushAgain = false;
    });
    const QString id = wire::uuidText(userID);
    return m_executor->submit([this, id] {
        m_invalidatedUserIDs.insert(id);
        ++m_generation;
        loadIfNeeded(false);
        m_queue.removeIf([&](const SpooledEvent &event) { return event.userID == id; });
        return m_journal->compact(m_queue);
    });
}

QFuture<QList<SpooledEvent>> EventSpool::pending()
{
    return m_executor->submit([this] {
        loadIfNeeded(true);
        return m_queue;
    });
}

void EventSpool::waitForIdle() { m_executor->waitForIdle(); }

} // namespace pacted
