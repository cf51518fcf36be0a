// Typed goal words: the preset lexicon match against tokenizing the same text
// alone (what matching adds over reading the words), at n and 2n characters;
// and the safety screen over 500 bytes against 5 KB.

#include "PactedKit/GoalBuilder/GoalBuilderSafety.h"
#include "PactedKit/GoalBuilder/GoalPresetLexicon.h"

#include <QtCore/QFile>

#include <benchmark/benchmark.h>

using namespace pacted;
using json = nlohmann::json;

namespace {

const GoalCompiledLexicon &lexicon()
{
    static const GoalCompiledLexicon value = [] {
        json presets = json::array();
        for (int i = 0; i < 40; ++i) {
            const std::string word = "goal" + std::to_string(i);
            presets.push_back(json{{"id", word},
                                   {"area", "a" + std::to_string(i % 8)},
                                   {"areaKey", "k" + std::to_string(i % 8)},
                                   {"groups", json::array({json{{"weight", 2}, {"phrases", {word + "*", "# " + word}}},
                                                           json{{"weight", 1}, {"phrases", {"more " + word, "every *"}}}})},
                                   {"anti", {"no " + word}},
                                   {"suppress", {"not " + word}}});
        }
        const json doc{{"version", 2},
                       {"fillers", {"i want to"}},
                       {"negation", {{"leads", {{"dont"}}}, {"verbs", {"want"}}, {"particle", "to"}, {"maxGap", 2}}},
                       {"joiners", {{"words", {"and"}}, {"chars", {","}}}},
                       {"presets", presets},
                       {"areas", json::array({json{{"id", "a0"}, {"key", "k0"}, {"phrases", {"health"}}}})},
                       {"vague", {"get fit"}}};
        return GoalCompiledLexicon::fromJson(doc).value();
    }();
    return value;
}

QString typedWords(int characters)
{
    const QString sentence = QStringLiteral("I want to sleep better, read more books every week and walk daily. ");
    QString text;
    while (text.size() < characters)
        text += sentence;
    return text.left(characters);
}

void BM_Tokenize(benchmark::State &state)
{
    const QString text = typedWords(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GoalPresetLexicon::tokenize(text));
}

void BM_LexiconMatch(benchmark::State &state)
{
    const QString text = typedWords(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GoalPresetLexicon::match(lexicon(), text));
}

void BM_SafetyScreen(benchmark::State &state)
{
    static const GoalSafetyRules rules = [] {
        QFile file(QStringLiteral(":/goals/goal-catalog.json"));
        file.open(QIODevice::ReadOnly);
        return GoalSafetyRules::fromJson(json::parse(file.readAll().toStdString()).at("safety")).value();
    }();
    const QString text = typedWords(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GoalBuilderSafety::screen(text, rules));
}

} // namespace

BENCHMARK(BM_Tokenize)->Arg(400)->Arg(800);
BENCHMARK(BM_LexiconMatch)->Arg(400)->Arg(800);
BENCHMARK(BM_SafetyScreen)->Arg(500)->Arg(5000);
BENCHMARK_MAIN();
