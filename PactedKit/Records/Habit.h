#pragma once

#include "PactedKit/Records/GoalBuilderContract.h"
#include "PactedKit/Support/Json.h"

#include <vector>

namespace pacted {

// One row of the service's habits table. Six keys are required; the design
// source, design version and calendar flag fall back to fixed defaults;
// every other defect of a row only makes that field absent.
struct Habit
{
    QUuid id;
    QUuid userId;
    QString label;
    QString category;
    qint64 position = 0;
    bool active = false;
    std::optional<QString> kind;
    std::optional<QString> ifThen;
    std::optional<QString> anchor;
    std::optional<QString> abstinenceStartedOn;
    std::optional<QUuid> goalId;
    std::optional<QString> cadence;
    std::optional<qint64> weeklyTarget;
    std::optional<QString> metric;
    std::optional<QString> planNeeded;
    std::optional<QString> targetAction;
    std::optional<QString> minimumAction;
    std::optional<QString> recoveryPlan;
    std::optional<QString> celebration;
    std::optional<QString> reviewRule;
    std::optional<QString> reviewAfter;
    std::optional<QString> designBottleneck;
    QString designSource = QStringLiteral("manual");
    qint64 designVersion = 1;
    std::optional<QString> scheduledTime;
    bool showOnCalendar = true;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QUuid> groupId;
    std::optional<std::vector<qint64>> scheduleDays;
    std::optional<BreakRule> pactedRule;

    // A short chip text: the trimmed metric, else "N× / week", else the
    // trimmed cadence; absent when none of them says anything.
    std::optional<QString> chipText() const;
    const QString &presentableLabel() const { return label; }

    PACTED_RECORD_CODING(Habit)
};
PACTED_RECORD_HASH(Habit)

// Whether a habit was done on one day, and who or what marked it.
struct HabitLog
{
    QUuid id;
    QUuid userId;
    QUuid habitId;
    QString date;
    bool done = false;
    std::optional<QString> markedAt;
    std::optional<QString> markedVia;
    std::optional<QString> markedByLabel;
    std::optional<QString> markedAcceptedAt;
    std::optional<QUuid> healthReceiptId;

    // "<UPPER-CASE HABIT UUID>|<date>"
    static QString dayKey(const QUuid &habitID, const QString &date);

    PACTED_RECORD_CODING(HabitLog)
};
PACTED_RECORD_HASH(HabitLog)

// A different scheduled time for one habit on one day.
struct HabitScheduleOverride
{
    QUuid id;
    QUuid userId;
    QUuid habitId;
    QString onDate;
    QString scheduledTime;

    PACTED_RECORD_CODING(HabitScheduleOverride)
};
PACTED_RECORD_HASH(HabitScheduleOverride)

} // namespace pacted
