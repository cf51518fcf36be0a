#pragma once

// Whether a habit's name already states a health measurement ("Sleep at least 7.5 hours
// nightly", "Burn 500 kcal daily", "Walk 30 minutes a day"): a proposed rule with the
// number exactly as written, a refusal for goals that health data cannot measure honestly
// (a calorie deficit, meal intake), or nothing. A proposal never enables a rule by itself.

#include "PactedKit/Habits/HabitHealthRecords.h"

#include <QtCore/QLocale>

namespace pacted {

struct HabitHealthRuleSuggestion
{
    HabitHealthMetric metric = HabitHealthMetric::asleepMin;
    // The number as written in the name, in the unit the person types (hours for sleep).
    QString displayThreshold;

    static std::optional<HabitHealthRuleSuggestion> fromName(const QString &name, const QLocale &locale);
    bool operator==(const HabitHealthRuleSuggestion &) const = default;
};

enum class HabitHealthMeasurementRefusal { calorieDeficit, incompleteMealIntake };

struct HabitHealthMeasurementDecision
{
    enum class Kind { persistable, refused, none };
    Kind kind = Kind::none;
    HabitHealthRuleSuggestion suggestion;
    HabitHealthMeasurementRefusal refusal = HabitHealthMeasurementRefusal::calorieDeficit;

    static HabitHealthMeasurementDecision persistable(HabitHealthRuleSuggestion s) { return {Kind::persistable, s, {}}; }
    static HabitHealthMeasurementDecision refused(HabitHealthMeasurementRefusal r) { return {Kind::refused, {}, r}; }
    static HabitHealthMeasurementDecision none() { return {}; }
    // The sentence shown under the decision; none for `none`.
    std::optional<QString> explanation() const;
    bool operator==(const HabitHealthMeasurementDecision &other) const
    {
        return kind == other.kind && (kind != Kind::persistable || suggestion == other.suggestion)
               && (kind != Kind::refused || refusal == other.refusal);
    }
};

namespace HabitHealthMeasurementAdmission {
HabitHealthMeasurementDecision decision(const QString &name, const QLocale &locale);
std::optional<HabitHealthRuleSuggestion> suggestion(const QString &name, const QLocale &locale);
// The text unchanged when it is a plain positive decimal under the locale: no sign, no
// exponent, no grouping, one separator at most, no leading zero before other digits.
std::optional<QString> positiveDecimalText(const QString &text, const QLocale &locale);
} // namespace HabitHealthMeasurementAdmission

enum class HabitHealthEligibility { eligible, restraint, inactive };

namespace HabitHealthEligibilities {
// A habit to break first, then whether it is active.
inline HabitHealthEligibility of(bool active, bool restraint)
{
    if (restraint)
        return HabitHealthEligibility::restraint;
    return active ? HabitHealthEligibility::eligible : HabitHealthEligibility::inactive;
}
} // namespace HabitHealthEligibilities

} // namespace pacted
