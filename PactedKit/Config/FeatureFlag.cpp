#include "PactedKit/Config/FeatureFlag.h"

#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/Support/Settings.h"

namespace pacted::FeatureFlags {

namespace {

struct FlagInfo {
    const char *raw;
    bool defaultOn;
};

const FlagInfo kFlags[] = {
    {"onboardingV2", false},        {"dynamicTabs", false},           {"onboardingConcierge", false},
    {"personalizedReveal", false},  {"tabCustomizer", false},         {"skipMinimal", false},
    {"onboardingRhythms", false},   {"emptyStatesV2", false},         {"googleOAuthVerified", false},
    {"onboardingV3", false},        {"onboardingV3Concierge", false}, {"onboardingV3Tutorial", false},
    {"todayMessageBar", false},     {"smartCalendarAI", false},       {"captureMultiItemAgent", false},
    {"habitBuilderV2", false},      {"goalBuilderV3", false},         {"skillsEngine", false},
    {"calendarHero", false},        {"record", false},                {"docsEditor", true},
    {"feature.tasks.assignee", false}, {"feature.asks.create", false}, {"captureNoteTags", false},
    {"todayTopThreeV3", false},     {"top3CalendarScheduling", false}, {"top3GoalProgressV1", false},
    {"dayCurationV1", false},       {"morningReportV1", false},       {"notesDiscoveryV1", false},
    {"notesOrganizationV1", false}, {"onboardingStarterPlanOff", false}, {"todayCardsV4", true},
    {"tasks2", true},               {"noteCollaboration", false},     {"tablesV2", false},
    {"firstCaptureStepV1", false},  {"firstCaptureReminderV1", false},
};
static_assert(sizeof(kFlags) / sizeof(kFlags[0]) == 38);

} // namespace

QList<FeatureFlag> all()
{
    QList<FeatureFlag> flags;
    for (int i = 0; i < 38; ++i)
        flags.append(FeatureFlag(i));
    return flags;
}

QString rawValue(FeatureFlag flag) { return QString::fromLatin1(kFlags[int(flag)].raw); }

std::optional<FeatureFlag> fromRaw(const QString &raw)
{
    for (int i = 0; i < 38; ++i) {
        if (raw == QLatin1String(kFlags[i].raw))
            return FeatureFlag(i);
    }
    return std::nullopt;
}

QString storageKey(FeatureFlag flag) { return QStringLiteral("flag.") + rawValue(flag); }

bool builtInDefault(FeatureFlag flag) { return kFlags[int(flag)].defaultOn; }

QList<FeatureFlag> prerequisites(FeatureFlag flag)
{
    using F = FeatureFlag;
    switch (flag) {
    case F::dynamicTabs: return {F::tabCustomizer};
    case F::personalizedReveal:
    case F::skipMinimal: return {F::dynamicTabs, F::tabCustomizer};
    case F::onboardingConcierge:
    case F::onboardingRhythms: return {F::onboardingV2};
    case F::onboardingV3Concierge:
    case F::onboardingV3Tutorial: return {F::onboardingV3};
    case F::top3CalendarScheduling:
    case F::todayCardsV4: return {F::todayTopThreeV3};
    default: return {};
    }
}

bool readStoredBool(const SettingsStore &defaults, const QString &key)
{
    const auto value = defaults.value(key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0;
    if (value->is_string()) {
        const QString s = QString::fromStdString(value->get<std::string>()).trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("yes"))
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0;
    }
    return false;
}

bool isEnabled(FeatureFlag flag, const SettingsStore &defaults)
{
    const QString key = storageKey(flag);
    if (defaults.contains(key))
        return readStoredBool(defaults, key);
    return builtInDefault(flag);
}

bool isEnabled(FeatureFlag flag) { return isEnabled(flag, SettingsStore::standard()); }

bool isEffectivelyEnabled(FeatureFlag flag, const SettingsStore &defaults)
{
    if (!isEnabled(flag, defaults))
        return false;
    for (FeatureFlag needed : prerequisites(flag)) {
        if (!isEnabled(needed, defaults))
            return false;
    }
    return true;
}

bool isEffectivelyEnabled(FeatureFlag flag) { return isEffectivelyEnabled(flag, SettingsStore::standard()); }

bool isTasks2Enabled() { return isEnabled(FeatureFlag::tasks2); }
bool tablesV2Enabled() { return isEnabled(FeatureFlag::tablesV2); }
bool isNoteCollaborationEnabled() { return isEnabled(FeatureFlag::noteCollaboration); }
bool isTodayCardsV4Enabled()
{
    return isEnabled(FeatureFlag::todayCardsV4) && isEnabled(FeatureFlag::todayTopThreeV3);
}

bool applyingOverride(bool value, FeatureFlag flag, const std::optional<JSONObject> &overrides)
{
    if (!overrides)
        return value;
    auto it = overrides->find(rawValue(flag));
    if (it == overrides->end() || !it->second.isBool())
        return value;
    return value && it->second.boolValue();
}

QString rolloutStage(qint64 pct, const SettingsStore &defaults)
{
    if (!isEnabled(FeatureFlag::onboardingV2, defaults))
        return QStringLiteral("stage0");
    if (isEnabled(FeatureFlag::dynamicTabs, defaults) && isEnabled(FeatureFlag::tabCustomizer, defaults))
        return pct < 100 ? QStringLiteral("stage2") : QStringLiteral("stage3");
    return QStringLiteral("stage1");
}

void logExposure(FeatureFlag flag, const QString &variant, const QString &stage,
                 const std::optional<QString> &configHash, SettingsStore &defaults)
{
    const QString marker = QStringLiteral("flagExposureLogged.") + rawValue(flag) + QLatin1Char('.') + variant;
    if (defaults.boolValue(marker).value_or(false))
        return;
    defaults.set(marker, true);
    QMap<QString, QString> properties{{QStringLiteral("flag"), rawValue(flag)},
                                      {QStringLiteral("variant"), variant},
                                      {QStringLiteral("stage"), stage}};
    if (configHash)
        properties.insert(QStringLiteral("config_hash"), *configHash);
    Analytics::track(AnalyticsEvent::flagExposure, properties, QDateTime::currentDateTimeUtc(), std::nullopt);
}

} // namespace pacted::FeatureFlags
