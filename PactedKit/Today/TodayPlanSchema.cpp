#include "PactedKit/Today/TodayPlanSchema.h"

namespace pacted {

using namespace todayjson;
using namespace TodayRules;

TodayPlanSchemaAllocationWire TodayPlanSchemaAllocationWire::decode(const nlohmann::json &json)
{
    TodayPlanSchemaAllocationWire out;
    out.taskId = requireNonEmpty(requiredString(json, "task_id"), QStringLiteral("task_id"));
    out.minutes = requirePositive(requiredInteger(json, "minutes"), QStringLiteral("minutes"));
    out.day = requirePlanDate(requiredString(json, "day"), QStringLiteral("day"));
    out.start = requireUTCInstant(requiredString(json, "start"), QStringLiteral("start"));
    out.timezone = requireIANATimeZone(requiredString(json, "timezone"), QStringLiteral("timezone"));
    return out;
}

nlohmann::json TodayPlanSchemaAllocationWire::encode() const
{
    return {{"task_id", text(taskId)}, {"minutes", minutes}, {"day", text(day)},
            {"start", text(start)}, {"timezone", text(timezone)}};
}

TodayPlanSchemaContinuationWire TodayPlanSchemaContinuationWire::decode(const nlohmann::json &json)
{
    TodayPlanSchemaContinuationWire out;
    out.taskId = requireNonEmpty(requiredString(json, "task_id"), QStringLiteral("task_id"));
    out.minutes = requirePositive(requiredInteger(json, "minutes"), QStringLiteral("minutes"));
    out.day = requirePlanDate(requiredString(json, "day"), QStringLiteral("day"));
    return out;
}

nlohmann::json TodayPlanSchemaContinuationWire::encode() const
{
    return {{"task_id", text(taskId)}, {"minutes", minutes}, {"day", text(day)}};
}

TodayPlanSchemaUnscheduledWire TodayPlanSchemaUnscheduledWire::decode(const nlohmann::json &json)
{
    TodayPlanSchemaUnscheduledWire out;
    out.taskId = requireNonEmpty(requiredString(json, "task_id"), QStringLiteral("task_id"));
    out.minutes = requirePositive(requiredInteger(json, "minutes"), QStringLiteral("minutes"));
    return out;
}

nlohmann::json TodayPlanSchemaUnscheduledWire::encode() const
{
    return {{"task_id", text(taskId)}, {"minutes", minutes}};
}

TodayPlanSchemaPriorityWire TodayPlanSchemaPriorityWire::decode(const nlohmann::json &json)
{
    TodayPlanSchemaPriorityWire out;
    out.leadTaskId = requireNonEmpty(requiredString(json, "lead_task_id"), QStringLiteral("lead_task_id"));
    out.memberTaskIds = stringList(present(json, "member_task_ids"));
    requireAtMost(out.memberTaskIds.size(), 4, QStringLiteral("member_task_ids"));
    for (const QString &id : out.memberTaskIds)
        requireNonEmpty(id, QStringLiteral("member_task_ids"));
    out.suggestedTitle = requireShortTitle(requiredString(json, "suggested_title"), QStringLiteral("suggested_title"));
    out.allocations = records<TodayPlanSchemaAllocationWire>(json, "allocations");
    requireAtMostFiveEntries(qsizetype(out.allocations.size()), QStringLiteral("allocations"));
    if (out.allocations.empty())
        fail(QStringLiteral("allocations must hold at least one entry"));
    out.continuations = records<TodayPlanSchemaContinuationWire>(json, "continuations");
    out.unscheduled = records<TodayPlanSchemaUnscheduledWire>(json, "unscheduled");
    out.evidenceIds = stringList(present(json, "evidence_ids"));
    if (const auto &ref = present(json, "session_ref"); !ref.is_null())
        out.sessionRef = TodaySessionRef::decode(ref);
    return out;
}

nlohmann::json TodayPlanSchemaPriorityWire::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["lead_task_id"] = text(leadTaskId);
    out["member_task_ids"] = strings(memberTaskIds);
    out["suggested_title"] = text(suggestedTitle);
    out["allocations"] = encodeRecords(allocations);
    out["continuations"] = encodeRecords(continuations);
    out["unscheduled"] = encodeRecords(unscheduled);
    out["evidence_ids"] = strings(evidenceIds);
    out["session_ref"] = sessionRef ? sessionRef->encode() : nlohmann::json(nullptr);
    return out;
}

TodayPlanSchemaWire TodayPlanSchemaWire::decode(const nlohmann::json &json)
{
    TodayPlanSchemaWire out;
    out.priorities = records<TodayPlanSchemaPriorityWire>(json, "priorities");
    requireAtMost(qsizetype(out.priorities.size()), 3, QStringLiteral("priorities"));
    return out;
}

nlohmann::json TodayPlanSchemaWire::encode() const
{
    return {{"priorities", encodeRecords(priorities)}};
}

TodayExecutionPriority TodayPlanSchema::toExecutionPriority(qsizetype position,
                                                            const TodayPlanSchemaPriorityWire &wire)
{
    std::vector<TodayAllocationEntry> allocations;
    for (const auto &a : wire.allocations)
        allocations.push_back(TodayAllocationEntry::make(a.taskId, a.minutes, a.day, a.start, a.timezone));
    std::vector<TodayExecutionContinuation> continuations;
    for (const auto &c : wire.continuations)
        continuations.push_back(TodayExecutionContinuation::make(c.taskId, c.minutes, c.day));
    std::vector<TodayExecutionUnscheduled> unscheduled;
    for (const auto &u : wire.unscheduled)
        unscheduled.push_back(TodayExecutionUnscheduled::make(u.taskId, u.minutes));
    return TodayExecutionPriority::make(qint64(position) + 1, wire.leadTaskId, wire.memberTaskIds,
                                        wire.suggestedTitle, std::move(allocations),
                                        std::move(continuations), std::move(unscheduled),
                                        wire.evidenceIds, wire.sessionRef);
}

TodayExecutionContract TodayPlanSchema::toExecutionContract(const QString &planDate,
                                                            const TodayPlanSchemaWire &wire)
{
    std::vector<TodayExecutionPriority> priorities;
    for (std::size_t i = 0; i < wire.priorities.size(); ++i)
        priorities.push_back(toExecutionPriority(qsizetype(i), wire.priorities[i]));
    return TodayExecutionContract::make(planDate, std::move(priorities));
}

} // namespace pacted
