#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <qcoro/qcorotask.h>

#include <cmath>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace pacted {

namespace detail {

template <typename T>
struct TimeoutRace {
    bool done = false;
    std::optional<T> result;
    std::coroutine_handle<> waiter;
    QPointer<QObject> timerGuard;

    void deliver(std::optional<T> value)
    {
        if (done)
            return; // the first element wins; a late one is dropped
        done = true;
        result = std::move(value);
        if (timerGuard)
            timerGuard->deleteLater(); // stops the pending timer
        if (waiter) {
            auto h = waiter;
            waiter = {};
            h.resume();
        }
    }
};

template <typename T>
struct TimeoutRaceAwaiter {
    std::shared_ptr<TimeoutRace<T>> race;
    bool await_ready() const noexcept { return race->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
    std::optional<T> await_resume() { return std::move(race->result); }
};

// Runs the operation and delivers its value. Owns what it needs on the heap
// (no coroutine parameters that the compiler would have to copy) and deletes
// itself once the operation is over.
template <typename T>
struct TimeoutRaceRunner {
    std::shared_ptr<TimeoutRace<T>> race;
    std::function<QCoro::Task<std::optional<T>>()> operation;

    QCoro::Task<> run()
    {
        std::optional<T> value = co_await operation();
        auto keep = race;
        delete this;
        keep->deliver(std::move(value));
    }
};

} // namespace detail

// Races one asynchronous operation against a time-out in seconds. Gives the
// operation's value when it finishes first (which may itself be nothing), and
// nothing when the time runs out first. Never throws; never waits longer than the
// time-out plus scheduling delay. A negative or NaN time-out counts as zero. The
// losing operation keeps running until it finishes; its late result is dropped.
// Runs on the calling thread's event loop.
template <typename T>
QCoro::Task<std::optional<T>> withSessionTimeout(double seconds,
                                                 std::function<QCoro::Task<std::optional<T>>()> operation)
{
    auto race = std::make_shared<detail::TimeoutRace<T>>();
    if (std::isnan(seconds) || seconds < 0)
        seconds = 0;
    auto *guard = new QObject();
    race->timerGuard = guard;
    const double ms = std::min(seconds * 1000.0, 2147483647.0);
    QTimer::singleShot(std::chrono::milliseconds(static_cast<qint64>(std::ceil(ms))), guard, [race, guard] {
        race->deliver(std::nullopt);
        guard->deleteLater();
    });
    // Started eagerly; a synchronous operation may already have delivered here.
    auto *runner = new detail::TimeoutRaceRunner<T>{race, std::move(operation)};
    runner->run();
    // A named awaiter: a braced temporary in the co_await operand would be
    // destroyed twice by this compiler.
    detail::TimeoutRaceAwaiter<T> awaiter{race};
    std::optional<T> result = co_await awaiter;
    co_return result;
}

} // namespace pacted
