#pragma once

// The catalog nutrition preferences are chosen from: ten diet presets and thirteen
// principles with their labels and reasons, and the principles each preset implies.
// Preferences keep every stored text as it came, so a save never erases a diet or a
// principle that a newer client knows and this one does not.

#include "PactedKit/Records/NutritionPrefs.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace pacted {

struct DietPresetDef
{
    QString id;
    QString label;
    QString emoji;
    QString why;
    QStringList principles;
    bool operator==(const DietPresetDef &) const = default;
};

struct PrincipleDef
{
    QString id;
    QString label;
    QString why;
    QString source; // "science" or "preference"
    bool operator==(const PrincipleDef &) const = default;
};

namespace NutritionCatalog {
const QList<DietPresetDef> &presets();
const QList<PrincipleDef> &principles();
// The catalog entry of a known preset id.
std::optional<DietPresetDef> preset(const std::optional<QString> &id);
bool isKnownPrinciple(const QString &id);
} // namespace NutritionCatalog

namespace NutritionPreferences {
std::optional<DietPresetDef> preset(const NutritionPrefs &prefs);
// The preset's principles first, then the person's own (unknown ones kept), no repeats.
QStringList effectivePrinciples(const NutritionPrefs &prefs);
// No diet, no principles and only white space in the own words.
bool isEmpty(const NutritionPrefs &prefs);
} // namespace NutritionPreferences

} // namespace pacted
