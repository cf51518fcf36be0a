#include "PactedKit/Intelligence/AiSettings.h"

#include "PactedKit/Support/JsonText.h"

namespace pacted {

namespace {
const char *const kFeatureRaw[] = {
    "cloud_planner",  "summaries",          "morning_report",  "do",           "goal_proposals",
    "cloud_capture",  "task_enrichment",    "overnight_intelligence", "notes_self_sorting", "note_structure",
    "note_search",    "note_organization",  "now",             "goal_coach",   "goal_builder",
    "goal_daily_read", "onboarding",        "meal_analysis",   "health_coach", "running_plan",
    "calendar_dedupe", "cloud_agents",      "memory_search",   "quality_review", "area_details",
};
constexpr int kFeatureCount = 25;
static_assert(sizeof(kFeatureRaw) / sizeof(kFeatureRaw[0]) == kFeatureCount);
} // namespace

QList<AiLevel> allAiLevels() { return {AiLevel::onDevice, AiLevel::askFirst, AiLevel::full}; }

QString rawValue(AiLevel level)
{
    switch (level) {
    case AiLevel::onDevice: return QStringLiteral("on_device");
    case AiLevel::askFirst: return QStringLiteral("ask_first");
    case AiLevel::full: return QStringLiteral("full");
    }
    return {};
}

std::optional<AiLevel> aiLevelFromRaw(const QString &raw)
{
    for (AiLevel l : allAiLevels()) {
        if (rawValue(l) == raw)
            return l;
    }
    return std::nullopt;
}

QList<AiFeature> allAiFeatures()
{
    QList<AiFeature> all;
    for (int i = 0; i < kFeatureCount; ++i)
        all.append(AiFeature(i));
    return all;
}

QString rawValue(AiFeature feature) { return QString::fromLatin1(kFeatureRaw[int(feature)]); }

std::optional<AiFeature> aiFeatureFromRaw(const QString &raw)
{
    for (int i = 0; i < kFeatureCount; ++i) {
        if (raw == QLatin1String(kFeatureRaw[i]))
            return AiFeature(i);
    }
    return std::nullopt;
}

bool isAskFirstDefault(AiFeature f)
{
    switch (f) {
    case AiFeature::cloudPlanner:
    case AiFeature::summaries:
    case AiFeature::do_:
    case AiFeature::cloudCapture:
    case AiFeature::noteSearch:
    case AiFeature::noteOrganization:
    case AiFeature::goalCoach:
    case AiFeature::goalBuilder:
    case AiFeature::onboarding:
    case AiFeature::mealAnalysis:
    case AiFeature::runningPlan:
    case AiFeature::memorySearch:
        return true;
    default:
        return false;
    }
}

AiSwitchMap toggleMap(AiLevel level)
{
    AiSwitchMap map;
    for (AiFeature f : allAiFeatures())
        map[f] = level == AiLevel::full || (level == AiLevel::askFirst && isAskFirstDefault(f));
    return map;
}

namespace {
nlohmann::json switchesJson(const AiSwitchMap &switches)
{
    nlohmann::json o = nlohmann::json::object();
    for (const auto &[f, on] : switches)
        o[rawValue(f).toStdString()] = on;
    return o;
}
} // namespace

nlohmann::json AiSettings::toJson() const
{
    return nlohmann::json{{"ai_level", rawValue(aiLevel).toStdString()},
                          {"switches", switchesJson(switches)},
                          {"revision", revision},
                          {"updated_at", updatedAt.toStdString()}};
}

tl::expected<AiSettings, QString> AiSettings::fromJson(const nlohmann::json &j)
{
    auto fail = [](const QString &what) { return tl::unexpected(what); };
    if (!j.is_object())
        return fail("typeMismatch AiSettings at root");
    if (!j.contains("ai_level") || !j["ai_level"].is_string())
        return fail("keyNotFound ai_level at root");
    const auto level = aiLevelFromRaw(QString::fromStdString(j["ai_level"].get<std::string>()));
    if (!level)
        return fail("dataCorrupted at ai_level");
    if (!j.contains("switches") || !j["switches"].is_object())
        return fail("keyNotFound switches at root");
    std::map<QString, bool> given;
    for (const auto &[k, v] : j["switches"].items()) {
        if (!v.is_boolean())
            return fail(QStringLiteral("typeMismatch Bool at switches.%1").arg(QString::fromStdString(k)));
        given[QString::fromStdString(k)] = v.get<bool>();
    }
    if (!j.contains("revision") || !j["revision"].is_number_integer())
        return fail("keyNotFound revision at root");
    if (!j.contains("updated_at") || !j["updated_at"].is_string())
        return fail("keyNotFound updated_at at root");
    AiSettings s;
    s.aiLevel = *level;
    for (AiFeature f : allAiFeatures()) {
        auto it = given.find(rawValue(f));
        s.switches[f] = it != given.end() && it->second;
    }
    s.revision = j["revision"].get<qint64>();
    s.updatedAt = QString::fromStdString(j["updated_at"].get<std::string>());
    return s;
}

tl::expected<AiSettings, QString> AiSettings::fromBytes(const QByteArray &body)
{
    const auto json = wire::parseBounded(body);
    if (json.is_discarded())
        return tl::unexpected(QStringLiteral("dataCorrupted at root"));
    return fromJson(json);
}

QString rawValue(AiSettingsSource source)
{
    return source == AiSettingsSource::onboarding ? QStringLiteral("onboarding") : QStringLiteral("settings");
}

nlohmann::json SetAiSettings::toJson() const
{
    nlohmann::json j = nlohmann::json::object();
    j["ai_level"] = rawValue(aiLevel).toStdString();
    if (switches)
        j["switches"] = switchesJson(*switches);
    j["source"] = rawValue(source).toStdString();
    j["expected_revision"] = expectedRevision;
    return j;
}

} // namespace pacted
