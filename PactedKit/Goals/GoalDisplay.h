#pragma once

// How a goal's target and numbers read: a value with its unit, a typed number
// in the person's locale, the stored form of a typed target (currency codes in
// minor units, weights in kilograms) and back, the target line, the target the
// goal editor saves, progress the person declared and the purpose line.

#include "PactedKit/Records/Goal.h"
#include "PactedKit/Records/UnitSystem.h"

#include <QtCore/QLocale>
#include <QtCore/QString>

#include <optional>
#include <utility>

namespace pacted::GoalDisplay {

inline constexpr const char *targetNotANumberMessage = "Enter the target as a number.";

// "USD", "EUR", "GBP": values held in minor units.
bool isStoredCurrency(const QString &unit);
// The stored codes and "$" (whole dollars).
bool isDisplayCurrency(const QString &unit);

// Empty for a value that is not finite.
QString formatValue(double value, const std::optional<QString> &unit, UnitSystem unitSystem, int maxFractionDigits,
                    const QLocale &locale);
std::optional<QString> targetText(const Goal &goal, UnitSystem unitSystem, const QLocale &locale);
std::optional<QString> targetPhrase(const Goal &goal, UnitSystem unitSystem, const QLocale &locale = QLocale());
std::optional<double> absoluteTarget(const Goal &goal);

// The goal builder reads amounts the same way.
// A number written with "." and "," separators: a last group of three digits
// makes every separator a thousands separator, a last group of one or two
// digits follows the decimal point (which may not occur earlier); thousands
// separators are one character with three digits in every later group.
// Nothing for anything else.
std::optional<double> readGroupedNumber(const QString &text);

// A typed number: digits with "." and "," read by the locale's decimal
// separator or as grouped digits; spaces and apostrophes ignored; no sign.
std::optional<double> parseNumber(const QString &text, const QLocale &locale);

double storedValue(double typed, const std::optional<QString> &unit, UnitSystem unitSystem);
double enteredValue(double stored, const std::optional<QString> &unit, UnitSystem unitSystem);
QString editableText(double stored, const std::optional<QString> &unit, UnitSystem unitSystem);
QString editorText(double stored, const std::optional<QString> &unit, UnitSystem unitSystem);
double kilograms(double value, const std::optional<QString> &unit);

struct SavedTarget
{
    std::optional<double> value;
    std::optional<QString> unit;

    bool operator==(const SavedTarget &) const = default;
};
// The target the editor saves, or nothing when the typed target is not a
// number. Unchanged texts give the stored target untouched; a typed value is
// read as the editor showed it (pounds for an imperial person's kilograms).
std::optional<SavedTarget> targetToSave(const Goal &goal, const QString &text, const QString &unit, const QString &savedText,
                                        const QString &savedUnit, UnitSystem unitSystem, const QLocale &locale);

std::optional<double> declaredProgress(const Goal &goal);
std::optional<QString> purposeLine(const Goal &goal, const std::optional<QString> &excluding);
QString localeTag(const QLocale &locale);
QLocale locale(const std::optional<QString> &identifier);
bool isActive(const Goal &goal, const QUuid &userId);

} // namespace pacted::GoalDisplay
