#pragma once

// The briefing the service prepares each day ("daily_briefings", one row per person and
// brief date). The briefing reads leniently, every field falling back on its own; its
// elements read strictly, and one bad element empties its list, not the briefing.

#include "PactedKit/Records/AreaBalance.h"

namespace pacted {

struct BriefingPriority
{
    std::optional<QString> taskId;
    QString title;
    std::optional<QString> why;

    PACTED_RECORD_CODING(BriefingPriority)
};
PACTED_RECORD_HASH(BriefingPriority)

struct BriefingTaskGroup
{
    std::optional<QString> area;
    std::optional<QString> label;
    qint64 count = 0;

    PACTED_RECORD_CODING(BriefingTaskGroup)
};
PACTED_RECORD_HASH(BriefingTaskGroup)

struct BriefingEvent
{
    QString title;
    std::optional<QString> time;
    std::optional<QString> prep;

    PACTED_RECORD_CODING(BriefingEvent)
};
PACTED_RECORD_HASH(BriefingEvent)

struct BriefingInsight
{
    QString finding;
    std::optional<QString> action;
    std::optional<QString> actionKind;

    PACTED_RECORD_CODING(BriefingInsight)
};
PACTED_RECORD_HASH(BriefingInsight)

struct BriefingHighlight
{
    std::optional<QString> kind;
    QString title;
    std::optional<QString> detail;

    PACTED_RECORD_CODING(BriefingHighlight)
};
PACTED_RECORD_HASH(BriefingHighlight)

struct BriefingOpenLoop
{
    std::optional<QString> ref;
    QString title;
    std::optional<QString> action;
    std::optional<qint64> staleDays;

    PACTED_RECORD_CODING(BriefingOpenLoop)
};
PACTED_RECORD_HASH(BriefingOpenLoop)

// Fails only when the value is not a JSON object.
struct DailyBriefing
{
    qint64 v = 1;
    std::optional<QString> greeting;
    std::optional<QString> identityLine;
    std::vector<BriefingPriority> priorities;
    std::vector<BriefingTaskGroup> taskGroups;
    qint64 tasksTotal = 0;
    std::vector<BriefingEvent> morning;
    std::vector<BriefingInsight> insights;
    std::optional<AreaBalance> balanceNudge;
    std::optional<BriefingOpenLoop> openLoop;
    std::optional<BriefingHighlight> highlight;

    PACTED_RECORD_CODING(DailyBriefing)
};
PACTED_RECORD_HASH(DailyBriefing)

// One row of "daily_briefings", identified by its brief date.
struct DailyBriefingRow
{
    QUuid userId;
    QString briefDate;
    DailyBriefing brief;
    bool pushSent = false;
    std::optional<QString> deliveredAt;
    std::optional<QString> openedAt;
    std::optional<QString> model;
    std::optional<QString> generatedAt;

    const QString &id() const { return briefDate; }

    PACTED_RECORD_CODING(DailyBriefingRow)
};
PACTED_RECORD_HASH(DailyBriefingRow)

// A briefing row as read: no row when its "brief" is missing, null or an empty object
// (nothing else of the object is read then); otherwise the whole object as a row, whose
// failure fails the read.
struct DailyBriefingReadRow
{
    std::optional<DailyBriefingRow> row;

    static Decoded<DailyBriefingReadRow> fromJson(const nlohmann::json &json);
};

} // namespace pacted
