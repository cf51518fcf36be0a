#include "PactedKit/Fuel/NutritionCatalog.h"

namespace pacted {

namespace NutritionCatalog {

const QList<DietPresetDef> &presets()
{
    static const QList<DietPresetDef> list{
        {"balanced", "Balanced", QStringLiteral("\U0001F37D\uFE0F"),
         QStringLiteral("A flexible, whole-foods baseline \u00B7 enough protein and fiber, easy on the rest. No single food "
                        "group is off the table."),
         {}},
        {"highProtein", "High protein", QStringLiteral("\U0001F357"),
         QStringLiteral("Protein at every meal to hold muscle and stay full, common when training or losing fat."),
         {"moreProtein"}},
        {"mediterranean", "Mediterranean", QStringLiteral("\U0001FAD2"),
         QStringLiteral("Plants, olive oil, fish, and whole grains \u00B7 one of the most studied ways of eating."),
         {"moreFiber", "moreWholeFoods", "plantForward"}},
        {"lowCarb", "Low carb", QStringLiteral("\U0001F951"),
         QStringLiteral("Fewer refined carbs, more protein and fat \u00B7 steadier energy for some people."),
         {"lessAddedSugar", "bluntSugarSpikes", "moreProtein"}},
        {"keto", "Keto", QStringLiteral("\U0001F953"),
         QStringLiteral("Very low carb to keep the body in ketosis \u00B7 sugar and starch are minimized."),
         {"lessAddedSugar", "bluntSugarSpikes"}},
        {"paleo", "Paleo", QStringLiteral("\U0001F356"),
         QStringLiteral("Whole foods only \u00B7 no grains, legumes, or refined sugar."), {"moreWholeFoods", "lessAddedSugar"}},
        {"pescatarian", "Pescatarian", QStringLiteral("\U0001F41F"),
         QStringLiteral("Vegetarian plus fish and seafood \u00B7 plants forward with lean protein."), {"plantForward", "moreFiber"}},
        {"vegetarian", "Vegetarian", QStringLiteral("\U0001F957"),
         QStringLiteral("No meat or fish \u00B7 protein from eggs, dairy, legumes, and soy."), {"plantForward", "moreFiber"}},
        {"vegan", "Vegan", QStringLiteral("\U0001F331"),
         QStringLiteral("No animal products at all \u00B7 for ethics, health, or the planet. Protein and B12 come from plants "
                        "and fortified foods."),
         {"plantForward", "moreFiber", "dairyFree"}},
        {"carnivore", "Carnivore", QStringLiteral("\U0001F969"),
         QStringLiteral("Animal foods only \u00B7 very high protein, almost no carbs or fiber."), {"moreProtein"}},
    };
    return list;
}

const QList<PrincipleDef> &principles()
{
    static const QList<PrincipleDef> list{
        {"moreProtein", "More protein", "Protein keeps you full and protects muscle, especially when training or losing fat.", "science"},
        {"moreFiber", "More fiber", "Fiber steadies blood sugar, feeds your gut, and keeps you full.", "science"},
        {"moreWholeFoods", "Mostly whole foods",
         "Minimally processed food tends to be more filling and nutrient-dense than ultra-processed.", "science"},
        {"lessAddedSugar", "Less added sugar", "Large amounts of added sugar spike and crash your energy.", "science"},
        {"bluntSugarSpikes", "Blunt sugar spikes",
         QStringLiteral("Steadier energy and fewer crashes \u00B7 useful if you watch blood sugar."), "preference"},
        {"lowerSodium", "Lower sodium", "Sodium adds up quietly across packaged and restaurant food.", "science"},
        {"reduceAlcohol", "Less alcohol", "Less alcohol tends to mean better sleep, recovery, and mood.", "preference"},
        {"reduceLateAlcohol", "No late drinking", "A drink late in the day hits sleep hardest.", "preference"},
        {"lighterLateNight", "Lighter evenings", "Lighter meals late at night tend to sit and sleep better.", "preference"},
        {"limitCaffeineLate", "Caffeine before midday", "Caffeine after early afternoon can quietly cost you sleep.", "preference"},
        {"plantForward", "Plant-forward", "More of the plate from plants, whatever else you eat.", "preference"},
        {"dairyFree", "Dairy-free", "Avoiding dairy, by choice or by tolerance.", "preference"},
        {"glutenAware", "Gluten-aware", "Avoiding gluten, by choice or by tolerance.", "preference"},
    };
    return list;
}

std::optional<DietPresetDef> preset(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const auto &entry : presets())
        if (entry.id == *id)
            return entry;
    return std::nullopt;
}

bool isKnownPrinciple(const QString &id)
{
    for (const auto &entry : principles())
        if (entry.id == id)
            return true;
    return false;
}

} // namespace NutritionCatalog

namespace NutritionPreferences {

std::optional<DietPresetDef> preset(const NutritionPrefs &prefs) { return NutritionCatalog::preset(prefs.diet); }

QStringList effectivePrinciples(const NutritionPrefs &prefs)
{
    QStringList joined;
    if (const auto chosen = preset(prefs))
        joined = chosen->principles;
    joined += prefs.principles;
    QStringList unique;
    for (const auto &id : joined)
        if (!unique.contains(id))
            unique.append(id);
    return unique;
}

bool isEmpty(const NutritionPrefs &prefs)
{
    return !prefs.diet && prefs.principles.isEmpty() && prefs.custom.trimmed().isEmpty();
}

} // namespace NutritionPreferences

} // namespace pacted
