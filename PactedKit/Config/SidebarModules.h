#pragma once

#include "PactedKit/Config/AppConfiguration.h"
#include "PactedKit/Records/Habit.h"
#include "PactedKit/Records/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <map>
#include <optional>

namespace pacted {

class SettingsStore;

enum class OptionalSidebarModule { habits, body };
QString rawValue(OptionalSidebarModule module);
ModuleGate gate(OptionalSidebarModule module);
inline size_t qHash(OptionalSidebarModule m, size_t seed = 0) noexcept { return ::qHash(int(m), seed); }

struct SidebarModuleUsage {
    bool hasEnabledHabit = false;
    bool usesBody = false;

    static SidebarModuleUsage derive(const QList<Habit> &habits, bool anyMealLogged, int workouts, int lifts,
                                     int weightLogs, int activityDays, int sleepDays, int otherCount = 0);
    bool uses(OptionalSidebarModule module) const;
};

// The person's explicit show/hide choices, kept in the profile's cadence
// preferences under "sidebar_modules".
struct SidebarModulePreferences {
    std::map<OptionalSidebarModule, bool> choices;

    static QString settingsKey() { return QStringLiteral("sidebar_modules"); }
    static SidebarModulePreferences parse(const std::optional<JSONObject> &settings);
    std::optional<bool> choice(OptionalSidebarModule module) const;
    SidebarModulePreferences setting(OptionalSidebarModule module, bool show) const;
    JSONObject jsonObject() const;
    friend bool operator==(const SidebarModulePreferences &, const SidebarModulePreferences &) = default;
};

namespace SidebarModuleVisibility {
QSet<OptionalSidebarModule> modules(const SidebarModulePreferences &preferences, const SidebarModuleUsage &usage);
bool isVisible(OptionalSidebarModule module, const SidebarModulePreferences &preferences, const SidebarModuleUsage &usage);
} // namespace SidebarModuleVisibility

namespace HabitsMovedNoticePolicy {
inline constexpr const char *cutoffDay = "2026-08-07";
bool isDue(const QList<Habit> &habits, const QList<HabitLog> &logs);
inline bool shouldShow(bool isDue, bool alreadyShown) { return isDue && !alreadyShown; }
} // namespace HabitsMovedNoticePolicy

// Which accounts have seen the one-time notice that habits moved off Today.
class HabitsMovedNoticeLedger {
public:
    static constexpr const char *key = "habits.movedOffTodayNotice.shownAccountIDs";
    explicit HabitsMovedNoticeLedger(SettingsStore &defaults) : m_defaults(defaults) {}
    bool hasShown(const std::optional<QUuid> &account) const;
    void markShown(const QUuid &account);
    bool consume(const std::optional<QUuid> &account, const QList<Habit> &habits, const QList<HabitLog> &logs);

private:
    QStringList read() const;
    SettingsStore &m_defaults;
};

// Why the assistant cannot be asked now, in one sentence (nothing when it can).
namespace AssistantAvailability {
inline constexpr int currentCloudAIConsentVersion = 1;
QList<ModuleGate> requiredModules(bool includeBody);
QString moduleName(ModuleGate gate);
QString moduleList(const QList<ModuleGate> &modules);
std::optional<QString> blockedMessage(bool onDeviceOnly, std::optional<qint64> consentVersion, bool isReachable,
                                      const QList<ModuleGate> &disabledModules);
} // namespace AssistantAvailability

namespace CoachPresentation {
QString primaryActionTitle(const std::optional<QString> &goalID);
} // namespace CoachPresentation

} // namespace pacted
