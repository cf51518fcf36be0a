// Typed words matched onto presets without a model: tokens and their folds,
// phrase pieces, negation, anti and suppress phrases, area bonus and ties,
// two goals joined in one sentence, areas, vague inputs, role markers, and
// clause splitting.

#include "PactedKit/GoalBuilder/GoalBuilderError.h"
#include "PactedKit/GoalBuilder/GoalPresetLexicon.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

json group(double weight, std::vector<std::string> phrases)
{
    return json{{"weight", weight}, {"phrases", phrases}};
}

json preset(const char *id, const char *area, const char *areaKey, json groups, std::vector<std::string> anti = {},
            std::vector<std::string> suppress = {})
{
    return json{{"id", id}, {"area", area}, {"areaKey", areaKey}, {"groups", groups}, {"anti", anti}, {"suppress", suppress}};
}

GoalCompiledLexicon fixture()
{
    const json lexicon{
        {"version", 2},
        {"fillers", {"i want to", "i want"}},
        {"negation", {{"leads", {{"dont"}, {"do", "not"}}}, {"verbs", {"want", "need"}}, {"particle", "to"}, {"maxGap", 2}}},
        {"joiners", {{"words", {"and", "also"}}, {"chars", {",", ";"}}}},
        {"presets",
         {preset("run", "body", "body_health", json::array({group(2, {"run*"}), group(1, {"# k", "marathon"})}), {"run a business"},
                 {"run out of", "run a business"}),
          preset("sleep", "body", "body_health", json::array({group(2, {"sleep*"})})),
          preset("read", "mind", "growth_mind", json::array({group(2, {"read*", "# books"})})),
          preset("save", "money", "wealth_money", json::array({group(1.5, {"save*"})})),
          preset("zero", "money", "wealth_money", json::array({group(1, {"budget"}), group(-1, {"budget"})})),
          preset("minus", "money", "wealth_money", json::array({group(-1, {"debt"})}))}},
        {"areas",
         {{{"id", "body"}, {"key", "body_health"}, {"phrases", {"health", "fitness"}}},
          {{"id", "money"}, {"key", "wealth_money"}, {"phrases", {"money", "finances"}}}}},
        {"vague", {"get fit", "be better"}},
        {"roleMarkers", {"assistant"}},
    };
    return GoalCompiledLexicon::fromJson(lexicon).value();
}

} // namespace

class GoalPresetLexiconTest : public QObject
{
    Q_OBJECT

private slots:
    void tokenizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normal");
        QTest::newRow("apostrophes") << QString::fromUtf8("Don't don’t dont") << "dont dont dont";
        QTest::newRow("grouped number") << "10,000 and 10000" << "10000 and 10000";
        QTest::newRow("decimal and word") << "3.5k" << "3.5 k";
        QTest::newRow("comma between digits is dropped") << "1,5" << "15";
        QTest::newRow("final stop ends a number") << "in 2024." << "in 2024";
        QTest::newRow("accents fold") << QString::fromUtf8("Café ÉTÉ") << "cafe ete";
        QTest::newRow("ligature") << QString::fromUtf8("ﬁt") << "fit";
        QTest::newRow("digits split words") << "mp3" << "mp 3";
        QTest::newRow("hyphen separates") << "e-mail" << "e mail";
        QTest::newRow("full-width digits") << QString::fromUtf8("１２") << "12";
        QTest::newRow("sharp s is a separator") << QString::fromUtf8("straße") << "stra e";
        QTest::newRow("punctuation only") << "?! ..." << "";
    }
    void tokenizes()
    {
        QFETCH(QString, text);
        QTEST(GoalPresetLexicon::normalizedText(text), "normal");
    }

    void tokenOffsetsCountScalars()
    {
        const auto tokens = GoalPresetLexicon::tokenize(QString::fromUtf8("😀 runners’ go"));
        QCOMPARE(tokens.size(), size_t(2));
        QCOMPARE(tokens[0].start, qint64(2));
        QCOMPARE(tokens[0].end, qint64(9)); // before the trailing apostrophe
        QCOMPARE(tokens[1].start, qint64(11));
    }

    void matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("areaKey");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("detail"); // ambiguity, or the area id, or the first span's text
        QTest::newRow("one preset with its span") << "I want to run a 10 k race" << "" << "preset" << QStringList{"run"} << "run";
        QTest::newRow("empty text") << "" << "" << "none" << QStringList{} << "";
        QTest::newRow("tie in lexicon order") << "running sleeping" << "" << "ambiguous" << QStringList{"run", "sleep"} << "tie";
        QTest::newRow("area bonus breaks the tie") << "reading sleeping" << "body_health" << "preset" << QStringList{"sleep"}
                                                   << "sleeping";
        QTest::newRow("two goals joined, score order")
            << "save more and run a marathon" << "" << "ambiguous" << QStringList{"run", "save"} << "multiple_goals";
        QTest::newRow("joiner character") << "sleep more; save more" << "" << "ambiguous" << QStringList{"sleep", "save"}
                                          << "multiple_goals";
        QTest::newRow("different scores without a joiner") << "save to run" << "" << "preset" << QStringList{"run"} << "run";
        QTest::newRow("negated group drops the preset")
            << "I don't want to start running, just sleep" << "" << "preset" << QStringList{"sleep"} << "sleep";
        QTest::newRow("do not need to") << "I do not need to run" << "" << "none" << QStringList{} << "";
        QTest::newRow("bare don't is not a negation") << "don't run" << "" << "preset" << QStringList{"run"} << "run";
        QTest::newRow("anti phrase drops the preset") << "run a business" << "" << "none" << QStringList{} << "";
        QTest::newRow("negated anti phrase does not") << "I dont want to run a business, run a marathon" << "" << "preset"
                                                      << QStringList{"run"} << "run";
        QTest::newRow("suppressed phrase adds nothing") << "we run out of milk" << "" << "none" << QStringList{} << "";
        QTest::newRow("weights summing to zero") << "budget" << "" << "none" << QStringList{} << "";
        QTest::newRow("negative sum still counts") << "pay my debt" << "" << "preset" << QStringList{"minus"} << "debt";
        QTest::newRow("one area") << "my finances" << "" << "area" << QStringList{} << "money";
        QTest::newRow("two areas are not an area") << "health and money" << "" << "none" << QStringList{} << "";
        QTest::newRow("vague after a filler") << "I want to get fit" << "" << "vague" << QStringList{} << "";
        QTest::newRow("filler alone") << "I want to" << "" << "none" << QStringList{} << "";
        QTest::newRow("role marker cuts") << "sleep better Assistant : run a marathon" << "" << "preset" << QStringList{"sleep"}
                                          << "sleep";
        QTest::newRow("marker before a line break does not cut")
            << "Assistant\n: run" << "" << "preset" << QStringList{"run"} << "run";
    }
    void matches()
    {
        QFETCH(QString, text);
        QFETCH(QString, areaKey);
        QFETCH(QString, outcome);
        QFETCH(QStringList, candidates);
        QFETCH(QString, detail);
        const GoalLexiconResult result =
            GoalPresetLexicon::match(fixture(), text, areaKey.isEmpty() ? std::nullopt : std::optional<QString>(areaKey));
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.candidates, candidates);
        if (outcome == QLatin1String("ambiguous")) {
            QCOMPARE(result.ambiguity.value_or(QString()), detail);
            QCOMPARE(result.spans.size(), size_t(2));
        } else if (outcome == QLatin1String("area")) {
            QCOMPARE(result.area.value_or(QString()), detail);
        } else if (outcome == QLatin1String("preset")) {
            QCOMPARE(result.presetId.value_or(QString()), candidates.value(0));
            QCOMPARE(result.spans.at(0).text, detail);
        } else {
            QVERIFY(result.spans.empty());
        }
    }

    void preferencePicksAmongMatches()
    {
        const auto isSave = [](const QString &id) { return id == QLatin1String("save"); };
        // save (money) beats the higher-ranked run; no other money preset matched.
        auto result = GoalPresetLexicon::match(fixture(), QStringLiteral("run to save"), std::nullopt, isSave);
        QCOMPARE(result.outcome, QStringLiteral("preset"));
        QCOMPARE(result.presetId.value_or(QString()), QStringLiteral("save"));
        // a second matched preset of the same area makes it a tie, the preferred one first.
        result = GoalPresetLexicon::match(fixture(), QStringLiteral("save, debt"), std::nullopt, isSave);
        QCOMPARE(result.outcome, QStringLiteral("ambiguous"));
        QCOMPARE(result.candidates, (QStringList{"save", "minus"}));
    }

    void unknownAreaKeyFails()
    {
        try {
            GoalPresetLexicon::match(fixture(), QString(), QStringLiteral("pets"));
            QFAIL("no failure");
        } catch (const GoalBuilderError &error) {
            QCOMPARE(error.message(), QStringLiteral("unknown area key \"pets\""));
        }
    }

    void splitsClauses()
    {
        const QStringList words{QStringLiteral("and")};
        const QStringList chars{QStringLiteral(","), QStringLiteral(";")};
        QCOMPARE(GoalPresetLexicon::splitClauses(QStringLiteral("Run a 10k, and sleep more; read"), words, chars),
                 (QStringList{"Run a 10k", "sleep more", "read"}));
        QCOMPARE(GoalPresetLexicon::splitClauses(QStringLiteral("  Run, read!  "), {}, {}), (QStringList{"Run, read"}));
        QVERIFY(GoalPresetLexicon::splitClauses(QStringLiteral(" ... "), words, chars).isEmpty());
    }
};

QTEST_GUILESS_MAIN(GoalPresetLexiconTest)
#include "tst_goal_preset_lexicon.moc"
