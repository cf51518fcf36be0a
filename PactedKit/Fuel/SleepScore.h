#pragma once

// One person's nights of sleep: the score of a night from its minutes and the
// midpoints of recent nights, the night key an instant belongs to, which stored
// sleep day is last night, the zone a night is shown in and its span text.
// Pure value logic: no clock, no settings, no files.

#include "PactedKit/Records/HealthDays.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

namespace pacted {

namespace SleepScore {

inline constexpr double durationWeight = 0.35;
inline constexpr double efficiencyWeight = 0.2;
inline constexpr double restfulnessWeight = 0.15;
inline constexpr double stagesWeight = 0.2;
inline constexpr double consistencyWeight = 0.1;

struct Input
{
    double asleepMin = 0;
    double inBedMin = 0;
    double coreMin = 0; // carried; no component reads it
    double deepMin = 0;
    double remMin = 0;
    double awakeMin = 0;
    qint64 awakenings = 0;
    // Midpoints of recent nights in milliseconds since the epoch (read on the UTC clock)...
    std::vector<double> midpointsMs;
    // ...or, when given, in minutes after local midnight.
    std::optional<std::vector<double>> midpointLocalMinutes;
};

struct Breakdown
{
    qint64 score = 0;
    qint64 duration = 0;
    qint64 efficiency = 0;
    qint64 restfulness = 0;
    qint64 stages = 0;
    qint64 consistency = 0;
    bool operator==(const Breakdown &) const = default;
};

// The components before rounding, each in 0...100 for finite input.
double durationComponent(double asleepMin);
double efficiencyComponent(double asleepMin, double inBedMin);
double restfulnessComponent(qint64 awakenings, double awakeMin);
double stagesComponent(double deepMin, double remMin, double asleepMin);
double consistencyComponent(const Input &input);

// Every part rounded, halves away from zero; a part that is not a finite number
// (from input that is not) counts as 0.
Breakdown compute(const Input &input);

} // namespace SleepScore

namespace SleepNightChronology {

// "yyyy-MM-dd" of the instant in the zone, after moving it back by the day boundary.
QString nightKey(const QDateTime &instant, const QTimeZone &zone);
// The zone the record names when the system knows it, else the fallback.
QTimeZone timeZone(const SleepDay &day, const QTimeZone &fallback);
// The record that counts as last night at `now`: dated today or yesterday in its
// own zone, ended no later than now, the latest end winning.
std::optional<SleepDay> lastNight(const std::vector<SleepDay> &days, const QDateTime &now, const QTimeZone &zone);
// "10:45 PM – 6:50 AM" in the locale's clock style; none without both ends or
// with the end before the start.
std::optional<QString> spanText(const SleepDay &day, const QLocale &locale, const QTimeZone &fallback);

} // namespace SleepNightChronology

} // namespace pacted
