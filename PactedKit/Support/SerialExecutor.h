#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QFuture>
#include <QtCore/QMetaObject>
#include <QtCore/QPromise>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <QCoro/QCoroFuture> // makes the QFuture of submit() co_await-able

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace pacted {

// A private serial queue: jobs run one at a time, in the order they were
// posted, on the executor's own thread, labelled with a reverse-DNS name
// ("app.pacted.writejournal"; also the thread's name, cut to 15 characters by
// the system).
//
//   SerialExecutor exec("app.pacted.disk-cache");
//   exec.post([] { ... });                                // fire and forget
//   QFuture<int> f = exec.submit([] { return 42; });      // a result
//   int v = co_await exec.submit([] { return 42; });      // with QCoro; resumes
//                                                         // on the awaiting thread
//
// Guarantees:
// - FIFO across all posting threads: jobs run in the order their post/submit
//   calls returned; each job finishes before the next starts.
// - The thread runs a Qt event loop between jobs, so jobs may create QObjects
//   and timers that live on it (delete them from a job before the executor goes).
// - The destructor runs every job already posted, then stops the thread.
//   Jobs posted after destruction began are dropped.
// - An exception thrown by a submitted job is delivered through its QFuture;
//   one thrown by a posted job is logged and swallowed.
//
// Never block on an executor from its own thread (waiting on a submit() future
// from inside a job deadlocks); isCurrent() tells where you are.
class SerialExecutor
{
public:
    explicit SerialExecutor(const QString &label);
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;

    const QString &label() const;
    // True on the executor's own thread (inside one of its jobs).
    bool isCurrent() const;
    // The executor's thread, e.g. for QObject::moveToThread.
    QThread *thread() const;

    void post(std::function<void()> job);

    template<typename F>
    auto submit(F &&fn) -> QFuture<std::decay_t<std::invoke_result_t<std::decay_t<F>>>>
    {
        using R = std::decay_t<std::invoke_result_t<std::decay_t<F>>>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, fn = std::forward<F>(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                } else {
                    promise->addResult(fn());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Blocks the calling thread until every job posted before this call has
    // run. For tests and shutdown paths; never call it from the executor itself.
    void waitForIdle();

    // Number of jobs posted and not yet started.
    int pendingJobs() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Runs `fn` on the GUI (main) thread, later, from the application's event
// loop; safe to call from any thread. Dropped when there is no application
// object. Also hops when already on the main thread (fn never runs inline),
// so callers see one ordering everywhere.
void onMainThread(std::function<void()> fn);

// True on the thread of the QCoreApplication instance.
bool isMainThread();

} // namespace pacted
