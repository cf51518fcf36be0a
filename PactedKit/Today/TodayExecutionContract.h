#pragma once

// The validated plan of one day: up to three priorities, each led by one task
// with its member tasks, allocations of task time, continuations, unscheduled
// time, evidence and an optional session reference. Records exist only valid:
// the constructors and the strict readers apply the same rules in one order.

#include "PactedKit/Today/TodaySessions.h"

namespace pacted {

struct TodayAllocationEntry
{
    QString taskId;
    qint64 minutes = 0;
    QString day;
    QString start;
    QString timezone;
    std::optional<QString> end;

    bool operator==(const TodayAllocationEntry &) const = default;

    static TodayAllocationEntry make(QString taskId, qint64 minutes, QString day, QString start,
                                     QString timezone, std::optional<QString> end = std::nullopt);
    static TodayAllocationEntry decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayExecutionContinuation
{
    QString taskId;
    qint64 minutes = 0;
    QString day;

    bool operator==(const TodayExecutionContinuation &) const = default;

    static TodayExecutionContinuation make(QString taskId, qint64 minutes, QString day);
    static TodayExecutionContinuation decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayExecutionUnscheduled
{
    QString taskId;
    qint64 minutes = 0;

    bool operator==(const TodayExecutionUnscheduled &) const = default;

    static TodayExecutionUnscheduled make(QString taskId, qint64 minutes);
    static TodayExecutionUnscheduled decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayExecutionPriority
{
    qint64 ordinal = 1;
    QString leadTaskId;
    QStringList memberTaskIds;
    QString suggestedTitle;
    std::vector<TodayAllocationEntry> allocations;
    std::vector<TodayExecutionContinuation> continuations;
    std::vector<TodayExecutionUnscheduled> unscheduled;
    QStringList evidenceIds;
    std::optional<TodaySessionRef> sessionRef;

    bool operator==(const TodayExecutionPriority &) const = default;

    static TodayExecutionPriority make(qint64 ordinal, QString leadTaskId, QStringList memberTaskIds,
                                       QString suggestedTitle,
                                       std::vector<TodayAllocationEntry> allocations,
                                       std::vector<TodayExecutionContinuation> continuations,
                                       std::vector<TodayExecutionUnscheduled> unscheduled,
                                       QStringList evidenceIds,
                                       std::optional<TodaySessionRef> sessionRef = std::nullopt);
    static TodayExecutionPriority decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayExecutionContract
{
    QString planDate;
    std::vector<TodayExecutionPriority> priorities;

    bool operator==(const TodayExecutionContract &) const = default;

    static TodayExecutionContract make(QString planDate, std::vector<TodayExecutionPriority> priorities);
    static TodayExecutionContract decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

namespace TodayRules {

// Members: at most one of each id, and exactly the non-lead task ids of the
// allocations.
void requireMembersOfAllocations(const QStringList &memberTaskIds, const QString &leadTaskId,
                                 const std::vector<TodayAllocationEntry> &allocations);

} // namespace TodayRules

} // namespace pacted
