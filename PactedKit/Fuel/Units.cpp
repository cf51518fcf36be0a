#include "PactedKit/Fuel/Units.h"

#include "PactedKit/Records/Profile.h"

#include <QtCore/QLocale>

#include <cmath>

namespace pacted::Units {

namespace {
// The largest doubles below and above which a whole value fits a signed 64-bit integer.
constexpr double int64Low = -9.223372036854778e18;
constexpr double int64High = 9.223372036854776e18;

QString format(const char *pattern, double value) { return QString::asprintf(pattern, value); }
} // namespace

QString rawValue(UnitSystem system)
{
    return system == UnitSystem::metric ? QStringLiteral("metric") : QStringLiteral("imperial");
}

std::optional<UnitSystem> fromRaw(const QString &raw)
{
    if (raw == QLatin1String("metric"))
        return UnitSystem::metric;
    if (raw == QLatin1String("imperial"))
        return UnitSystem::imperial;
    return std::nullopt;
}

bool localePrefersMetric() { return QLocale::system().measurementSystem() == QLocale::MetricSystem; }

bool usesMetricUnits(const Profile *profile, bool localeMetric)
{
    if (profile && profile->unitSystem)
        if (const auto system = fromRaw(*profile->unitSystem))
            return *system == UnitSystem::metric;
    return localeMetric;
}

bool usesMetricUnits(const Profile *profile) { return usesMetricUnits(profile, localePrefersMetric()); }

UnitSystem preferredSystem(const Profile *profile)
{
    return usesMetricUnits(profile) ? UnitSystem::metric : UnitSystem::imperial;
}

double kilogramsToPounds(double kilograms) { return kilograms * poundsPerKilogram; }
double poundsToKilograms(double pounds) { return pounds / poundsPerKilogram; }
QString weightUnitLabel(UnitSystem system) { return system == UnitSystem::metric ? QStringLiteral("kg") : QStringLiteral("lb"); }

double displayWeight(UnitSystem system, double kilograms)
{
    return system == UnitSystem::metric ? kilograms : kilogramsToPounds(kilograms);
}

std::optional<qint64> roundedInteger(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value);
    if (!(rounded > int64Low && rounded < int64High))
        return std::nullopt;
    return qint64(rounded);
}

QString weightText(UnitSystem system, bool withUnit, double kilograms)
{
    double v = displayWeight(system, kilograms);
    if (!std::isfinite(v))
        return unavailableText;
    if (std::fabs(v) <= 1.7976931348623158e307)
        v = std::round(v * 10) / 10;
    const bool whole = v == std::trunc(v);
    QString text;
    if (v > int64Low && v < int64High && whole)
        text = QString::number(qint64(v));
    else
        text = format(whole ? "%.3g" : "%.1f", v);
    if (withUnit)
        text += QLatin1Char(' ') + weightUnitLabel(system);
    return text;
}

std::optional<FeetAndInches> feetAndInches(double cm)
{
    const double totalInches = cm / centimetersPerInch;
    if (!std::isfinite(totalInches) || !(totalInches > int64Low && totalInches < int64High))
        return std::nullopt;
    qint64 feet = qint64(std::trunc(totalInches / inchesPerFoot));
    const auto inches = roundedInteger(totalInches - double(feet) * inchesPerFoot);
    if (!inches)
        return std::nullopt;
    if (*inches == 12)
        return FeetAndInches{feet + 1, 0};
    return FeetAndInches{feet, *inches};
}

double centimeters(qint64 feet, qint64 inches) { return (double(inches) + double(feet) * inchesPerFoot) * centimetersPerInch; }

QString heightText(UnitSystem system, double cm)
{
    if (system == UnitSystem::metric) {
        const auto rounded = roundedInteger(cm);
        return rounded ? QString::number(*rounded) + QStringLiteral(" cm") : unavailableText;
    }
    const auto parts = feetAndInches(cm);
    if (!parts)
        return unavailableText;
    return QStringLiteral("%1\u2032%2\u2033").arg(parts->feet).arg(parts->inches);
}

double metersToMiles(double meters) { return meters / metersPerMile; }

QString distanceText(UnitSystem system, bool onePlace, double meters)
{
    if (!std::isfinite(meters))
        return unavailableText;
    if (system == UnitSystem::metric) {
        if (meters >= metersPerKilometer)
            return format(onePlace ? "%.1f km" : "%.2f km", meters / metersPerKilometer);
        const auto rounded = roundedInteger(meters);
        return rounded ? QString::number(*rounded) + QStringLiteral(" m") : unavailableText;
    }
    const double miles = metersToMiles(meters);
    if (miles >= 0.1)
        return format(onePlace ? "%.1f mi" : "%.2f mi", miles);
    const auto feet = roundedInteger(meters * feetPerMeter);
    return feet ? QString::number(*feet) + QStringLiteral(" ft") : unavailableText;
}

} // namespace pacted::Units
