#pragma once

// One strength set as the "lifts" table and the per-account cache hold it, and the lift
// arithmetic done on this device.

#include "PactedKit/Support/Json.h"

#include <QtCore/QDateTime>

#include <vector>

namespace pacted {

struct Lift
{
    QUuid id;
    QUuid userId;
    QString exercise;
    double weightKg = 0;
    qint64 reps = 0;
    std::optional<double> e1rm; // estimated one-repetition maximum, kilograms
    QString performedAt;        // ISO 8601 date-time text
    bool isPr = false;          // decided by the service, never on this device
    std::optional<QUuid> goalId;

    // A set logged on this device: a new id, the exercise trimmed, the estimate of
    // LiftMath::estimatedOneRepMax, `now` in UTC to whole seconds and no record flag.
    // None when the trimmed name is empty, the load is not a finite number above zero,
    // the repetitions are below 1, or the estimate overflows.
    static std::optional<Lift> logged(const QUuid &userId, const QString &exercise, double weightKg, qint64 reps,
                                      const std::optional<QUuid> &goalId, const QDateTime &now);

    PACTED_RECORD_CODING(Lift)
};
PACTED_RECORD_HASH(Lift)

namespace LiftMath {

// Brzycki below 37 repetitions, Epley from 37 on, the load itself below 2; rounded to
// one decimal (halves away from zero). May overflow to a non-finite value.
double estimatedOneRepMax(double weightKg, qint64 reps);
// Epley alone from 2 repetitions on, the load itself below 2; rounded to one decimal.
double epleyEstimate(double weightKg, qint64 reps);
// The highest estimate among the lifts that carry one.
std::optional<double> bestE1rm(const std::vector<Lift> &lifts);
// Progress from `baseline` (0 when absent) to `target`, within 0...1. A target at or
// below the baseline counts as reached (1) once `current` is at it, else absent.
std::optional<double> goalProgress(std::optional<double> baseline, std::optional<double> target,
                                   std::optional<double> current);

} // namespace LiftMath

} // namespace pacted
