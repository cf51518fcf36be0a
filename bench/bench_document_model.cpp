// Costs of the document model: a keystroke should not depend on the size of
// the document; loading and writing back large and deep documents; pasting
// many blocks among many siblings.

#include "PactedKit/Document/DocModel.h"

#include <benchmark/benchmark.h>

using namespace pacted;

namespace {

PactedDocBlock paragraph(const QString &id, const QString &text)
{
    return PactedDocBlock(id, QStringLiteral("paragraph"), PactedDocTextRuns{PactedDocTextRun(text)});
}

PactedDocContent flat(int count)
{
    PactedDocBlocks blocks;
    blocks.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        blocks.push_back(paragraph(QStringLiteral("b%1").arg(i), QStringLiteral("Block number %1 of the note").arg(i)));
    return PactedDocContent::fromBlocks(std::move(blocks));
}

PactedDocContent chain(int depth)
{
    PactedDocBlock root = paragraph(QStringLiteral("c0"), QStringLiteral("level"));
    PactedDocBlock *tip = &root;
    for (int i = 1; i < depth; ++i) {
        tip->children = PactedDocBlocks{paragraph(QStringLiteral("c%1").arg(i), QStringLiteral("level"))};
        tip = &tip->children->front();
    }
    return PactedDocContent::fromBlocks({root});
}

std::unique_ptr<DocModel> load(const PactedDocContent &content)
{
    return std::move(*DocModel::make(content));
}

// One typed character at the end of a block in the middle of the document.
void BM_Keystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    auto model = load(flat(count));
    const QString id = QStringLiteral("b%1").arg(count / 2);
    const PactedDocTextRuns key{PactedDocTextRun(QStringLiteral("a"))};
    for (auto _ : state) {
        const qint64 end = DocTextRuns::utf16Length(model->nodePointer(id)->text.value_or(PactedDocTextRuns()));
        auto record = model->apply(DocCommands::SpliceText{id, {end, 0}, key}, QStringLiteral("Type"));
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_Keystroke)->Arg(10)->Arg(10000);

void BM_LoadFlat(benchmark::State &state)
{
    const auto content = flat(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(load(content));
}
BENCHMARK(BM_LoadFlat)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ContentFlat(benchmark::State &state)
{
    auto model = load(flat(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(model->content());
}
BENCHMARK(BM_ContentFlat)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadChain(benchmark::State &state)
{
    const auto content = chain(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(load(content));
}
BENCHMARK(BM_LoadChain)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ContentChain(benchmark::State &state)
{
    auto model = load(chain(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(model->content());
}
BENCHMARK(BM_ContentChain)->Arg(2000)->Unit(benchmark::kMillisecond);

// Pasting 1,000 blocks in the middle of 10,000 siblings as one transaction.
void BM_Paste(benchmark::State &state)
{
    const auto content = flat(10000);
    std::vector<DocCommand> paste;
    for (int i = 0; i < 1000; ++i)
        paste.push_back(DocCommands::InsertBlock{paragraph(QStringLiteral("p%1").arg(i), QStringLiteral("pasted")),
                                                 {std::nullopt, 5000 + i}});
    for (auto _ : state) {
        state.PauseTiming();
        auto model = load(content);
        state.ResumeTiming();
        auto record = model->applyTransaction(QStringLiteral("Paste"), paste);
        benchmark::DoNotOptimize(record);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Paste)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
