#include "PactedKit/Records/Habit.h"

namespace pacted {

namespace {

const auto &habitFields()
{
    using T = Habit;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("label", &T::label, Rule::Required),
        field("category", &T::category, Rule::Required),
        field("position", &T::position, Rule::Required),
        field("active", &T::active, Rule::Required),
        field("kind", &T::kind, Rule::Tolerant),
        field("if_then", &T::ifThen, Rule::Tolerant),
        field("anchor", &T::anchor, Rule::Tolerant),
        field("abstinence_started_on", &T::abstinenceStartedOn, Rule::Tolerant),
        field("goal_id", &T::goalId, Rule::Tolerant),
        field("cadence", &T::cadence, Rule::Tolerant),
        field("weekly_target", &T::weeklyTarget, Rule::Tolerant),
        field("metric", &T::metric, Rule::Tolerant),
        field("plan_needed", &T::planNeeded, Rule::Tolerant),
        field("target_action", &T::targetAction, Rule::Tolerant),
        field("minimum_action", &T::minimumAction, Rule::Tolerant),
        field("recovery_plan", &T::recoveryPlan, Rule::Tolerant),
        field("celebration", &T::celebration, Rule::Tolerant),
        field("review_rule", &T::reviewRule, Rule::Tolerant),
        field("review_after", &T::reviewAfter, Rule::Tolerant),
        field("design_bottleneck", &T::designBottleneck, Rule::Tolerant),
        field("design_source", &T::designSource, Rule::Tolerant),
        field("design_version", &T::designVersion, Rule::Tolerant),
        field("scheduled_time", &T::scheduledTime, Rule::Tolerant),
        field("show_on_calendar", &T::showOnCalendar, Rule::Tolerant),
        field("created_at", &T::createdAt, Rule::Tolerant),
        field("updated_at", &T::updatedAt, Rule::Tolerant),
        field("group_id", &T::groupId, Rule::Tolerant),
        field("schedule_days", &T::scheduleDays, Rule::Tolerant),
        field("pacted_rule", &T::pactedRule, Rule::Tolerant),
    };
    return table;
}

const auto &logFields()
{
    using T = HabitLog;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("habit_id", &T::habitId, Rule::Required),
        field("date", &T::date, Rule::Required),
        field("done", &T::done, Rule::Required),
        field("marked_at", &T::markedAt, Rule::Optional),
        field("marked_via", &T::markedVia, Rule::Optional),
        field("marked_by_label", &T::markedByLabel, Rule::Optional),
        field("marked_accepted_at", &T::markedAcceptedAt, Rule::Optional),
        field("health_receipt_id", &T::healthReceiptId, Rule::Optional),
    };
    return table;
}

const auto &overrideFields()
{
    using T = HabitScheduleOverride;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("habit_id", &T::habitId, Rule::Required),
        field("on_date", &T::onDate, Rule::Required),
        field("scheduled_time", &T::scheduledTime, Rule::Required),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(Habit, habitFields)
PACTED_DEFINE_RECORD_CODING(HabitLog, logFields)
PACTED_DEFINE_RECORD_CODING(HabitScheduleOverride, overrideFields)

std::optional<QString> Habit::chipText() const
{
    if (metric) {
        const QString text = metric->trimmed();
        if (!text.isEmpty())
            return text;
    }
    if (weeklyTarget && *weeklyTarget >= 1)
        return QString::number(*weeklyTarget) + QStringLiteral("× / week");
    if (cadence) {
        const QString text = cadence->trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

QString HabitLog::dayKey(const QUuid &habitID, const QString &date)
{
    return wire::uuidText(habitID) + QLatin1Char('|') + date;
}

} // namespace pacted
