#include "PactedKit/Today/TodayExecutionContract.h"

#include "PactedKit/Support/Json.h"

namespace pacted {

using namespace todayjson;
using namespace TodayRules;

namespace {

void requireContractPriorities(const std::vector<TodayExecutionPriority> &priorities)
{
    requireAtMost(qsizetype(priorities.size()), 3, QStringLiteral("priorities"));
    requireDistinctLeadsInOrder(priorities, [](const TodayExecutionPriority &p) { return p.ordinal; },
                                QStringLiteral("ordinal"), QStringLiteral("priorities"));
}

} // namespace

void TodayRules::requireMembersOfAllocations(const QStringList &memberTaskIds,
                                             const QString &leadTaskId,
                                             const std::vector<TodayAllocationEntry> &allocations)
{
    const QSet<QString> members(memberTaskIds.begin(), memberTaskIds.end());
    if (members.size() != memberTaskIds.size())
        fail(QStringLiteral("memberTaskIds must not name the same taskId twice"));
    QSet<QString> allocated;
    for (const auto &entry : allocations)
        allocated.insert(entry.taskId);
    allocated.remove(leadTaskId);
    if (allocated != members)
        fail(QStringLiteral("memberTaskIds must name exactly the non-lead taskIds present in "
                            "allocations, no more and no fewer"));
}

// --- allocation -------------------------------------------------------------

TodayAllocationEntry TodayAllocationEntry::make(QString taskId, qint64 minutes, QString day,
                                                QString start, QString timezone,
                                                std::optional<QString> end)
{
    requireNonEmpty(taskId, QStringLiteral("taskId"));
    requirePositive(minutes, QStringLiteral("minutes"));
    requirePlanDate(day, QStringLiteral("day"));
    requireUTCInstant(start, QStringLiteral("start"));
    requireIANATimeZone(timezone, QStringLiteral("timezone"));
    if (end)
        requireUTCInstant(*end, QStringLiteral("end"));
    return {std::move(taskId), minutes, std::move(day), std::move(start), std::move(timezone),
            std::move(end)};
}

TodayAllocationEntry TodayAllocationEntry::decode(const nlohmann::json &json)
{
    TodayAllocationEntry out;
    out.taskId = requireNonEmpty(requiredString(json, "taskId"), QStringLiteral("taskId"));
    out.minutes = requirePositive(requiredInteger(json, "minutes"), QStringLiteral("minutes"));
    out.day = requirePlanDate(requiredString(json, "day"), QStringLiteral("day"));
    out.start = requireUTCInstant(requiredString(json, "start"), QStringLiteral("start"));
    out.timezone = requireIANATimeZone(requiredString(json, "timezone"), QStringLiteral("timezone"));
    out.end = absentString(json, "end");
    if (out.end)
        requireUTCInstant(*out.end, QStringLiteral("end"));
    return out;
}

nlohmann::json TodayAllocationEntry::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["taskId"] = text(taskId);
    out["minutes"] = minutes;
    out["day"] = text(day);
    out["start"] = text(start);
    out["timezone"] = text(timezone);
    if (end)
        out["end"] = text(*end);
    return out;
}

// --- continuation and unscheduled ------------------------------------------

TodayExecutionContinuation TodayExecutionContinuation::make(QString taskId, qint64 minutes, QString day)
{
    requireNonEmpty(taskId, QStringLiteral("taskId"));
    requirePositive(minutes, QStringLiteral("minutes"));
    requirePlanDate(day, QStringLiteral("day"));
    return {std::move(taskId), minutes, std::move(day)};
}

TodayExecutionContinuation TodayExecutionContinuation::decode(const nlohmann::json &json)
{
    TodayExecutionContinuation out;
    out.taskId = requireNonEmpty(requiredString(json, "taskId"), QStringLiteral("taskId"));
    out.minutes = requirePositive(requiredInteger(json, "minutes"), QStringLiteral("minutes"));
    out.day = requirePlanDate(requiredString(json, "day"), QStringLiteral("day"));
    return out;
}

nlohmann::json TodayExecutionContinuation::encode() const
{
    return {{"taskId", text(taskId)}, {"minutes", minutes}, {"day", text(day)}};
}

TodayExecutionUnscheduled TodayExecutionUnscheduled::make(QString taskId, qint64 minutes)
{
    requireNonEmpty(taskId, QStringLiteral("taskId"));
    requirePositive(minutes, QStringLiteral("minutes"));
    return {std::move(taskId), minutes};
}

TodayExecutionUnscheduled TodayExecutionUnscheduled::decode(const nlohmann::json &json)
{
    TodayExecutionUnscheduled out;
    out.taskId = requireNonEmpty(requiredString(json, "taskId"), QStringLiteral("taskId"));
    out.minutes = requirePositive(requiredInteger(json, "minutes"), QStringLiteral("minutes"));
    return out;
}

nlohmann::json TodayExecutionUnscheduled::encode() const
{
    return {{"taskId", text(taskId)}, {"minutes", minutes}};
}

// --- priority ---------------------------------------------------------------

TodayExecutionPriority TodayExecutionPriority::make(
    qint64 ordinal, QString leadTaskId, QStringList memberTaskIds, QString suggestedTitle,
    std::vector<TodayAllocationEntry> allocations, std::vector<TodayExecutionContinuation> continuations,
    std::vector<TodayExecutionUnscheduled> unscheduled, QStringList evidenceIds,
    std::optional<TodaySessionRef> sessionRef)
{
    requireOrdinal(ordinal, QStringLiteral("ordinal"));
    requireNonEmpty(leadTaskId, QStringLiteral("leadTaskId"));
    requireTaskEntries(allocations, QStringLiteral("allocations"));
    requireAtMost(memberTaskIds.size(), 4, QStringLiteral("memberTaskIds"));
    requireMembersOfAllocations(memberTaskIds, leadTaskId, allocations);
    requireShortTitle(suggestedTitle, QStringLiteral("suggestedTitle"));
    return {ordinal,
            std::move(leadTaskId),
            std::move(memberTaskIds),
            std::move(suggestedTitle),
            std::move(allocations),
            std::move(continuations),
            std::move(unscheduled),
            std::move(evidenceIds),
            std::move(sessionRef)};
}

TodayExecutionPriority TodayExecutionPriority::decode(const nlohmann::json &json)
{
    TodayExecutionPriority out;
    out.ordinal = requireOrdinal(requiredInteger(json, "ordinal"), QStringLiteral("ordinal"));
    out.leadTaskId = requireNonEmpty(requiredString(json, "leadTaskId"), QStringLiteral("leadTaskId"));
    out.allocations = records<TodayAllocationEntry>(json, "allocations");
    requireTaskEntries(out.allocations, QStringLiteral("allocations"));
    out.memberTaskIds = stringList(present(json, "memberTaskIds"));
    requireAtMost(out.memberTaskIds.size(), 4, QStringLiteral("memberTaskIds"));
    requireMembersOfAllocations(out.memberTaskIds, out.leadTaskId, out.allocations);
    out.suggestedTitle = requireShortTitle(requiredString(json, "suggestedTitle"),
                                           QStringLiteral("suggestedTitle"));
    out.continuations = records<TodayExecutionContinuation>(json, "continuations");
    out.unscheduled = records<TodayExecutionUnscheduled>(json, "unscheduled");
    out.evidenceIds = stringList(present(json, "evidenceIds"));
    if (const auto &ref = present(json, "sessionRef"); !ref.is_null())
        out.sessionRef = TodaySessionRef::decode(ref);
    return out;
}

nlohmann::json TodayExecutionPriority::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["ordinal"] = ordinal;
    out["leadTaskId"] = text(leadTaskId);
    out["memberTaskIds"] = strings(memberTaskIds);
    out["suggestedTitle"] = text(suggestedTitle);
    out["allocations"] = encodeRecords(allocations);
    out["continuations"] = encodeRecords(continuations);
    out["unscheduled"] = encodeRecords(unscheduled);
    out["evidenceIds"] = strings(evidenceIds);
    out["sessionRef"] = sessionRef ? sessionRef->encode() : nlohmann::json(nullptr);
    return out;
}

// --- contract ---------------------------------------------------------------

TodayExecutionContract TodayExecutionContract::make(QString planDate,
                                                    std::vector<TodayExecutionPriority> priorities)
{
    requirePlanDate(planDate, QStringLiteral("planDate"));
    requireContractPriorities(priorities);
    return {std::move(planDate), std::move(priorities)};
}

TodayExecutionContract TodayExecutionContract::decode(const nlohmann::json &json)
{
    TodayExecutionContract out;
    out.planDate = requirePlanDate(requiredString(json, "planDate"), QStringLiteral("planDate"));
    out.priorities = records<TodayExecutionPriority>(json, "priorities");
    requireContractPriorities(out.priorities);
    return out;
}

nlohmann::json TodayExecutionContract::encode() const
{
    return {{"planDate", text(planDate)}, {"priorities", encodeRecords(priorities)}};
}

} // namespace pacted
