// Throughput of the serial executor against a bare mutex-and-condition queue
// with one worker thread: the cost of the executor's Qt event hop per batch.
#include "PactedKit/Support/SerialExecutor.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// The baseline: the least a serial queue can be.
class BareQueue
{
public:
    BareQueue() : m_worker([this] { run(); }) {}
    ~BareQueue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_worker.join();
    }
    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }
    void waitForIdle()
    {
        std::mutex doneMutex;
        std::condition_variable doneWake;
        bool done = false;
        post([&] {
            std::lock_guard lock(doneMutex);
            done = true;
            doneWake.notify_one();
        });
        std::unique_lock lock(doneMutex);
        doneWake.wait(lock, [&] { return done; });
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::thread m_worker;
};

constexpr int kJobs = 1000;

void BM_BareQueuePost(benchmark::State &state)
{
    BareQueue queue;
    long counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < kJobs; ++i)
            queue.post([&counter] { ++counter; });
        queue.waitForIdle();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_BareQueuePost);

void BM_SerialExecutorPost(benchmark::State &state)
{
    pacted::SerialExecutor exec(QStringLiteral("app.pacted.bench.post"));
    long counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < kJobs; ++i)
            exec.post([&counter] { ++counter; });
        exec.waitForIdle();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_SerialExecutorPost);

void BM_SerialExecutorSubmit(benchmark::State &state)
{
    pacted::SerialExecutor exec(QStringLiteral("app.pacted.bench.submit"));
    long counter = 0;
    for (auto _ : state) {
        QFuture<long> last;
        for (int i = 0; i < kJobs; ++i)
            last = exec.submit([&counter] { return ++counter; });
        benchmark::DoNotOptimize(last.result());
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_SerialExecutorSubmit);

// One job at a time, waiting for each: the round-trip latency.
void BM_BareQueueRoundTrip(benchmark::State &state)
{
    BareQueue queue;
    for (auto _ : state)
        queue.waitForIdle();
}
BENCHMARK(BM_BareQueueRoundTrip);

void BM_SerialExecutorRoundTrip(benchmark::State &state)
{
    pacted::SerialExecutor exec(QStringLiteral("app.pacted.bench.rtt"));
    for (auto _ : state)
        exec.submit([] {}).waitForFinished();
}
BENCHMARK(BM_SerialExecutorRoundTrip);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
