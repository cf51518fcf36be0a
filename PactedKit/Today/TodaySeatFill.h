#pragma once

// Proposals for the open seats of the day's Top 3: first the tasks the local
// day plan names (its leads, then its ranked list), then the tasks captured
// today; and the small seat rules the surfaces around the seats share. Pure
// functions of their arguments; the day is a "yyyy-MM-dd" key compared as text.

#include "PactedKit/Records/Goal.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Today/TodaySnapshot.h"

#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <variant>

namespace pacted::TodaySeatFill {

struct CapturedReason
{
    enum class Kind { goalStep, addedToday };
    Kind kind = Kind::addedToday;
    std::optional<QString> goalTitle; // goalStep only; absent when the goal is not active

    // "A step toward <title>", "A step toward your goal" or "Added today".
    QString text() const;
    bool operator==(const CapturedReason &) const = default;
};

struct Captured
{
    TaskItem task;
    CapturedReason reason;
    bool operator==(const Captured &) const = default;
};

// The welcome starter task of the person, or the welcome seed's starter copy.
bool isStarter(const TaskItem &task);

std::vector<TaskItem> planFill(const QSet<QUuid> &excluded, int filled, const std::vector<QUuid> &leadIds,
                               const std::vector<QUuid> &rankedIds, const std::vector<TaskItem> &tasks,
                               const std::vector<Goal> &goals, const std::optional<QUuid> &owner, const QString &day);
std::vector<Captured> capturedFill(const QSet<QUuid> &excluded, int filled, const QSet<QUuid> &seated,
                                   const std::vector<TaskItem> &tasks, const std::vector<Goal> &goals,
                                   const std::optional<QUuid> &owner, const QString &day, const QSet<QUuid> &pendingInserts,
                                   const QTimeZone &zone = QTimeZone::systemTimeZone());
QSet<QUuid> heldTaskIDs(const std::vector<TodaySnapshotPriority> &priorities);
std::vector<TodaySnapshotPriority> withoutStarterLeads(const std::vector<TodaySnapshotPriority> &priorities,
                                                       const std::vector<TaskItem> &tasks);
bool isStarterTaskID(const QString &idText, const std::vector<TaskItem> &tasks);
int openSeatableCount(const QSet<QUuid> &excluded, const std::vector<TaskItem> &tasks, const std::optional<QUuid> &owner,
                      const QString &day);
bool wasCaptured(const TaskItem &task, const QString &day, bool answerWhenUndated,
                 const QTimeZone &zone = QTimeZone::systemTimeZone());
// Earlier creation text first (a missing one last), then the id text.
bool captureOrder(const TaskItem &a, const TaskItem &b);

// A manually created task's own reason, trimmed; never an agent's.
std::optional<QString> manualWhy(const TaskItem &task);
// The task's reminder falls on the day or before it.
bool reminderFallsBy(const TaskItem &task, const QString &day, const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace pacted::TodaySeatFill
