// Tag index build over 5,000 notes, each with a few stored tags and a
// paragraph of text whose hashtags are found first. The baseline is the same
// notes with their hashtags already found, so the ratio shows what finding
// hashtags adds to the build.

#include "PactedKit/Tasks/TagMembershipIndex.h"

#include <benchmark/benchmark.h>

using namespace pacted;

namespace {

struct Corpus
{
    std::vector<QUuid> ids;
    std::vector<QStringList> tags;
    std::vector<QString> texts;
};

const Corpus &corpus(int count)
{
    static Corpus c = [count] {
        Corpus out;
        for (int i = 0; i < count; ++i) {
            out.ids.push_back(QUuid::createUuid());
            out.tags.push_back({QStringLiteral("Project %1").arg(i % 40), QStringLiteral("#area-%1").arg(i % 7)});
            out.texts.push_back(QStringLiteral("Met with the team about #launch-%1 and #Q%2 plans; "
                                               "follow up on #idea%3 next week. Notes x/#skip &#39 done.")
                                    .arg(i % 25)
                                    .arg(i % 4 + 1)
                                    .arg(i % 60));
        }
        return out;
    }();
    return c;
}

void BM_TagIndex_FromFoundHashtags(benchmark::State &state)
{
    const Corpus &c = corpus(int(state.range(0)));
    std::vector<TagMembershipIndex::NoteInput> inputs;
    for (size_t i = 0; i < c.ids.size(); ++i)
        inputs.push_back({c.ids[i], c.tags[i], TagMembershipIndex::hashtags(c.texts[i])});
    for (auto _ : state) {
        TagMembershipIndex index(inputs, {});
        benchmark::DoNotOptimize(index.tags().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TagIndex_WithHashtagSearch(benchmark::State &state)
{
    const Corpus &c = corpus(int(state.range(0)));
    for (auto _ : state) {
        std::vector<TagMembershipIndex::NoteInput> inputs;
        inputs.reserve(c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i)
            inputs.push_back({c.ids[i], c.tags[i], TagMembershipIndex::hashtags(c.texts[i])});
        TagMembershipIndex index(inputs, {});
        benchmark::DoNotOptimize(index.tags().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_TagIndex_FromFoundHashtags)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagIndex_WithHashtagSearch)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
