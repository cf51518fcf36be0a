#include "PactedKit/Config/AnalyticsEvent.h"

#include <QtCore/QHash>

#include <mutex>

namespace pacted {

namespace {

const char *const kWireNames[] = {
    "app_open",
    "session_start",
    "crash",
    "auth_gate_viewed",
    "auth_completed",
    "onboarding_started",
    "onboarding_step_viewed",
    "onboarding_step_completed",
    "onboarding_step_skipped",
    "onboarding_step_back",
    "onboarding_completed",
    "onboarding_skipped",
    "onboarding_abandoned",
    "onboarding_ai_requested",
    "onboarding_ai_received",
    "onboarding_ai_failed",
    "onboarding_ai_fallback",
    "onboarding_ai_accepted",
    "onboarding_ai_edited",
    "onboarding_ai_rejected",
    "config_generated",
    "config_previewed",
    "config_accepted",
    "config_edited",
    "config_adjusted_no_changes",
    "config_reverted",
    "tab_bar_exposed",
    "tab_selected",
    "app_config_customizer_opened",
    "app_config_saved",
    "app_config_reset",
    "app_config_smart_layout_toggled",
    "app_config_undo",
    "discovery_card_shown",
    "discovery_card_tapped",
    "discovery_card_dismissed",
    "flag_exposure",
    "gate_completed",
    "capture_opened",
    "capture_saved",
    "screen_view",
    "empty_state_impression",
    "capture_dismissed",
    "capture_committed",
    "protocol_completed",
    "habit_completed",
    "habit_uncompleted",
    "focus_started",
    "focus_completed",
    "meal_logged",
    "workout_logged",
    "workout_auto_matched",
    "workout_match_corrected",
    "task_completed",
    "today_viewed",
    "notification_authorization",
    "record_viewed",
    "record_year_opened",
    "record_day_opened",
    "record_method_opened",
    "record_accepted",
    "record_shared",
    "intent_run",
    "nudge_shown",
    "nudge_dismissed",
    "nudge_snoozed",
    "nudge_converted",
    "assistant_lane",
    "bug_report_prompted",
    "bug_report_dismissed",
    "bug_report_submitted",
    "bug_report_failed",
    "widget_present",
    "widget_removed",
    "widget_tap",
    "widget_config",
    "addwidget_prompt",
    "first_capture_committed",
    "starter_step_action",
    "first_todo_captured",
    "first_task_celebrated",
    "first_task_celebration_action",
    "first_capture_reminder_offered",
    "first_capture_reminder_outcome",
    "notif_permission_primed",
    "notif_permission_outcome",
    "onboarding_pill_selected",
    "onboarding_pill_deselected",
    "onboarding_subpick_toggled",
    "onboarding_primary_set",
    "onboarding_thinking_shown",
    "onboarding_ranking_shown",
    "onboarding_followup_answered",
    "onboarding_permission_primed",
    "onboarding_permission_outcome",
    "onboarding_habit_added",
    "onboarding_mantra_set",
    "onboarding_tutorial_step",
    "onboarding_concierge_requested",
    "onboarding_concierge_received",
    "onboarding_concierge_fallback",
    "onboarding_cloud_ai_second_ask",
    "now_impression",
    "now_accepted",
    "now_deferred",
    "settings_item_selected",
    "plan_generated",
    "plan_row_impression",
    "plan_action",
    "plan_dismiss",
    "plan_restore",
    "task_reminder_schedule_failed",
    "skill_invoked",
    "skill_user_created",
    "skill_user_edited",
    "skill_user_disabled",
    "contact_remembered",
    "contact_disambiguation_asked",
    "calendar_invite_confirmed",
    "workplace_seat_resolved",
    "workplace_workspace_created",
    "workplace_invite_sent",
    "workplace_invite_accepted",
    "workplace_project_created",
    "workplace_todo_assigned",
    "workplace_todo_completed",
    "workplace_file_uploaded",
    "workplace_file_opened",
    "workplace_file_deleted",
    "workplace_inbox_opened",
    "workplace_inbox_row_opened",
    "workplace_inbox_row_archived",
    "workplace_search_run",
    "workplace_search_result_opened",
    "goal_builder_opened",
    "goal_builder_area_opened",
    "goal_builder_area_answered",
    "goal_builder_mapped",
    "goal_builder_planned",
    "goal_builder_disambiguated",
    "goal_builder_routed",
    "goal_builder_answered",
    "goal_builder_answer_normalized",
    "goal_builder_edited",
    "goal_builder_bulk_picked",
    "goal_builder_pace_fix",
    "goal_builder_ready",
    "goal_builder_filled",
    "goal_builder_pacted",
    "goal_builder_undone",
    "goal_builder_closed",
    "avatar_selected",
    "today.card.open",
    "today.card.close",
    "today.priority.done",
    "today.priority.reopen",
    "today.step.done",
    "today.step.add",
    "today.time.earlier",
    "today.time.later",
    "today.calendar.add",
    "today.calendar.remove",
    "today.focus.start",
    "today.plan.close",
    "today.plan.reopen",
    "today.comment.add",
    "collab_share_tab_opened",
    "collab_invite_submitted",
    "collab_link_copied",
    "collab_session_started",
    "collab_session_ended",
    "collab_resync",
    "plan_refresh_outcome",
};

static_assert(sizeof(kWireNames) / sizeof(kWireNames[0]) == analyticsEventCount);

std::mutex &sinkLock()
{
    static std::mutex m;
    return m;
}

Analytics::Sink &sinkSlot()
{
    static Analytics::Sink s;
    return s;
}

} // namespace

QString rawValue(AnalyticsEvent event) { return QString::fromLatin1(kWireNames[int(event)]); }

std::optional<AnalyticsEvent> analyticsEventFromRaw(const QString &raw)
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < analyticsEventCount; ++i)
            h.insert(QString::fromLatin1(kWireNames[i]), i);
        return h;
    }();
    auto it = index.constFind(raw);
    if (it == index.constEnd())
        return std::nullopt;
    return AnalyticsEvent(*it);
}

void Analytics::track(AnalyticsEvent event, const QMap<QString, QString> &properties, const QDateTime &at,
                      const std::optional<QUuid> &id)
{
    Sink sink;
    {
        std::lock_guard lock(sinkLock());
        sink = sinkSlot();
    }
    if (sink)
        sink(event, properties, at, id);
}

void Analytics::setSink(Sink sink)
{
    std::lock_guard lock(sinkLock());
    sinkSlot() = std::move(sink);
}

} // namespace pacted
