#pragma once

#include "PactedKit/Storage/NoteCustodyRecord.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pacted {

// A one-shot result that any number of callers can await, before or after it is resolved.
// The first resolve wins; later ones are ignored. Waiters are resumed on the resolving thread,
// in the order they registered, never while the signal's lock is held.
template<typename T>
class NoteCustodySignal : public std::enable_shared_from_this<NoteCustodySignal<T>>
{
public:
    static std::shared_ptr<NoteCustodySignal> make() { return std::shared_ptr<NoteCustodySignal>(new NoteCustodySignal); }
    static std::shared_ptr<NoteCustodySignal> resolved(T value)
    {
        auto s = make();
        s->resolve(std::move(value));
        return s;
    }

    void resolve(T value)
    {
        // A resumed waiter may drop the last other reference to this signal.
        const auto self = this->shared_from_this();
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(m_mutex);
            if (m_value)
                return;
            m_value = std::move(value);
            waiters.swap(m_waiters);
        }
        const T delivered = *m_value;
        for (auto &w : waiters) {
            if (w.handle)
                w.handle.resume();
            else
                w.callback(delivered);
        }
    }

    bool isResolved() const
    {
        std::lock_guard lock(m_mutex);
        return m_value.has_value();
    }
    std::optional<T> peek() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // Calls `fn` with the value once resolved (at once when it already is).
    void onResolved(std::function<void(const T &)> fn)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_value) {
                m_waiters.push_back(Waiter{{}, std::move(fn)});
                return;
            }
        }
        fn(*m_value);
    }

    struct Awaiter {
        std::shared_ptr<NoteCustodySignal> signal;
        bool await_ready() const { return signal->isResolved(); }
        bool await_suspend(std::coroutine_handle<> handle)
        {
            std::lock_guard lock(signal->m_mutex);
            if (signal->m_value)
                return false; // resolved in between: go on at once
            signal->m_waiters.push_back(Waiter{handle, {}});
            return true;
        }
        T await_resume() const { return *signal->peek(); }
    };
    Awaiter operator co_await() { return Awaiter{this->shared_from_this()}; }

    QCoro::Task<T> value()
    {
        auto self = this->shared_from_this();
        T v = co_await *self;
        co_return v;
    }

private:
    NoteCustodySignal() = default;

    struct Waiter {
        std::coroutine_handle<> handle;
        std::function<void(const T &)> callback;
    };

    mutable std::mutex m_mutex;
    std::optional<T> m_value;
    std::vector<Waiter> m_waiters;
};

// The handle a commit returns.
struct PendingNoteCustodyCommit {
    std::shared_ptr<NoteCustodySignal<NoteCustodyCommitOutcome>> signal;
    QCoro::Task<NoteCustodyCommitOutcome> outcome() const { return signal->value(); }
    QCoro::Task<std::optional<NoteCustodyReceipt>> receipt() const
    {
        auto s = signal;
        const NoteCustodyCommitOutcome o = co_await *s;
        co_return o.receipt;
    }
};

// The handle a drop returns: true when the drop record is in the journal or nothing had been
// admitted for the note.
struct PendingNoteCustodyDrop {
    std::shared_ptr<NoteCustodySignal<bool>> signal;
    QCoro::Task<bool> value() const { return signal->value(); }
};

} // namespace pacted
