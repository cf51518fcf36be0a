// The write queue's hot paths:
// - a durable enqueue's journal line against a bare write + fdatasync of the same bytes
//   (the ratio says what the journal adds on top of the disk flush it must pay);
// - a plain enqueue of a task update with 10,000 writes already pending (main-thread time);
// - replaying a 100,000-line journal (MB/s), next to a bare nlohmann parse of the same lines
//   and to the 300 MB/s goal.
#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/WriteQueue.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using namespace pacted;
using json = nlohmann::json;

namespace {

class NullTransport : public WriteTransport
{
public:
    QCoro::Task<bool> sendGroups(WritePlan, Outcome *, QSet<QUuid>) override { co_return false; }
};

PendingWrite taskUpdate(const QUuid &user)
{
    const QUuid row = QUuid::createUuid();
    json payload = json::object();
    payload["id"] = wire::toUtf8(wire::uuidText(row));
    payload["user_id"] = wire::toUtf8(wire::uuidText(user));
    payload["title"] = "Write the quarterly report";
    payload["estimate_minutes"] = 45;
    payload["weight"] = 1.5;
    return PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::update,
                              WriteMatch{{QStringLiteral("id"), wire::uuidText(row)}}, {}, {}, payload,
                              QDateTime::currentDateTimeUtc());
}

double bareFdatasyncNanos(const QString &path, const QByteArray &line, int count)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        if (::write(fd, line.constData(), size_t(line.size())) < 0)
            break;
        ::fdatasync(fd);
    }
    const double ns = double(t.nsecsElapsed()) / count;
    ::close(fd);
    return ns;
}

void BM_BareFdatasyncAppend(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray line = *WriteJournalEntry::add(taskUpdate(QUuid::createUuid())).line();
    const QString path = dir.filePath(QStringLiteral("bare.journal"));
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(fd, line.constData(), size_t(line.size())));
        ::fdatasync(fd);
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareFdatasyncAppend)->UseRealTime();

void BM_DurableJournalAppend(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto entry = WriteJournalEntry::add(taskUpdate(QUuid::createUuid()));
    const double baseline = bareFdatasyncNanos(dir.filePath(QStringLiteral("baseline")), *entry.line(), 200);
    auto journal = WriteJournal::open(QStringLiteral("writequeue_BENCH"), dir.path());
    QElapsedTimer t;
    t.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(journal->appendAndFlush(entry).result());
    const double ns = double(t.nsecsElapsed()) / double(state.iterations());
    state.counters["ratio_vs_fdatasync"] = ns / baseline;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DurableJournalAppend)->UseRealTime();

void BM_EnqueueWith10kPending(benchmark::State &state)
{
    QTemporaryDir dir;
    const QUuid user = QUuid::createUuid();
    {
        auto journal = WriteJournal::open(WriteJournal::journalName(user), dir.path());
        std::vector<PendingWrite> seed;
        for (int i = 0; i < 10'000; ++i)
            seed.push_back(taskUpdate(user));
        journal->compact(seed, {});
        WriteJournal::queue().waitForIdle();
    }
    for (auto _ : state) {
        state.PauseTiming();
        WriteQueue queue(std::make_shared<NullTransport>(), Clock::system(), dir.path());
        queue.restoreFromJournal(user);
        queue.holdAutoFlush(3600);
        std::vector<PendingWrite> writes;
        for (int i = 0; i < 1000; ++i)
            writes.push_back(taskUpdate(user));
        state.ResumeTiming();
        for (const auto &w : writes)
            queue.enqueue(w);
        state.PauseTiming();
        WriteJournal::queue().waitForIdle();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EnqueueWith10kPending)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Replay100kLines(benchmark::State &state)
{
    const QUuid user = QUuid::createUuid();
    QByteArray bytes;
    std::vector<QUuid> ids;
    for (int i = 0; i < 100'000; ++i) {
        if (i % 10 == 9) {
            bytes += *WriteJournalEntry::done({ids[size_t(i - 5)]}).line();
            ids.push_back(QUuid());
            continue;
        }
        const auto w = taskUpdate(user);
        ids.push_back(w.id);
        bytes += *WriteJournalEntry::add(w).line();
    }
    // The baseline in the same run: a bare nlohmann parse of every line, nothing decoded.
    QElapsedTimer clock;
    clock.start();
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', start);
        benchmark::DoNotOptimize(json::parse(bytes.constData() + start, bytes.constData() + end, nullptr, false));
        start = end + 1;
    }
    const double bareSeconds = double(clock.nsecsElapsed()) / 1e9;

    clock.restart();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteJournal::foldLines(bytes, user));
    const double replaySeconds = double(clock.nsecsElapsed()) / 1e9 / double(state.iterations());
    const double megabytes = double(bytes.size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["replay_MB_per_s"] = megabytes / replaySeconds;
    state.counters["bare_parse_MB_per_s"] = megabytes / bareSeconds;
    // Above 1: the replay (parse, decode and fold) outruns a bare nlohmann parse.
    state.counters["ratio_vs_bare_parse"] = bareSeconds / replaySeconds;
    // The goal is 300 MB/s: at 1 or above it is met.
    state.counters["ratio_vs_goal"] = megabytes / replaySeconds / 300.0;
}
BENCHMARK(BM_Replay100kLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
