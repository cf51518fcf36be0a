#include "PactedKit/Support/Clock.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <algorithm>
#include <coroutine>
#include <limits>

namespace pacted {

// ------------------------------------------------------------- TimerHandle

void TimerHandle::cancel()
{
    if (m_state)
        m_state->cancelled = true;
}

bool TimerHandle::isActive() const
{
    return m_state && !m_state->cancelled && !m_state->fired;
}

// -------------------------------------------------------------------- Clock

Clock::~Clock() = default;

qint64 Clock::nowMs() const
{
    return now().toMSecsSinceEpoch();
}

namespace {

class SystemClock final : public Clock
{
public:
    SystemClock() { m_elapsed.start(); }

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 monotonic() const override { return m_elapsed.elapsed(); }

    TimerHandle schedule(qint64 delayMs, QObject *context, std::function<void()> fn) override
    {
        auto state = std::make_shared<TimerHandle::State>();
        auto run = [state, fn = std::move(fn)]() {
            if (state->cancelled.exchange(true))
                return;
            state->fired = true;
            fn();
        };
        const int delay = int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max()));
        if (context)
            QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(run));
        else
            QTimer::singleShot(delay, Qt::PreciseTimer, std::move(run));
        return TimerHandle(state);
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

Clock &Clock::system()
{
    static SystemClock *clock = new SystemClock; // lives as long as the process
    return *clock;
}

// -------------------------------------------------------------- ManualClock

ManualClock::ManualClock()
    : ManualClock(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC))
{
}

ManualClock::ManualClock(const QDateTime &start) : m_wallMs(start.toMSecsSinceEpoch()) {}

QDateTime ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return QDateTime::fromMSecsSinceEpoch(m_wallMs, Qt::UTC);
}

qint64 ManualClock::monotonic() const
{
    std::lock_guard lock(m_mutex);
    return m_monotonic;
}

TimerHandle ManualClock::schedule(qint64 delayMs, QObject *context, std::function<void()> fn)
{
    auto state = std::make_shared<TimerHandle::State>();
    std::lock_guard lock(m_mutex);
    const qint64 due = m_monotonic + std::max<qint64>(0, delayMs);
    m_timers.emplace(std::make_pair(due, m_sequence++),
                     Timer{due, QPointer<QObject>(context), context != nullptr, std::move(fn), state});
    return TimerHandle(state);
}

void ManualClock::advance(qint64 ms)
{
    std::unique_lock lock(m_mutex);
    const qint64 target = m_monotonic + std::max<qint64>(0, ms);
    for (;;) {
        auto it = m_timers.begin();
        if (it == m_timers.end() || it->first.first > target)
            break;
        Timer timer = std::move(it->second);
        m_timers.erase(it);
        // Time jumps to the timer's due moment before it fires (never back:
        // a callback may itself have advanced the clock further).
        if (timer.due > m_monotonic) {
            m_wallMs += timer.due - m_monotonic;
            m_monotonic = timer.due;
        }
        if (timer.state->cancelled || (timer.hadContext && !timer.context))
            continue;
        timer.state->fired = true;
        lock.unlock();
        timer.fn();
        lock.lock();
    }
    if (target > m_monotonic) {
        m_wallMs += target - m_monotonic;
        m_monotonic = target;
    }
}

void ManualClock::setNow(const QDateTime &now)
{
    std::lock_guard lock(m_mutex);
    m_wallMs = now.toMSecsSinceEpoch();
}

int ManualClock::pendingTimers() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto &entry : m_timers)
        if (!entry.second.state->cancelled && !(entry.second.hadContext && !entry.second.context))
            ++count;
    return count;
}

qint64 ManualClock::nextDue() const
{
    std::lock_guard lock(m_mutex);
    for (const auto &entry : m_timers)
        if (!entry.second.state->cancelled && !(entry.second.hadContext && !entry.second.context))
            return entry.first.first;
    return -1;
}

// ----------------------------------------------------------------- sleepFor

namespace {

// Resumes the coroutine from a clock timer. If the coroutine is destroyed
// while it sleeps, the awaiter goes with its frame and cancels the timer, so
// a destroyed coroutine is never resumed.
struct ClockSleep
{
    Clock &clock;
    qint64 ms;
    TimerHandle timer;

    ClockSleep(Clock &c, qint64 delay) : clock(c), ms(delay) {}
    ~ClockSleep() { timer.cancel(); }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        timer = clock.schedule(ms, nullptr, [handle]() { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<void> sleepFor(Clock &clock, qint64 ms)
{
    co_await ClockSleep(clock, ms);
}

} // namespace pacted
