#pragma once

// The snake-case plan schema of a day plan and its conversion, with a plan
// date supplied by the caller, into the validated execution contract.

#include "PactedKit/Today/TodayExecutionContract.h"

namespace pacted {

struct TodayPlanSchemaAllocationWire
{
    QString taskId;
    qint64 minutes = 0;
    QString day;
    QString start;
    QString timezone;
    bool operator==(const TodayPlanSchemaAllocationWire &) const = default;
    static TodayPlanSchemaAllocationWire decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayPlanSchemaContinuationWire
{
    QString taskId;
    qint64 minutes = 0;
    QString day;
    bool operator==(const TodayPlanSchemaContinuationWire &) const = default;
    static TodayPlanSchemaContinuationWire decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayPlanSchemaUnscheduledWire
{
    QString taskId;
    qint64 minutes = 0;
    bool operator==(const TodayPlanSchemaUnscheduledWire &) const = default;
    static TodayPlanSchemaUnscheduledWire decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayPlanSchemaPriorityWire
{
    QString leadTaskId;
    QStringList memberTaskIds;
    QString suggestedTitle;
    std::vector<TodayPlanSchemaAllocationWire> allocations;
    std::vector<TodayPlanSchemaContinuationWire> continuations;
    std::vector<TodayPlanSchemaUnscheduledWire> unscheduled;
    QStringList evidenceIds;
    std::optional<TodaySessionRef> sessionRef;
    bool operator==(const TodayPlanSchemaPriorityWire &) const = default;
    static TodayPlanSchemaPriorityWire decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayPlanSchemaWire
{
    std::vector<TodayPlanSchemaPriorityWire> priorities;
    bool operator==(const TodayPlanSchemaWire &) const = default;
    static TodayPlanSchemaWire decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

namespace TodayPlanSchema {

// The priority at a 0-based position, under the execution contract's rules.
TodayExecutionPriority toExecutionPriority(qsizetype position, const TodayPlanSchemaPriorityWire &wire);
// The whole plan; the priorities' failures come before the plan date's.
TodayExecutionContract toExecutionContract(const QString &planDate, const TodayPlanSchemaWire &wire);

} // namespace TodayPlanSchema

} // namespace pacted
