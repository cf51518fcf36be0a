// What Analytics::track leaves on the calling thread with 500 events spooled,
// as a ratio to posting an empty job to the spool's own serial queue: tracking
// must cost little more than the hand-off itself.
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Support/SerialExecutor.h"
#include "PactedKit/Telemetry/EventSpool.h"
#include "PactedKit/Telemetry/Tracking.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <QCoro/QCoroFuture>

namespace {

using namespace pacted;

constexpr int kCalls = 500;

EventUploader offline()
{
    return EventUploader{[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                         [](QList<SpooledEvent>, QString) -> QCoro::Task<EventUploadOutcome> {
                             co_return EventUploadOutcome::networkFailure();
                         }};
}

struct SpooledWorld {
    QTemporaryDir dir;
    ManualClock clock;
    EventSpool spool{std::make_unique<EventJournal>(QStringLiteral("events_spool"), dir.path()), offline(), clock};

    SpooledWorld()
    {
        Tracking::setSignedInUser(QUuid::createUuid());
        Tracking::setSource(QStringLiteral("mac"));
        for (int i = 0; i < EventSpool::maxQueued; ++i)
            spool.enqueue(QStringLiteral("task_completed"), {}, QStringLiteral("mac"), clock.now(), std::nullopt, {});
        spool.waitForIdle();
        Tracking::installSpool(spool);
    }
    ~SpooledWorld() { Analytics::setSink({}); }
};

double emptyPostNanos(SerialExecutor &queue)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kCalls; ++i)
        queue.post([] {});
    const double ns = double(t.nsecsElapsed()) / kCalls;
    queue.waitForIdle();
    return ns;
}

void BM_PostEmptyJob(benchmark::State &state)
{
    SpooledWorld world;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i)
            world.spool.serialQueue().post([] {});
        state.PauseTiming();
        world.spool.waitForIdle();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_PostEmptyJob)->Iterations(20);

void BM_TrackWith500Spooled(benchmark::State &state)
{
    SpooledWorld world;
    const double baseline = emptyPostNanos(world.spool.serialQueue());
    const QMap<QString, QString> props{{QStringLiteral("trigger"), QStringLiteral("bench")}};
    qint64 trackedNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kCalls; ++i)
            Analytics::track(AnalyticsEvent::taskCompleted, props, world.clock.now());
        trackedNs += t.nsecsElapsed();
        state.PauseTiming();
        world.spool.waitForIdle(); // the spool's own work is not the caller's
        state.ResumeTiming();
    }
    const double perCall = double(trackedNs) / double(state.iterations() * kCalls);
    state.counters["ns_per_track"] = perCall;
    state.counters["ratio_vs_empty_post"] = perCall / baseline;
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_TrackWith500Spooled)->Iterations(20);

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
