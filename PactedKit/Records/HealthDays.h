#pragma once

// The person's body and activity data as the "weight_logs", "activity_days" and
// "sleep_days" tables and the per-account cache hold them. Texts are kept as they come;
// no field is checked against a format.

#include "PactedKit/Support/Json.h"

#include <QtCore/QDateTime>

namespace pacted {

// One body-weight reading.
struct WeightLog
{
    QUuid id;
    QUuid userId;
    double kg = 0;
    QString measuredAt; // ISO 8601 date-time text
    QString source;     // "manual" for readings entered on this device

    // A reading entered on this device: a new id, `now` in UTC to whole seconds, "manual".
    static WeightLog manual(const QUuid &userId, double kg, const QDateTime &now);

    PACTED_RECORD_CODING(WeightLog)
};
PACTED_RECORD_HASH(WeightLog)

// One day's activity totals. Read only: this device never writes the table.
struct ActivityDay
{
    QUuid userId;
    QString date; // "yyyy-MM-dd"
    std::optional<double> basalKcal;
    std::optional<double> activeKcal;
    std::optional<double> steps;
    std::optional<double> distanceM;
    std::optional<double> exerciseMin;
    std::optional<double> workoutActiveKcal;
    std::optional<double> workoutSteps;
    std::optional<double> workoutDistanceM;

    // "<UPPER-CASE USER UUID>#<date>": one identity per person and day.
    QString id() const { return wire::uuidText(userId) + QLatin1Char('#') + date; }

    PACTED_RECORD_CODING(ActivityDay)
};
PACTED_RECORD_HASH(ActivityDay)

// One night's sleep with its stage minutes and scores, filed under a day. Read only.
struct SleepDay
{
    QUuid userId;
    QString date; // "yyyy-MM-dd"
    std::optional<QString> timeZone;
    std::optional<QString> sleepStart;
    std::optional<QString> sleepEnd;
    std::optional<double> inBedMin;
    std::optional<double> asleepMin;
    std::optional<double> coreMin;
    std::optional<double> deepMin;
    std::optional<double> remMin;
    std::optional<double> awakeMin;
    std::optional<double> unspecifiedMin;
    std::optional<qint64> awakenings;
    std::optional<double> efficiency;
    std::optional<double> napMin;
    std::optional<qint64> napCount;
    std::optional<qint64> score;
    std::optional<qint64> scoreDuration;
    std::optional<qint64> scoreEfficiency;
    std::optional<qint64> scoreRestfulness;
    std::optional<qint64> scoreStages;
    std::optional<qint64> scoreConsistency;
    std::optional<QString> source;

    // "<UPPER-CASE USER UUID>#<date>".
    QString id() const { return wire::uuidText(userId) + QLatin1Char('#') + date; }

    PACTED_RECORD_CODING(SleepDay)
};
PACTED_RECORD_HASH(SleepDay)

} // namespace pacted
