#pragma once

#include "PactedKit/Records/DailyPlan.h"
#include "PactedKit/Records/Goal.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Today/TopThreeAcceptance.h"

#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <functional>
#include <map>
#include <set>

namespace pacted {

// What the pure planners read of the world besides their arguments: the
// person's time zone and locale and the current instant. Tests pin all three.
struct PlanEnvironment
{
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QLocale locale = QLocale();
    QDateTime now = QDateTime::currentDateTimeUtc();
};

namespace GuidedStarterSeat {

inline constexpr qint64 windowHours = 72;
inline const QString captureOneTodoTitle = QStringLiteral("Capture one todo");
inline const QString firstFiveMinutesTitle = QStringLiteral("Your first five minutes");
inline const QString dayTwoReason = QStringLiteral("Your list starts with one line you write");

// The day key of the day the task was created, in `zone`; absent when
// `createdAt` is absent or is no ISO-8601 internet date-time.
std::optional<QString> createdDayKey(const TaskItem &task, const QTimeZone &zone);

// Whether the guided starter window is open: within 72 hours of the account's
// creation and before the person captured anything. `firstCaptured` is asked
// at most once, and only inside the window.
bool windowOpen(const std::optional<QDateTime> &accountCreatedAt,
                const std::function<std::optional<bool>()> &firstCaptured, const QDateTime &now);

} // namespace GuidedStarterSeat

namespace DeterministicDailyPlanBuilder {

inline const QString model = QStringLiteral("pacted.local.top3/1");

// A plan whose model is present, not empty and not the local tag.
bool isServerAuthored(const DailyPlan &plan);

const std::set<QString> &stopWords();

// The lower-cased words of at least three characters that are no stop words.
std::set<QString> planWords(const std::optional<QString> &text, const std::set<QString> &stopWords);

bool matchesGuidance(const TaskItem &task, const std::set<QString> &guidanceWords,
                     const std::set<QString> &stopWords, const std::map<QUuid, QString> &goalTitles);

// The first six words of a text, joined by single spaces.
QString leadingWords(const QString &text);

// The texts the builder offers for a task, best first.
QStringList reasonCandidates(const TaskItem &task, bool goalReasonLeads,
                             const std::map<QUuid, QString> &goalTitles,
                             const std::optional<QUuid> &preferredTaskID, const QString &planDate,
                             const std::set<QString> &guidanceWords, const std::set<QString> &stopWords,
                             const std::optional<QString> &guidance, const PlanEnvironment &environment);

// One plan item per ranked task with its reason; an earlier day's welcome
// starter gets the day-two reason.
std::vector<PlanItem> planItems(const std::vector<TaskItem> &rankedTasks, const QStringList &reasons,
                                const QString &planDate);

struct Input
{
    QUuid userID;
    QString planDate;
    std::optional<QString> identityLine;
    std::optional<QUuid> preferredTaskID;
    std::vector<TaskItem> tasks;
    std::vector<Goal> goals;
    std::optional<QString> guidance;
    QString generatedAt;
    std::optional<QString> modelClaim;
    std::vector<QUuid> leadingTaskIDs;
    bool goalReasonLeads = false;
    // How to tell the day a task was created; GuidedStarterSeat's when empty.
    std::function<std::optional<QString>(const TaskItem &)> createdDayKey;
    std::optional<DailyPlan> standingPlan;
    std::optional<TopThreeAcceptance> acceptance;
    bool keepsServerSeats = false;
    bool starterWindowOpen = false;
};

// Builds the day's plan on the device: ranks the person's open tasks by a
// fixed score, seats up to three (keeping held seats), marks deep work and
// gives each ranked task one reason. Absent only when no task is a candidate.
std::optional<DailyPlan> make(const Input &input, const PlanEnvironment &environment = {});

} // namespace DeterministicDailyPlanBuilder

} // namespace pacted
