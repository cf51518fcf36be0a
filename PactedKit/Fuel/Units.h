#pragma once

// Metric or imperial: which units a person sees, from their profile's stored
// preference or else the locale, and the conversions and texts of weights,
// heights and distances. Values are kept in kilograms, centimetres and metres;
// only what is shown changes with the unit system.

#include <QtCore/QString>

#include <optional>

namespace pacted {

struct Profile;

enum class UnitSystem { imperial, metric };

namespace Units {

inline constexpr double poundsPerKilogram = 2.2046226218;
inline constexpr double centimetersPerInch = 2.54;
inline constexpr double inchesPerFoot = 12;
inline constexpr double metersPerMile = 1609.344;
inline constexpr double feetPerMeter = 3.280839895;
inline constexpr double metersPerKilometer = 1000;

// Shown in place of a value that is not a finite number or too large to write.
inline const QString unavailableText = QStringLiteral("\u2014");

QString rawValue(UnitSystem system);
std::optional<UnitSystem> fromRaw(const QString &raw);

// The current locale measures in metric.
bool localePrefersMetric();
// "metric" or "imperial" in the profile decide; anything else follows the locale.
bool usesMetricUnits(const Profile *profile);
bool usesMetricUnits(const Profile *profile, bool localeMetric);
UnitSystem preferredSystem(const Profile *profile);

double kilogramsToPounds(double kilograms);
double poundsToKilograms(double pounds);
QString weightUnitLabel(UnitSystem system);
double displayWeight(UnitSystem system, double kilograms);
// One decimal at most: "72 kg", "72.1 kg", "154.3 lb"; an em dash alone for a
// value that is not a finite number.
QString weightText(UnitSystem system, bool withUnit, double kilograms);

struct FeetAndInches
{
    qint64 feet = 0;
    qint64 inches = 0;
    bool operator==(const FeetAndInches &) const = default;
};
// Whole feet and rounded inches; inches that round to 12 carry into the feet.
// None for a height that is not finite or too large to count in whole inches.
std::optional<FeetAndInches> feetAndInches(double centimeters);
double centimeters(qint64 feet, qint64 inches);
// "180 cm" or "5′11″".
QString heightText(UnitSystem system, double centimeters);

double metersToMiles(double meters);
// "1.0 km"/"1.00 km", "999 m", "0.1 mi", "492 ft"; one decimal with `onePlace`.
QString distanceText(UnitSystem system, bool onePlace, double meters);

// Halves away from zero; none when not finite or outside the 64-bit range.
std::optional<qint64> roundedInteger(double value);

} // namespace Units
} // namespace pacted
