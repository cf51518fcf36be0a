// Journal append latency against the physical limit, and custody journal replay.
//
// Append: p50 and p99 of one durable append with the journal at 1 MB and at 100 MB, next to a
// bare write + fdatasync of the same line in the same run; "ratio_p50" is the append's p50
// over the bare one (an append syncs the line only; the goal is at most 1.5).
// Replay: a custody journal of 5,000 notes of 10 KB each read back and decoded.

#include "PactedKit/Storage/DurableNDJSONJournal.h"
#include "PactedKit/Storage/NoteCustodyRecord.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace pacted;

namespace {

struct Line {
    std::int64_t n = 0;
    std::string pad;
    nlohmann::json toJson() const { return {{"n", n}, {"pad", pad}}; }
    static Line fromJson(const nlohmann::json &j) { return Line{j.at("n").get<std::int64_t>(), j.at("pad").get<std::string>()}; }
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void BM_JournalAppend(benchmark::State &state)
{
    const qint64 targetBytes = state.range(0) * 1024 * 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.ndjson"));
    const std::string pad(200, 'p');
    {
        // Build the journal's starting content in one rewrite.
        std::vector<Line> lines;
        const qint64 per = qint64(Line{0, pad}.toJson().dump().size() + 1);
        for (qint64 i = 0; i * per < targetBytes; ++i)
            lines.push_back(Line{i, pad});
        DurableNDJSONJournal<Line> seed(path, QStringLiteral("bench"), DurableNDJSONTailPolicy::repairFinalFragment);
        seed.rewriteJournal(lines);
    }
    DurableNDJSONJournal<Line> journal(path, QStringLiteral("bench"), DurableNDJSONTailPolicy::repairFinalFragment);
    const QByteArray raw = QByteArray::fromStdString(Line{0, pad}.toJson().dump()) + '\n';
    const int fd = ::open(QFile::encodeName(dir.filePath(QStringLiteral("bare"))).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);

    std::vector<double> appends, bare;
    std::int64_t n = 1 << 30;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!journal.appendJournalRecord(Line{n++, pad}))
            state.SkipWithError("append failed");
        appends.push_back(double(t.nsecsElapsed()) / 1000.0);

        state.PauseTiming();
        t.restart();
        if (::write(fd, raw.constData(), size_t(raw.size())) != raw.size() || ::fdatasync(fd) != 0)
            state.SkipWithError("bare write failed");
        bare.push_back(double(t.nsecsElapsed()) / 1000.0);
        state.ResumeTiming();
    }
    ::close(fd);
    const auto stats = journal.readStats();
    state.counters["append_p50_us"] = percentile(appends, 0.5);
    state.counters["append_p99_us"] = percentile(appends, 0.99);
    state.counters["bare_p50_us"] = percentile(bare, 0.5);
    state.counters["bare_p99_us"] = percentile(bare, 0.99);
    state.counters["ratio_p50"] = percentile(appends, 0.5) / std::max(1.0, percentile(bare, 0.5));
    state.counters["ratio_p99"] = percentile(appends, 0.99) / std::max(1.0, percentile(bare, 0.99));
    state.counters["whole_reads"] = double(stats.fullFileReads);
    state.counters["bytes_read_per_append"] = double(stats.suffixBytesRead) / double(std::max<size_t>(1, appends.size()));
}
BENCHMARK(BM_JournalAppend)->Arg(1)->Arg(100)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_CustodyReplay(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notecustody_bench.ndjson"));
    const QUuid owner = QUuid::createUuid();
    {
        std::vector<NoteCustodyRecord> records;
        const QString words(10 * 1024, QLatin1Char('w'));
        for (int i = 0; i < 5000; ++i) {
            NoteCustodyRecord r;
            r.entryID = QUuid::createUuid();
            r.ownerID = owner;
            r.noteID = QUuid::createUuid();
            r.localRevision = 1;
            r.content = PactedDocContent::fromBlocks(
                {PactedDocBlock(QStringLiteral("b"), QStringLiteral("paragraph"), PactedDocTextRuns{PactedDocTextRun(words)})});
            r.committedAt = 1;
            records.push_back(std::move(r));
        }
        DurableNDJSONJournal<NoteCustodyRecord> seed(path, QStringLiteral("bench"), DurableNDJSONTailPolicy::repairFinalFragment);
        seed.rewriteJournal(records);
    }
    for (auto _ : state) {
        DurableNDJSONJournal<NoteCustodyRecord> journal(path, QStringLiteral("bench"), DurableNDJSONTailPolicy::repairFinalFragment);
        const auto replayed = journal.replayJournal();
        if (replayed.records.size() != 5000)
            state.SkipWithError("replay lost records");
        benchmark::DoNotOptimize(replayed.records.data());
    }
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
}
BENCHMARK(BM_CustodyReplay)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
