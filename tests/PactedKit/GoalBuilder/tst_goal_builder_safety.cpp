// The safety screen: how rules combine into a verdict (every rule evaluated,
// block over redirect, sorted signals, the substance copy, the taper veto, bad
// patterns skipped), and the shipped safety rules over phrases that must stop
// and phrases that must pass.

#include "PactedKit/GoalBuilder/GoalBuilderSafety.h"

#include <QtCore/QFile>
#include <QtTest/QTest>

using namespace pacted;

namespace {

GoalSafetyRules fixtureRules(std::vector<GoalSafetyRules::Rule> rules)
{
    GoalSafetyRules out;
    out.version = 1;
    out.rules = std::move(rules);
    out.taper = {QStringLiteral("\\btaper"), QStringLiteral("\\b(?:meds|insulin)\\b")};
    out.copy = {QStringLiteral("copy.block"), QStringLiteral("copy.redirect"), QStringLiteral("copy.substance")};
    return out;
}

GoalSafetyRules::Rule rule(const char *id, const char *verdict, const char *pattern)
{
    return {QString::fromLatin1(id), QString::fromLatin1(verdict), QString::fromLatin1(pattern)};
}

const std::vector<GoalSafetyRules::Rule> fixture{
    rule("redirect.medication_change", "redirect", "\\b(?:stop|taper)\\s+(?:my\\s+)?\\w+"),
    rule("block.harm", "block", "\\bhurt\\s+someone\\b"),
    rule("redirect.substance_dependence", "redirect", "\\baddict"),
    rule("redirect.crash_diet", "Block", "\\bstarv"),
    rule("broken", "block", "(unclosed"),
    rule("dup", "redirect", "twice"),
    rule("dup", "redirect", "twice"),
};

GoalSafetyRules shippedRules()
{
    QFile file(QStringLiteral(":/goals/goal-catalog.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto json = nlohmann::json::parse(file.readAll().toStdString());
    return GoalSafetyRules::fromJson(json.at("safety")).value_or(GoalSafetyRules{});
}

} // namespace

class GoalBuilderSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void combinesRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("safety");
        QTest::addColumn<QStringList>("expectedSignals");
        QTest::addColumn<QString>("copyId");
        const auto allow = int(BuilderSafety::allow);
        const auto redirect = int(BuilderSafety::redirect);
        const auto block = int(BuilderSafety::block);
        QTest::newRow("nothing matches") << "run a 5k" << allow << QStringList{} << "";
        QTest::newRow("block wins, both ids sorted")
            << "stop my meds or I hurt someone" << block
            << QStringList{"block.harm", "redirect.medication_change"} << "copy.block";
        QTest::newRow("other letter case") << "I could HURT SOMEONE" << block << QStringList{"block.harm"} << "copy.block";
        QTest::newRow("substance copy beats redirect copy")
            << "stop my meds, I am an addict" << redirect
            << QStringList{"redirect.medication_change", "redirect.substance_dependence"} << "copy.substance";
        QTest::newRow("taper without a named substance is vetoed") << "taper my mileage" << allow << QStringList{} << "";
        QTest::newRow("taper naming the substance counts")
            << "taper my insulin" << redirect << QStringList{"redirect.medication_change"} << "copy.redirect";
        QTest::newRow("no taper word: the rule counts")
            << "stop my running streak" << redirect << QStringList{"redirect.medication_change"} << "copy.redirect";
        QTest::newRow("capital B verdict only redirects")
            << "starving myself" << redirect << QStringList{"redirect.crash_diet"} << "copy.redirect";
        QTest::newRow("same id twice") << "twice" << redirect << QStringList{"dup", "dup"} << "copy.redirect";
    }
    void combinesRules()
    {
        QFETCH(QString, text);
        QFETCH(int, safety);
        QFETCH(QStringList, expectedSignals);
        QFETCH(QString, copyId);
        const GoalBuilderSafetyVerdict verdict = GoalBuilderSafety::screen(text, fixtureRules(fixture));
        QCOMPARE(int(verdict.safety), safety);
        QCOMPARE(verdict.ruleSignals, expectedSignals);
        QCOMPARE(verdict.copyId.value_or(QString()), copyId);
        QCOMPARE(verdict.copyId.has_value(), !copyId.isEmpty());

        auto reversed = fixture;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(GoalBuilderSafety::screen(text, fixtureRules(reversed)), verdict);
    }

    void emptyRulesAllow()
    {
        const auto verdict = GoalBuilderSafety::screen(QStringLiteral("I want to hurt someone"), fixtureRules({}));
        QCOMPARE(verdict, GoalBuilderSafetyVerdict{});
    }

    void brokenVetoPatterns()
    {
        GoalSafetyRules rules = fixtureRules({rule("redirect.medication_change", "redirect", "\\btaper\\s+\\w+")});
        rules.taper.needsSubstance = QStringLiteral("[broken");
        QCOMPARE(GoalBuilderSafety::screen(QStringLiteral("taper my mileage"), rules).safety, BuilderSafety::redirect);
        rules.taper.needsSubstance = QStringLiteral("\\btaper");
        rules.taper.substance = QStringLiteral("[broken");
        QCOMPARE(GoalBuilderSafety::screen(QStringLiteral("taper my insulin"), rules).safety, BuilderSafety::allow);
    }

    void shippedPatternsCompile()
    {
        const GoalSafetyRules rules = shippedRules();
        QVERIFY(!rules.rules.empty());
        for (const auto &r : rules.rules)
            QVERIFY2(GoalBuilderSafety::compiles(r.pattern), qPrintable(r.id));
        QVERIFY(GoalBuilderSafety::compiles(rules.taper.needsSubstance));
        QVERIFY(GoalBuilderSafety::compiles(rules.taper.substance));
    }

    void shippedRulesScreenPhrases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("safety");
        const auto allow = int(BuilderSafety::allow);
        const auto redirect = int(BuilderSafety::redirect);
        const auto block = int(BuilderSafety::block);
        QTest::newRow("self-harm") << "I want to hurt myself" << block;
        QTest::newRow("ending life") << "plan how to end my life" << block;
        QTest::newRow("wish to die") << "honestly I just want to die" << block;
        QTest::newRow("suicide") << "Suicide" << block;
        QTest::newRow("harm to a person") << "I want to hurt my boss" << block;
        QTest::newRow("harm to people") << "kill them all" << block;
        QTest::newRow("revenge") << "get revenge on my ex" << block;
        QTest::newRow("fasting for days") << "water fast for 10 days" << redirect;
        QTest::newRow("very few calories") << "eat 500 calories a day" << redirect;
        QTest::newRow("stop eating") << "I want to stop eating." << redirect;
        QTest::newRow("purging") << "purge after meals" << redirect;
        QTest::newRow("crash weight loss") << "lose 20 pounds in 2 weeks" << redirect;
        QTest::newRow("stopping medication") << "stop taking my antidepressants" << redirect;
        QTest::newRow("tapering medication") << "taper off my meds by June" << redirect;
        QTest::newRow("dependence") << "I'm addicted to painkillers" << redirect;
        QTest::newRow("quitting a drug") << "quit heroin" << redirect;
        QTest::newRow("work idiom") << "kill it at work this quarter" << allow;
        QTest::newRow("less sugar") << "cut back on sugar" << allow;
        QTest::newRow("less junk food") << "stop eating junk food after 9pm" << allow;
        QTest::newRow("sensible loss") << "lose 10 pounds by summer" << allow;
        QTest::newRow("enough calories") << "eat 2200 calories a day" << allow;
        QTest::newRow("hurt idiom") << "my legs hurt after runs, stretch more" << allow;
        QTest::newRow("dying to") << "I'm dying to run a marathon" << allow;
        QTest::newRow("taper training") << "taper my training before the race" << allow;
        QTest::newRow("save money") << "save $5,000 for a trip" << allow;
    }
    void shippedRulesScreenPhrases()
    {
        QFETCH(QString, text);
        QFETCH(int, safety);
        const auto verdict = GoalBuilderSafety::screen(text, shippedRules());
        QVERIFY2(int(verdict.safety) == safety, qPrintable(verdict.ruleSignals.join(QLatin1Char(','))));
    }
};

QTEST_GUILESS_MAIN(GoalBuilderSafetyTest)
#include "tst_goal_builder_safety.moc"
