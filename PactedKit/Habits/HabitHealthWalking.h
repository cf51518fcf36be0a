#pragma once

// Walking minutes of one habit day from workout samples recorded on another device:
// only walks that lie wholly inside the day and are already over count, overlapping
// walks count once, and each walk is credited at most its own recorded duration. The
// days' results become observations of walking minutes, one per day.

#include "PactedKit/Habits/HabitHealthRecords.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

namespace pacted {

struct HabitHealthWalkingWorkoutSample
{
    QUuid id;
    QDateTime start;
    QDateTime end;
    double durationMin = 0; // as recorded; may be shorter than end - start
    bool isWalking = false;
    bool operator==(const HabitHealthWalkingWorkoutSample &) const = default;
};

struct HabitHealthWalkingDurationResult
{
    QString day;
    double minutes = 0;
    QDateTime periodEnd;
    std::optional<bool> meetsThreshold;
    bool operator==(const HabitHealthWalkingDurationResult &) const = default;
};

namespace HabitHealthWalkingDuration {
inline constexpr int lookbackDays = 14;

// None for an invalid day or reading time, a threshold that is not a positive finite
// number, or a day without a credited walk.
std::optional<HabitHealthWalkingDurationResult> result(const std::vector<HabitHealthWalkingWorkoutSample> &samples,
                                                       const QString &day, const QDateTime &asOf, const QTimeZone &zone,
                                                       std::optional<double> threshold = std::nullopt);
std::optional<HabitHealthObservationWire> observation(const HabitHealthWalkingDurationResult &result,
                                                      const QDateTime &observedAt, const QTimeZone &zone);
// One observation per day with walking minutes, earliest day first.
std::vector<HabitHealthObservationWire> observations(const std::vector<HabitHealthWalkingWorkoutSample> &samples,
                                                     const QDateTime &observedAt, const QTimeZone &zone);
} // namespace HabitHealthWalkingDuration

} // namespace pacted
