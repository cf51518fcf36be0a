// Decoding rows from one JSON array through the record layer, against a bare
// nlohmann parse of the same bytes: the ratio is what the record layer adds.

#include "PactedKit/Records/Note.h"
#include "PactedKit/Records/Task.h"

#include <benchmark/benchmark.h>

using namespace pacted;
using json = nlohmann::json;

namespace {

std::string taskRows(int count)
{
    json rows = json::array();
    for (int i = 0; i < count; ++i) {
        rows.push_back(json{{"id", wire::toUtf8(wire::uuidText(QUuid::createUuid()))},
                            {"user_id", "5E4D3C2B-1A09-4F8E-8D7C-6B5A49382716"},
                            {"title", "Task number " + std::to_string(i)},
                            {"area", "work"},
                            {"priority", i % 3 ? "medium" : "high"},
                            {"due", "2024-05-10"},
                            {"est_minutes", 25},
                            {"done", false},
                            {"why", "because it matters"},
                            {"source", "manual"},
                            {"labels", {"a", "b"}},
                            {"created_at", "2024-05-01T10:00:00.000Z"},
                            {"recurrence", {{"v", 1}, {"freq", "weekly"}, {"interval", 1}, {"weekdays", {1, 3}}}}});
    }
    return rows.dump();
}

// Notes whose documents hold about 50 KB of text each.
std::string noteRows(int count)
{
    json blocks = json::array();
    const std::string sentence(200, 'x');
    for (int b = 0; b < 250; ++b)
        blocks.push_back(json{{"id", "b" + std::to_string(b)}, {"type", "paragraph"}, {"text", {{{"t", sentence}}}}});
    const json doc{{"schema", "pacted.doc/1"}, {"doc", {{"type", "doc"}, {"blocks", blocks}}}};
    json rows = json::array();
    for (int i = 0; i < count; ++i) {
        rows.push_back(json{{"id", wire::toUtf8(wire::uuidText(QUuid::createUuid()))},
                            {"user_id", "5E4D3C2B-1A09-4F8E-8D7C-6B5A49382716"},
                            {"title", "Note " + std::to_string(i)},
                            {"source", "manual"},
                            {"content", doc}});
    }
    return rows.dump();
}

const std::string &tasksText()
{
    static const std::string text = taskRows(10000);
    return text;
}

const std::string &notesText()
{
    static const std::string text = noteRows(1000);
    return text;
}

template <class R>
void decodeAll(benchmark::State &state, const std::string &text)
{
    for (auto _ : state) {
        const json rows = json::parse(text);
        std::vector<R> records;
        records.reserve(rows.size());
        for (const auto &row : rows) {
            auto record = R::fromJson(row);
            if (record)
                records.push_back(std::move(*record));
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void bareParse(benchmark::State &state, const std::string &text)
{
    for (auto _ : state) {
        json rows = json::parse(text);
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Tasks_BareParse(benchmark::State &state) { bareParse(state, tasksText()); }
void BM_Tasks_Records(benchmark::State &state) { decodeAll<TaskItem>(state, tasksText()); }
void BM_Notes_BareParse(benchmark::State &state) { bareParse(state, notesText()); }
void BM_Notes_Records(benchmark::State &state) { decodeAll<Note>(state, notesText()); }

} // namespace

BENCHMARK(BM_Tasks_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tasks_Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Notes_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Notes_Records)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
