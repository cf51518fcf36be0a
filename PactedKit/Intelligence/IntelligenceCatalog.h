#pragma once

#include "PactedKit/Intelligence/AiSettings.h"

#include <QtCore/QSet>

namespace pacted {

inline size_t qHash(AiFeature f, size_t seed = 0) noexcept { return ::qHash(int(f), seed); }

struct IntelligenceFeatureRow {
    AiFeature feature;
    QString title;
    QString detail;
    QString id() const { return rawValue(feature); }
    friend bool operator==(const IntelligenceFeatureRow &, const IntelligenceFeatureRow &) = default;
};

struct IntelligenceFeatureGroup {
    QString title;
    QList<IntelligenceFeatureRow> rows;
    friend bool operator==(const IntelligenceFeatureGroup &, const IntelligenceFeatureGroup &) = default;
};

namespace IntelligenceFeatureCatalog {
QList<IntelligenceFeatureGroup> groups(bool cloudAgentsAvailable, bool healthFeaturesAvailable);
QSet<AiFeature> features(bool cloudAgentsAvailable, bool healthFeaturesAvailable);
bool isListed(AiFeature feature, bool cloudAgentsAvailable, bool healthFeaturesAvailable);
QString title(AiFeature feature);
} // namespace IntelligenceFeatureCatalog

namespace IntelligenceLevelRules {
AiLevel requiredLevel(AiFeature feature);
AiLevel level(const AiSwitchMap &switches, const QSet<AiFeature> &listed);
std::pair<AiLevel, AiSwitchMap> toggle(AiFeature feature, bool on, const AiSwitchMap &switches,
                                       const QSet<AiFeature> &listed);
bool isCustomized(AiLevel level, const AiSwitchMap &switches, const QSet<AiFeature> &listed);
} // namespace IntelligenceLevelRules

enum class IntelligenceNotice { refreshedFromAnotherDevice, couldNotSave, permissionNotConfirmed, couldNotLoad };

namespace IntelligenceCopy {
QString title();
QString levelTitle(AiLevel level);
QString levelSummary(AiLevel level);
QString levelLabel(AiLevel level, bool customized);
QString customized();
QString customize();
QString customizeHint();
QString useDefaults(AiLevel level);
QString needs(AiLevel level);
QString cloudLevelsNote();
QString saving();
QString awaitingPermission();
QString notice(IntelligenceNotice notice);
QString permissionOff();
QString turnOnCloudAI();
QString sectionSubtitle();
QString cardSubtitle();
QString levelControlLabel();
QString onboardingTitle();
QString onboardingFootnote();
} // namespace IntelligenceCopy

} // namespace pacted
