#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <map>
#include <optional>

namespace pacted {

enum class AiLevel { onDevice, askFirst, full };
QList<AiLevel> allAiLevels();
QString rawValue(AiLevel level);
std::optional<AiLevel> aiLevelFromRaw(const QString &raw);

enum class AiFeature {
    cloudPlanner,
    summaries,
    morningReport,
    do_,
    goalProposals,
    cloudCapture,
    taskEnrichment,
    overnightIntelligence,
    notesSelfSorting,
    noteStructure,
    noteSearch,
    noteOrganization,
    now,
    goalCoach,
    goalBuilder,
    goalDailyRead,
    onboarding,
    mealAnalysis,
    healthCoach,
    runningPlan,
    calendarDedupe,
    cloudAgents,
    memorySearch,
    qualityReview,
    areaDetails,
};
QList<AiFeature> allAiFeatures();
QString rawValue(AiFeature feature);
std::optional<AiFeature> aiFeatureFromRaw(const QString &raw);
bool isAskFirstDefault(AiFeature feature);

using AiSwitchMap = std::map<AiFeature, bool>;

// The default switches of a level: all off, the ask-first set, or all on.
AiSwitchMap toggleMap(AiLevel level);

// The account's AI settings as the service stores them.
struct AiSettings {
    AiLevel aiLevel = AiLevel::onDevice;
    AiSwitchMap switches;
    qint64 revision = 0;
    QString updatedAt; // held and compared as text

    bool isCustomized() const { return switches != toggleMap(aiLevel); }
    nlohmann::json toJson() const;
    static tl::expected<AiSettings, QString> fromJson(const nlohmann::json &json);
    static tl::expected<AiSettings, QString> fromBytes(const QByteArray &body);
    friend bool operator==(const AiSettings &, const AiSettings &) = default;
};

enum class AiSettingsSource { onboarding, settings };
QString rawValue(AiSettingsSource source);

// The body of a settings write. Absent switches mean the level's defaults and
// leave the member out entirely.
struct SetAiSettings {
    AiLevel aiLevel = AiLevel::onDevice;
    std::optional<AiSwitchMap> switches;
    AiSettingsSource source = AiSettingsSource::settings;
    qint64 expectedRevision = 0;
    nlohmann::json toJson() const;
};

} // namespace pacted
