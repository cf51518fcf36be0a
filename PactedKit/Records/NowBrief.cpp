#include "PactedKit/Records/NowBrief.h"

#include "PactedKit/Calendar/Temporal.h"

namespace pacted {

namespace {

const auto &stepFields()
{
    using T = NowBriefStep;
    static const auto table = std::tuple{
        field("text", &T::text, Rule::Required),
        field("habit_id", &T::habitId, Rule::Optional),
        field("task_id", &T::taskId, Rule::Optional),
    };
    return table;
}

const auto &outputFields()
{
    using T = NowBriefOutput;
    static const auto table = std::tuple{
        field("kind", &T::kind, Rule::Required),
        field("kicker", &T::kicker, Rule::Required),
        field("title", &T::title, Rule::Required),
        field("why", &T::why, Rule::Required),
        field("steps", &T::steps, Rule::Required),
        field("defer_reasons", &T::deferReasons, Rule::Optional),
        field("valid_minutes", &T::validMinutes, Rule::Required),
    };
    return table;
}

const auto &briefFields()
{
    using T = NowBrief;
    static const auto table = std::tuple{
        field("user_id", &T::userId, Rule::Required),
        field("brief", &T::brief, Rule::Required),
        field("valid_until", &T::validUntil, Rule::Optional),
        field("model", &T::model, Rule::Optional),
        field("generated_at", &T::generatedAt, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(NowBriefStep, stepFields)
PACTED_DEFINE_RECORD_CODING(NowBriefOutput, outputFields)
PACTED_DEFINE_RECORD_CODING(NowBrief, briefFields)

bool NowBrief::isFresh(const QDateTime &instant, const QTimeZone &zone) const
{
    const auto until = Temporal::date(validUntil, zone);
    return until && *until > instant;
}

} // namespace pacted
