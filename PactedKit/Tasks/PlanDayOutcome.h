#pragma once

// Wire records of how a person's days went: one row per planned task and
// plan day, and one row per person and day.

#include "PactedKit/Support/Json.h"

namespace pacted {

enum class REM2PlanSlot { top3, dayChoice, quickWin };
enum class REM2PlanOutcome { doneSameDay, doneLater, open, letGo, tomorrow, deleted };
enum class REM2CompletedBy { person, agent, connection };
enum class REM2ClosureOutcome { done, tomorrow, letGo };
enum class REM2DayClosure { none, closed, reopened };

template <>
struct WireNames<REM2PlanSlot>
{
    static constexpr std::pair<REM2PlanSlot, const char *> names[] = {
        {REM2PlanSlot::top3, "top3"},
        {REM2PlanSlot::dayChoice, "day_choice"},
        {REM2PlanSlot::quickWin, "quick_win"}};
};
template <>
struct WireNames<REM2PlanOutcome>
{
    static constexpr std::pair<REM2PlanOutcome, const char *> names[] = {
        {REM2PlanOutcome::doneSameDay, "done_same_day"}, {REM2PlanOutcome::doneLater, "done_later"},
        {REM2PlanOutcome::open, "open"},                 {REM2PlanOutcome::letGo, "let_go"},
        {REM2PlanOutcome::tomorrow, "tomorrow"},         {REM2PlanOutcome::deleted, "deleted"}};
};
template <>
struct WireNames<REM2CompletedBy>
{
    static constexpr std::pair<REM2CompletedBy, const char *> names[] = {
        {REM2CompletedBy::person, "person"},
        {REM2CompletedBy::agent, "agent"},
        {REM2CompletedBy::connection, "connection"}};
};
template <>
struct WireNames<REM2ClosureOutcome>
{
    static constexpr std::pair<REM2ClosureOutcome, const char *> names[] = {
        {REM2ClosureOutcome::done, "done"},
        {REM2ClosureOutcome::tomorrow, "tomorrow"},
        {REM2ClosureOutcome::letGo, "let_go"}};
};
template <>
struct WireNames<REM2DayClosure>
{
    static constexpr std::pair<REM2DayClosure, const char *> names[] = {
        {REM2DayClosure::none, "none"},
        {REM2DayClosure::closed, "closed"},
        {REM2DayClosure::reopened, "reopened"}};
};

struct REM2PlanDayOutcome
{
    QUuid userID;
    QString planDate;
    REM2PlanSlot slot = REM2PlanSlot::top3;
    QUuid taskID;
    qint64 rank = 0;
    QUuid snapshotID;
    REM2PlanOutcome outcome = REM2PlanOutcome::open;
    std::optional<QString> completedAt;
    std::optional<REM2CompletedBy> completedBy;
    std::optional<REM2ClosureOutcome> closureOutcome;
    qint64 promotedDays = 0;
    QString evaluatedAt;

    PACTED_RECORD_CODING(REM2PlanDayOutcome)
};
PACTED_RECORD_HASH(REM2PlanDayOutcome)

struct REM2PersonActivityDay
{
    QUuid userID;
    QString day;
    QString tz;
    std::optional<qint64> firstActiveMin;
    std::optional<qint64> lastActiveMin;
    qint64 activeHours = 0;
    qint64 fgSessions = 0;
    qint64 uiEvents = 0;
    qint64 captures = 0;
    qint64 tasksCreatedPerson = 0;
    qint64 tasksCreatedAgent = 0;
    qint64 tasksCompletedPerson = 0;
    qint64 tasksCompletedAgent = 0;
    qint64 comments = 0;
    REM2DayClosure closure = REM2DayClosure::none;
    qint64 doTurns = 0;
    qint64 habitMarks = 0;
    qint64 notesTouched = 0;
    qint64 mcpWrites = 0;
    bool active = false;
    QString computedAt;

    PACTED_RECORD_CODING(REM2PersonActivityDay)
};
PACTED_RECORD_HASH(REM2PersonActivityDay)

} // namespace pacted
