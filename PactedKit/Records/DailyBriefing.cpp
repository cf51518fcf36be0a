#include "PactedKit/Records/DailyBriefing.h"

namespace pacted {

namespace {

const auto &priorityFields()
{
    using T = BriefingPriority;
    static const auto table = std::tuple{
        field("task_id", &T::taskId, Rule::Optional),
        field("title", &T::title, Rule::Required),
        field("why", &T::why, Rule::Optional),
    };
    return table;
}

const auto &taskGroupFields()
{
    using T = BriefingTaskGroup;
    static const auto table = std::tuple{
        field("area", &T::area, Rule::Optional),
        field("label", &T::label, Rule::Optional),
        field("count", &T::count, Rule::Required),
    };
    return table;
}

const auto &eventFields()
{
    using T = BriefingEvent;
    static const auto table = std::tuple{
        field("title", &T::title, Rule::Required),
        field("time", &T::time, Rule::Optional),
        field("prep", &T::prep, Rule::Optional),
    };
    return table;
}

const auto &insightFields()
{
    using T = BriefingInsight;
    static const auto table = std::tuple{
        field("finding", &T::finding, Rule::Required),
        field("action", &T::action, Rule::Optional),
        field("action_kind", &T::actionKind, Rule::Optional),
    };
    return table;
}

const auto &highlightFields()
{
    using T = BriefingHighlight;
    static const auto table = std::tuple{
        field("kind", &T::kind, Rule::Optional),
        field("title", &T::title, Rule::Required),
        field("detail", &T::detail, Rule::Optional),
    };
    return table;
}

const auto &openLoopFields()
{
    using T = BriefingOpenLoop;
    static const auto table = std::tuple{
        field("ref", &T::ref, Rule::Optional),
        field("title", &T::title, Rule::Required),
        field("action", &T::action, Rule::Optional),
        field("stale_days", &T::staleDays, Rule::Optional),
    };
    return table;
}

const auto &briefingFields()
{
    using T = DailyBriefing;
    static const auto table = std::tuple{
        field("v", &T::v, Rule::Tolerant),
        field("greeting", &T::greeting, Rule::Tolerant),
        field("identity_line", &T::identityLine, Rule::Tolerant),
        field("priorities", &T::priorities, Rule::Tolerant),
        field("task_groups", &T::taskGroups, Rule::Tolerant),
        field("tasks_total", &T::tasksTotal, Rule::Tolerant),
        field("morning", &T::morning, Rule::Tolerant),
        field("insights", &T::insights, Rule::Tolerant),
        field("balance_nudge", &T::balanceNudge, Rule::Tolerant),
        field("open_loop", &T::openLoop, Rule::Tolerant),
        field("highlight", &T::highlight, Rule::Tolerant),
    };
    return table;
}

const auto &rowFields()
{
    using T = DailyBriefingRow;
    static const auto table = std::tuple{
        field("user_id", &T::userId, Rule::Required),
        field("brief_date", &T::briefDate, Rule::Required),
        field("brief", &T::brief, Rule::Required),
        field("push_sent", &T::pushSent, Rule::Tolerant),
        field("delivered_at", &T::deliveredAt, Rule::Tolerant),
        field("opened_at", &T::openedAt, Rule::Tolerant),
        field("model", &T::model, Rule::Tolerant),
        field("generated_at", &T::generatedAt, Rule::Tolerant),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(BriefingPriority, priorityFields)
PACTED_DEFINE_RECORD_CODING(BriefingTaskGroup, taskGroupFields)
PACTED_DEFINE_RECORD_CODING(BriefingEvent, eventFields)
PACTED_DEFINE_RECORD_CODING(BriefingInsight, insightFields)
PACTED_DEFINE_RECORD_CODING(BriefingHighlight, highlightFields)
PACTED_DEFINE_RECORD_CODING(BriefingOpenLoop, openLoopFields)
PACTED_DEFINE_RECORD_CODING(DailyBriefing, briefingFields)
PACTED_DEFINE_RECORD_CODING(DailyBriefingRow, rowFields)

Decoded<DailyBriefingReadRow> DailyBriefingReadRow::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    const auto brief = json.find("brief");
    if (brief == json.end() || brief->is_null() || (brief->is_object() && brief->empty()))
        return DailyBriefingReadRow{};
    auto row = DailyBriefingRow::fromJson(json);
    if (!row)
        return tl::unexpected(row.error());
    return DailyBriefingReadRow{std::move(*row)};
}

} // namespace pacted
