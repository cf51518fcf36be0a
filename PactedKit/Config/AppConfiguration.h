#pragma once

#include "PactedKit/Records/JSONValue.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <map>
#include <optional>

namespace pacted {

enum class AppModule { today, notes, tasks, body, calendar, settings, capture };
QList<AppModule> allAppModules();
QString rawValue(AppModule m);
std::optional<AppModule> appModuleFromRaw(const QString &raw);

enum class ModuleGate { body, calendar, notes, tasks, habits, windDown };
QList<ModuleGate> allModuleGates();
QString rawValue(ModuleGate g);
std::optional<ModuleGate> moduleGateFromRaw(const QString &raw);
// The map's value for the gate, or true when the map does not mention it.
bool isEnabled(ModuleGate gate, const std::map<QString, bool> &modules);

enum class AreaKey { bodyHealth, careerCraft, wealthMoney, relationships, contribution, growthMind, schoolStudy };
QList<AreaKey> allAreaKeys();
QString rawValue(AreaKey a);
std::optional<AreaKey> areaKeyFromRaw(const QString &raw);
inline size_t qHash(AreaKey key, size_t seed = 0) noexcept { return ::qHash(int(key), seed); }

struct AppConfiguration {
    enum class Source { legacyDefault, onboardingRecommended, userCustomized, skippedMinimal, minimalInferred };

    struct RationaleEntry {
        std::optional<QString> tab;
        std::optional<QString> module;
        QString key;
        friend bool operator==(const RationaleEntry &, const RationaleEntry &) = default;
    };

    qint64 version = 1;
    QList<AppModule> tabs;
    std::map<QString, bool> modules;
    Source source = Source::legacyDefault;
    std::optional<qint64> recVersion;
    QList<RationaleEntry> rationale;
    std::optional<QDateTime> updatedAt;

    friend bool operator==(const AppConfiguration &, const AppConfiguration &) = default;

    // Reads the profile's stored object; nothing when anything required is
    // missing or malformed. Never throws.
    static std::optional<AppConfiguration> fromJsonObject(const JSONObject &object);
    JSONObject jsonObject() const;

    // Strict coding for callers that cache the value.
    nlohmann::json toJson() const;
    static tl::expected<AppConfiguration, QString> fromJson(const nlohmann::json &json);

    QString fingerprint() const;
    static QString canonicalText(const AppConfiguration &configuration);
    static bool isValidTabBar(const QList<AppModule> &tabs);
    AppConfiguration withHabitsOn(const QDateTime &at) const;

    static const AppConfiguration &legacyDefault();
    static const AppConfiguration &skippedMinimal();
    static const AppConfiguration &minimalInferred();
    static const QSet<QString> &retiredTabNames();
};

QString rawValue(AppConfiguration::Source s);
std::optional<AppConfiguration::Source> appConfigurationSourceFromRaw(const QString &raw);

struct GoalProfile {
    enum class WorkstyleCard { plan, notes, tasks, body };
    enum class CardState { on, off, unset };
    enum class Confidence { high, medium, low };
    enum class Source { onboardingV2, derivedFromExisting, userEdited };

    qint64 version = 1;
    QSet<AreaKey> selectedAreas;
    std::optional<AreaKey> primaryArea;
    std::map<WorkstyleCard, CardState> workstyle;
    std::optional<AreaKey> goalArea;
    std::optional<Confidence> goalConfidence;
    bool bodySignal = false;
    std::optional<bool> habitsToggle;
    std::optional<bool> windDownToggle;
    Source source = Source::onboardingV2;
    std::optional<QDateTime> updatedAt;

    CardState cardState(WorkstyleCard card) const;

    nlohmann::json toJson() const;
    static tl::expected<GoalProfile, QString> fromJson(const nlohmann::json &json);
    friend bool operator==(const GoalProfile &, const GoalProfile &) = default;
};

QString rawValue(GoalProfile::WorkstyleCard c);
QString rawValue(GoalProfile::CardState s);
QString rawValue(GoalProfile::Confidence c);
QString rawValue(GoalProfile::Source s);

// Whether this build offers AI agents, read once from the application's
// "PactedAIAgentsAvailable" setting.
class ProductAvailability {
public:
    static bool aiAgentsAvailable();
    static QString cloudAgentsSuffix();
    // How a bundle value reads: a boolean directly; a string upper-cased is true
    // for "YES", "TRUE" or "1"; anything else false.
    static bool readFlag(const std::optional<nlohmann::json> &value);
};

// The assistant's client actions, as far as the Mac reads them.
enum class AgentActionKind {
    connectHealth,
    requestMetric,
    openSurface,
    confirmAction,
    confirmInvite,
    confirmRsvp,
    confirmCreateInvite,
    confirmSkill,
    confirmContext,
    confirmHabit,
};
enum class AgentSurface { bodyMetrics, health, fuel, settings, today, notes, focus, plan };
bool isPresentableOnMac(AgentActionKind kind, std::optional<AgentSurface> surface);

// ISO 8601 internet date-time with a zone and whole seconds (no fraction).
std::optional<QDateTime> parseInternetDateTime(const QString &text);
QString formatInternetDateTimeUTC(const QDateTime &at);

} // namespace pacted

