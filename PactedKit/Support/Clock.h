#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace pacted {

// A timer scheduled on a Clock. Copies share the same timer; cancel() on any
// of them stops it. A default-constructed handle is inactive. Dropping the
// handle does NOT cancel the timer.
class TimerHandle
{
public:
    struct State
    {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> fired{false};
    };

    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    void cancel();
    // Scheduled, not yet fired and not cancelled.
    bool isActive() const;

private:
    std::shared_ptr<State> m_state;
};

// Wall time and monotonic time, plus timers on that time base.
//
// Code that waits, times out, debounces or stamps takes a Clock& (defaulting to
// Clock::system()) so tests drive it with a ManualClock instead of sleeping.
//
// Timers: `schedule(delayMs, context, fn)` runs fn once after delayMs of this
// clock's monotonic time. When `context` is given, fn runs on the context's
// thread and is dropped if the context is destroyed first; with no context,
// fn runs on the thread that scheduled it (system clock; that thread needs an
// event loop) or inside advance() (manual clock).
class Clock
{
public:
    virtual ~Clock();

    // Wall clock, UTC.
    virtual QDateTime now() const = 0;
    // Wall clock as milliseconds since 1970-01-01 UTC.
    virtual qint64 nowMs() const;
    // Monotonic (continuous) time in milliseconds from an arbitrary start;
    // never goes back, unaffected by wall-clock changes.
    virtual qint64 monotonic() const = 0;

    virtual TimerHandle schedule(qint64 delayMs, QObject *context, std::function<void()> fn) = 0;

    // The real clock of the process.
    static Clock &system();
};

// A clock that moves only when told. Time starts at 2026-01-01T00:00:00Z (wall)
// and 0 (monotonic) unless set.
//
// advance(ms) moves both clocks forward and fires every timer that falls due,
// in due-time order (ties in scheduling order), each with the clock set to its
// due time; timers scheduled by a firing callback fire within the same advance
// when they fall due before its end. Callbacks run synchronously on the thread
// calling advance(). Thread-safe: schedule() may be called from any thread.
class ManualClock : public Clock
{
public:
    ManualClock();
    explicit ManualClock(const QDateTime &start);

    QDateTime now() const override;
    qint64 monotonic() const override;
    TimerHandle schedule(qint64 delayMs, QObject *context, std::function<void()> fn) override;

    void advance(qint64 ms);
    // Moves the wall clock only (as when the user changes the system time);
    // monotonic time and timers are unaffected.
    void setNow(const QDateTime &now);
    // Timers scheduled and neither fired nor cancelled.
    int pendingTimers() const;
    // Monotonic time at which the next pending timer falls due, or -1.
    qint64 nextDue() const;

private:
    struct Timer
    {
        qint64 due;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> fn;
        std::shared_ptr<TimerHandle::State> state;
    };

    mutable std::mutex m_mutex;
    qint64 m_wallMs;
    qint64 m_monotonic = 0;
    quint64 m_sequence = 0;
    std::multimap<std::pair<qint64, quint64>, Timer> m_timers;
};

// Suspends the calling coroutine for `ms` of `clock`'s time. On the system
// clock it resumes on the same thread (which needs an event loop); on a
// ManualClock it resumes inside advance().
QCoro::Task<void> sleepFor(Clock &clock, qint64 ms);

} // namespace pacted
