#pragma once

#include "PactedKit/Support/Json.h"

#include <vector>

namespace pacted {

// How an outcome relates its tasks; coded as its raw value.
enum class PlanOutcomeRelation { explicitGoalLink, sourceNoteLink, suggestedTheme };

template <>
struct WireNames<PlanOutcomeRelation>
{
    static constexpr std::pair<PlanOutcomeRelation, const char *> names[] = {
        {PlanOutcomeRelation::explicitGoalLink, "explicit_goal_link"},
        {PlanOutcomeRelation::sourceNoteLink, "source_note_link"},
        {PlanOutcomeRelation::suggestedTheme, "suggested_theme"},
    };
};

inline size_t qHash(PlanOutcomeRelation value, size_t seed = 0) noexcept
{
    return qHash(enumToWire(value), seed);
}

// A titled result that groups several tasks of a plan.
struct PlanItemOutcome
{
    QString suggestedTitle;
    std::optional<QUuid> goalId;
    std::vector<QUuid> memberTaskIds;
    std::vector<QUuid> supportingNoteIds;
    // Read as strings; strings that name no relation are dropped.
    std::vector<PlanOutcomeRelation> relations;

    PACTED_RECORD_CODING(PlanItemOutcome)
};
PACTED_RECORD_HASH(PlanItemOutcome)

// The part of a plan item that the person reviews; never travels.
struct ReviewedPlanChoice
{
    QUuid taskId;
    std::optional<QString> suggestedTitle;
    std::optional<QUuid> goalId;
    std::vector<QUuid> memberTaskIds;

    bool operator==(const ReviewedPlanChoice &) const = default;
};
size_t qHash(const ReviewedPlanChoice &value, size_t seed = 0) noexcept;

// One chosen task of a plan with the reason it was chosen. A malformed
// outcome never fails its item: it reads as absent.
struct PlanItem
{
    QUuid taskId;
    QString reason;
    std::optional<PlanItemOutcome> outcome;

    const QUuid &id() const { return taskId; }
    ReviewedPlanChoice reviewedChoice() const;

    PACTED_RECORD_CODING(PlanItem)
};
PACTED_RECORD_HASH(PlanItem)

std::vector<ReviewedPlanChoice> reviewedChoices(const std::vector<PlanItem> &items);

} // namespace pacted
