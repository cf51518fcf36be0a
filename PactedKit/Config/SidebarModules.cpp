#include "PactedKit/Config/SidebarModules.h"

#include "PactedKit/Support/UuidText.h"
#include "PactedKit/Support/Settings.h"

namespace pacted {

QString rawValue(OptionalSidebarModule module)
{
    return module == OptionalSidebarModule::habits ? QStringLiteral("habits") : QStringLiteral("body");
}

ModuleGate gate(OptionalSidebarModule module)
{
    return module == OptionalSidebarModule::habits ? ModuleGate::habits : ModuleGate::body;
}

SidebarModuleUsage SidebarModuleUsage::derive(const QList<Habit> &habits, bool anyMealLogged, int workouts, int lifts,
                                              int weightLogs, int activityDays, int sleepDays, int otherCount)
{
    SidebarModuleUsage usage;
    for (const Habit &h : habits) {
        if (h.active) {
            usage.hasEnabledHabit = true;
            break;
        }
    }
    usage.usesBody = anyMealLogged || workouts > 0 || lifts > 0 || weightLogs > 0 || activityDays > 0
        || sleepDays > 0 || otherCount > 0;
    return usage;
}

bool SidebarModuleUsage::uses(OptionalSidebarModule module) const
{
    return module == OptionalSidebarModule::body ? usesBody : hasEnabledHabit;
}

SidebarModulePreferences SidebarModulePreferences::parse(const std::optional<JSONObject> &settings)
{
    SidebarModulePreferences p;
    if (!settings)
        return p;
    auto it = settings->find(settingsKey());
    if (it == settings->end() || !it->second.isObject())
        return p;
    const JSONObject &object = it->second.object();
    for (auto module : {OptionalSidebarModule::habits, OptionalSidebarModule::body}) {
        auto m = object.find(rawValue(module));
        if (m != object.end() && m->second.isBool())
            p.choices[module] = m->second.boolValue();
    }
    return p;
}

std::optional<bool> SidebarModulePreferences::choice(OptionalSidebarModule module) const
{
    auto it = choices.find(module);
    if (it == choices.end())
        return std::nullopt;
    return it->second;
}

SidebarModulePreferences SidebarModulePreferences::setting(OptionalSidebarModule module, bool show) const
{
    SidebarModulePreferences copy = *this;
    copy.choices[module] = show;
    return copy;
}

JSONObject SidebarModulePreferences::jsonObject() const
{
    JSONObject o;
    for (const auto &[module, show] : choices)
        o[rawValue(module)] = JSONValue(show);
    return o;
}

bool SidebarModuleVisibility::isVisible(OptionalSidebarModule module, const SidebarModulePreferences &preferences,
                                        const SidebarModuleUsage &usage)
{
    if (const auto choice = preferences.choice(module))
        return *choice;
    return module == OptionalSidebarModule::habits ? true : usage.usesBody;
}

QSet<OptionalSidebarModule> SidebarModuleVisibility::modules(const SidebarModulePreferences &preferences,
                                                              const SidebarModuleUsage &usage)
{
    QSet<OptionalSidebarModule> shown;
    for (auto module : {OptionalSidebarModule::habits, OptionalSidebarModule::body}) {
        if (isVisible(module, preferences, usage))
            shown.insert(module);
    }
    return shown;
}

namespace {
bool dayBeforeCutoff(const QString &text)
{
    if (text.size() < 10)
        return false;
    const QString day = text.left(10);
    for (int i = 0; i < 10; ++i) {
        const QChar c = day[i];
        if (i == 4 || i == 7) {
            if (c != QLatin1Char('-'))
                return false;
        } else if (c.category() != QChar::Number_DecimalDigit) {
            return false;
        }
    }
    return day < QLatin1String(HabitsMovedNoticePolicy::cutoffDay);
}
} // namespace

bool HabitsMovedNoticePolicy::isDue(const QList<Habit> &habits, const QList<HabitLog> &logs)
{
    for (const Habit &h : habits) {
        if (h.createdAt && dayBeforeCutoff(*h.createdAt))
            return true;
    }
    for (const HabitLog &log : logs) {
        if (dayBeforeCutoff(log.date))
            return true;
    }
    return false;
}

QStringList HabitsMovedNoticeLedger::read() const
{
    const auto value = m_defaults.array(QString::fromLatin1(key));
    QStringList out;
    if (!value || !value->is_array())
        return out;
    for (const auto &e : *value) {
        if (!e.is_string())
            return {};
        out.append(QString::fromStdString(e.get<std::string>()));
    }
    return out;
}

bool HabitsMovedNoticeLedger::hasShown(const std::optional<QUuid> &account) const
{
    if (!account)
        return true;
    return read().contains(uuidLower(*account));
}

void HabitsMovedNoticeLedger::markShown(const QUuid &account)
{
    QStringList ids = read();
    const QString id = uuidLower(account);
    ids.removeAll(id);
    ids.append(id);
    while (ids.size() > 50)
        ids.removeFirst();
    nlohmann::json array = nlohmann::json::array();
    for (const QString &s : ids)
        array.push_back(s.toStdString());
    m_defaults.set(QString::fromLatin1(key), array);
}

bool HabitsMovedNoticeLedger::consume(const std::optional<QUuid> &account, const QList<Habit> &habits,
                                      const QList<HabitLog> &logs)
{
    if (!account)
        return false;
    const bool due = HabitsMovedNoticePolicy::isDue(habits, logs);
    const bool shown = hasShown(account);
    if (!HabitsMovedNoticePolicy::shouldShow(due, shown))
        return false;
    markShown(*account);
    return true;
}

QList<ModuleGate> AssistantAvailability::requiredModules(bool includeBody)
{
    QList<ModuleGate> list{ModuleGate::calendar, ModuleGate::notes, ModuleGate::tasks};
    if (includeBody)
        list.append(ModuleGate::body);
    list.append(ModuleGate::habits);
    return list;
}

QString AssistantAvailability::moduleName(ModuleGate g)
{
    switch (g) {
    case ModuleGate::body: return QStringLiteral("Body");
    case ModuleGate::calendar: return QStringLiteral("Calendar");
    case ModuleGate::notes: return QStringLiteral("Notes");
    case ModuleGate::tasks: return QStringLiteral("Tasks");
    case ModuleGate::habits: return QStringLiteral("Habits");
    case ModuleGate::windDown: return QStringLiteral("Wind down");
    }
    return {};
}

QString AssistantAvailability::moduleList(const QList<ModuleGate> &modules)
{
    QStringList names;
    for (ModuleGate g : modules)
        names.append(moduleName(g));
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return names.first();
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

std::optional<QString> AssistantAvailability::blockedMessage(bool onDeviceOnly, std::optional<qint64> consentVersion,
                                                             bool isReachable, const QList<ModuleGate> &disabled)
{
    if (consentVersion != std::optional<qint64>(currentCloudAIConsentVersion))
        return QStringLiteral("Cloud AI is off. Turn it on in Settings to ask Pacted.");
    if (onDeviceOnly)
        return QStringLiteral("Cloud AI is off on this device. Turn off On-device only in Settings to ask Pacted.");
    if (disabled.isEmpty()) {
        if (isReachable)
            return std::nullopt;
        return QStringLiteral("Connect to the internet to ask Pacted.");
    }
    return QStringLiteral("Turn on ") + moduleList(disabled) + QStringLiteral(" to ask Pacted.");
}

QString CoachPresentation::primaryActionTitle(const std::optional<QString> &goalID)
{
    return goalID ? QStringLiteral("Check in") : QStringLiteral("Build a goal");
}

} // namespace pacted
