#pragma once

// The service rows that a goal's progress is kept in: measured entries ("goal_entries")
// and milestones ("goal_milestones"). Ids and timestamps are texts as the service sends
// them; nothing here parses them. Required keys fail a row when missing, null or of the
// wrong type; the optional ones are lenient (a malformed value reads as absent) and are
// left out when absent, never written as null.

#include "PactedKit/Support/Json.h"

namespace pacted {

// One measured progress entry of a goal.
struct GoalEntryRow
{
    QString id;
    QString userId;
    QString goalId;
    double value = 0;
    std::optional<QString> unit;
    QString observedAt;
    // The calendar day of the observation.
    QString observedOn;
    QString kind;
    QString source;
    std::optional<QString> note;
    std::optional<QString> label;
    std::optional<QString> clientId;
    std::optional<QString> deletedAt;
    QString createdAt;
    QString updatedAt;

    PACTED_RECORD_CODING(GoalEntryRow)
};
PACTED_RECORD_HASH(GoalEntryRow)

// One milestone of a goal; `doneAt` stays absent while it is not done.
struct GoalMilestoneRow
{
    QString id;
    QString userId;
    QString goalId;
    QString title;
    qint64 position = 0;
    std::optional<QString> doneAt;
    std::optional<QString> clientId;
    std::optional<QString> deletedAt;
    QString createdAt;
    QString updatedAt;

    PACTED_RECORD_CODING(GoalMilestoneRow)
};
PACTED_RECORD_HASH(GoalMilestoneRow)

} // namespace pacted
