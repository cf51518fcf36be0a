#pragma once

#include "PactedKit/Support/Json.h"

namespace pacted {

// A planned or recorded workout ("workouts").
struct Workout
{
    QUuid id;
    QUuid userId;
    QString name;
    std::optional<QString> area;
    std::optional<QString> subtitle;
    std::optional<QString> load;
    bool planned = false;
    std::optional<QString> scheduledFor;
    std::optional<QString> loggedAt;
    std::optional<QString> plannedFor;
    std::optional<QString> status;
    std::optional<QString> healthkitUuid;
    std::optional<QString> activityType;
    std::optional<QString> sourceApp;
    std::optional<double> activeEnergyKcal;
    std::optional<double> durationMin;
    std::optional<double> distanceM;
    std::optional<double> avgHr;
    std::optional<QUuid> matchedSessionId;
    std::optional<double> matchConfidence;
    std::optional<QString> label;
    std::optional<qint64> linkRevision;

    PACTED_RECORD_CODING(Workout)
};
PACTED_RECORD_HASH(Workout)

} // namespace pacted
