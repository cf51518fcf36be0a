#include "PactedKit/Records/PlanItem.h"

namespace pacted {

namespace {

// An array of strings of which only the relation raw values are kept.
struct RelationsCodec
{
    static Decoded<std::vector<PlanOutcomeRelation>> decode(const nlohmann::json &value)
    {
        auto texts = Codec<std::vector<QString>>::decode(value);
        if (!texts)
            return tl::unexpected(texts.error());
        std::vector<PlanOutcomeRelation> out;
        for (const auto &text : *texts) {
            if (auto relation = enumFromWire<PlanOutcomeRelation>(text))
                out.push_back(*relation);
        }
        return out;
    }
    template <class J = nlohmann::json>
    static J encode(const std::vector<PlanOutcomeRelation> &relations)
    {
        return Codec<std::vector<PlanOutcomeRelation>>::encode<J>(relations);
    }
};

const auto &outcomeFields()
{
    using T = PlanItemOutcome;
    static const auto table = std::tuple{
        field("suggested_title", &T::suggestedTitle, Rule::Required),
        field("goal_id", &T::goalId, Rule::Optional),
        field("member_task_ids", &T::memberTaskIds, Rule::Optional),
        field("supporting_note_ids", &T::supportingNoteIds, Rule::Optional),
        field<RelationsCodec>("relations", &T::relations, Rule::Optional),
    };
    return table;
}

const auto &itemFields()
{
    using T = PlanItem;
    static const auto table = std::tuple{
        field("task_id", &T::taskId, Rule::Required),
        field("reason", &T::reason, Rule::Required),
        field("outcome", &T::outcome, Rule::Tolerant),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(PlanItemOutcome, outcomeFields)
PACTED_DEFINE_RECORD_CODING(PlanItem, itemFields)

ReviewedPlanChoice PlanItem::reviewedChoice() const
{
    if (!outcome)
        return {taskId, std::nullopt, std::nullopt, {}};
    return {taskId, outcome->suggestedTitle, outcome->goalId, outcome->memberTaskIds};
}

std::vector<ReviewedPlanChoice> reviewedChoices(const std::vector<PlanItem> &items)
{
    std::vector<ReviewedPlanChoice> out;
    out.reserve(items.size());
    for (const auto &item : items)
        out.push_back(item.reviewedChoice());
    return out;
}

size_t qHash(const ReviewedPlanChoice &value, size_t seed) noexcept
{
    seed = hashValue(value.taskId, seed);
    seed = hashValue(value.suggestedTitle, seed);
    seed = hashValue(value.goalId, seed);
    return hashValue(value.memberTaskIds, seed);
}

} // namespace pacted
