#include "PactedKit/Support/SerialExecutor.h"

#include "PactedKit/Support/Log.h"

#include <QtCore/QSemaphore>

#include <atomic>
#include <deque>
#include <mutex>

namespace pacted {

namespace {

const Logger &log()
{
    static const Logger logger("app.pacted.support", "executor");
    return logger;
}

} // namespace

struct SerialExecutor::Impl
{
    QString label;
    QThread thread;
    QObject *worker = nullptr; // lives on `thread`; receives the drain calls

    std::mutex mutex;
    std::deque<std::function<void()>> jobs; // guarded by mutex
    bool drainScheduled = false;            // guarded by mutex
    bool stopping = false;                  // guarded by mutex
    std::atomic<int> pending{0};

    // Runs the jobs queued when it starts, then lets the event loop breathe
    // (timers and objects living on the thread) before the next batch.
    void drain()
    {
        std::size_t batch;
        {
            std::lock_guard lock(mutex);
            batch = jobs.size();
        }
        for (std::size_t i = 0; i < batch; ++i) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex);
                job = std::move(jobs.front());
                jobs.pop_front();
                --pending;
            }
            try {
                job();
            } catch (const std::exception &e) {
                log().error(QStringLiteral("%1: a job threw: %2").arg(label, QString::fromUtf8(e.what())));
            } catch (...) {
                log().error(QStringLiteral("%1: a job threw").arg(label));
            }
        }
        std::lock_guard lock(mutex);
        if (jobs.empty())
            drainScheduled = false;
        else
            scheduleDrainLocked();
    }

    void scheduleDrainLocked()
    {
        drainScheduled = true;
        QMetaObject::invokeMethod(worker, [this] { drain(); }, Qt::QueuedConnection);
    }

    void enqueueLocked(std::function<void()> job)
    {
        jobs.push_back(std::move(job));
        ++pending;
        if (!drainScheduled)
            scheduleDrainLocked();
    }
};

SerialExecutor::SerialExecutor(const QString &label) : d(std::make_unique<Impl>())
{
    d->label = label;
    d->thread.setObjectName(label);
    d->worker = new QObject;
    d->worker->moveToThread(&d->thread);
    d->thread.start();
}

SerialExecutor::~SerialExecutor()
{
    if (isCurrent())
        qFatal("SerialExecutor %s destroyed from its own thread", qPrintable(d->label));
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
        // Runs after every job already posted.
        d->enqueueLocked([thread = &d->thread] { thread->quit(); });
    }
    d->thread.wait();
    delete d->worker;
}

const QString &SerialExecutor::label() const
{
    return d->label;
}

bool SerialExecutor::isCurrent() const
{
    return QThread::currentThread() == &d->thread;
}

QThread *SerialExecutor::thread() const
{
    return &d->thread;
}

void SerialExecutor::post(std::function<void()> job)
{
    std::lock_guard lock(d->mutex);
    if (d->stopping) {
        log().warning(QStringLiteral("%1: job posted during shutdown dropped").arg(d->label));
        return;
    }
    d->enqueueLocked(std::move(job));
}

void SerialExecutor::waitForIdle()
{
    Q_ASSERT_X(!isCurrent(), "SerialExecutor::waitForIdle", "called from the executor's own thread");
    if (isCurrent())
        return;
    QSemaphore done;
    post([&done] { done.release(); });
    done.acquire();
}

int SerialExecutor::pendingJobs() const
{
    return d->pending.load();
}

void onMainThread(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace pacted
