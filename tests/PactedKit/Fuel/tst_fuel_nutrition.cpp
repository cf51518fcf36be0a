#include "PactedKit/Fuel/NutritionCatalog.h"

#include <QtTest/QTest>

using namespace pacted;

class TestFuelNutrition : public QObject
{
    Q_OBJECT
private slots:
    void catalogs()
    {
        QCOMPARE(NutritionCatalog::presets().size(), 10);
        QCOMPARE(NutritionCatalog::principles().size(), 13);
        QCOMPARE(NutritionCatalog::presets().first().id, QStringLiteral("balanced"));
        QCOMPARE(NutritionCatalog::principles().last().id, QStringLiteral("glutenAware"));
        // Every principle a preset implies is in the principle catalog.
        for (const auto &preset : NutritionCatalog::presets())
            for (const auto &id : preset.principles)
                QVERIFY2(NutritionCatalog::isKnownPrinciple(id), qPrintable(preset.id + ": " + id));
        QVERIFY(!NutritionCatalog::preset(QStringLiteral("Keto")));
        QCOMPARE(NutritionCatalog::preset(QStringLiteral("keto"))->label, QStringLiteral("Keto"));
    }
    void effective_data()
    {
        QTest::addColumn<std::optional<QString>>("diet");
        QTest::addColumn<QStringList>("own");
        QTest::addColumn<QStringList>("effective");
        QTest::newRow("low carb and own") << std::optional<QString>("lowCarb") << QStringList{"moreProtein", "glutenAware"}
                                          << QStringList{"lessAddedSugar", "bluntSugarSpikes", "moreProtein", "glutenAware"};
        QTest::newRow("vegan and own") << std::optional<QString>("vegan") << QStringList{"dairyFree", "moreFiber"}
                                       << QStringList{"plantForward", "moreFiber", "dairyFree"};
        QTest::newRow("nothing") << std::optional<QString>() << QStringList{} << QStringList{};
        QTest::newRow("a newer client's values are kept")
            << std::optional<QString>("flexitarian") << QStringList{"moreFiber", "seasonalProduce", "moreFiber"}
            << QStringList{"moreFiber", "seasonalProduce"};
    }
    void effective()
    {
        QFETCH(std::optional<QString>, diet);
        QFETCH(QStringList, own);
        QFETCH(QStringList, effective);
        NutritionPrefs prefs;
        prefs.diet = diet;
        prefs.principles = own;
        QCOMPARE(NutritionPreferences::effectivePrinciples(prefs), effective);
    }
    void emptiness()
    {
        NutritionPrefs prefs;
        prefs.custom = QStringLiteral(" \n\u2003");
        QVERIFY(NutritionPreferences::isEmpty(prefs));
        prefs.diet = QStringLiteral("balanced");
        QVERIFY(!NutritionPreferences::isEmpty(prefs));
        prefs.diet = QStringLiteral("flexitarian");
        QVERIFY(!NutritionPreferences::isEmpty(prefs));
    }
    void unknownValuesSurviveASave()
    {
        const nlohmann::json stored{{"diet", "flexitarian"}, {"principles", {"moreFiber", "seasonalProduce"}}, {"custom", "x"}};
        const auto prefs = NutritionPrefs::fromJson(stored);
        QVERIFY(prefs);
        const auto written = prefs->toJson();
        QCOMPARE(written["diet"].get<std::string>(), std::string("flexitarian"));
        QVERIFY(written["principles"] == (nlohmann::json{"moreFiber", "seasonalProduce"}));
    }
};

QTEST_GUILESS_MAIN(TestFuelNutrition)
#include "tst_fuel_nutrition.moc"
