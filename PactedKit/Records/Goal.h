#pragma once

#include "PactedKit/Records/GoalBuilderContract.h"
#include "PactedKit/Records/GoalMetricSource.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

// One entry of a goal's built-work list. Read strictly; a bad entry makes the
// goal's whole list absent, never the goal fail.
struct GoalBuiltWork
{
    QString status;
    std::optional<CommitReceipt> receipt;

    PACTED_RECORD_CODING(GoalBuiltWork)
};
PACTED_RECORD_HASH(GoalBuiltWork)

// One row of the service's goals table. Five keys are required; every other
// field is read tolerantly.
struct Goal
{
    QUuid id;
    QUuid userId;
    QString title;
    std::optional<QString> domain;
    std::optional<QString> color;
    std::optional<QString> why;
    std::optional<QString> northStar;
    std::optional<double> progress;
    qint64 position = 0;
    bool archived = false;
    std::optional<QString> goalType;
    std::optional<double> targetValue;
    std::optional<QString> targetUnit;
    std::optional<QString> targetDate;
    std::optional<double> baselineValue;
    std::optional<QString> metricSource;
    std::optional<QString> shape;
    std::optional<QString> variant;
    bool isState = false;
    std::optional<QString> direction;
    std::optional<QString> trackerSource;
    std::optional<QString> trackerMetric;
    std::optional<QString> targetBasis;
    std::optional<QUuid> planNoteId;
    std::optional<GoalCheckinRule> checkinRule;
    std::optional<qint64> builderProtocol;
    std::optional<QString> catalogVersion;
    std::optional<std::vector<GoalBuiltWork>> builtWork;

    // The metric source named by `metricSource`, matched exactly.
    std::optional<GoalMetricSource> metricSourceKind() const;

    PACTED_RECORD_CODING(Goal)
};
PACTED_RECORD_HASH(Goal)

} // namespace pacted
