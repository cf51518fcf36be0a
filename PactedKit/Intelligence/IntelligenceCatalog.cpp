#include "PactedKit/Intelligence/IntelligenceCatalog.h"

namespace pacted {

namespace {

struct CatalogGroup {
    const char *title;
    QList<IntelligenceFeatureRow> rows;
};

const QList<CatalogGroup> &catalog()
{
    using F = AiFeature;
    static const QList<CatalogGroup> groups{
        {"Notes",
         {{F::notesSelfSorting, "Notes sort themselves", "New notes find their place in your folders, even overnight."},
          {F::noteOrganization, "Organize a folder", "A folder tidies itself when you ask."},
          {F::noteStructure, "Connected notes", "Notes link to the people, places and notes they mention."},
          {F::noteSearch, "Search by meaning", "Search finds notes by what they mean, not only their words."},
          {F::summaries, "Summaries", "A note or document sums itself up when you ask."}}},
        {"Today",
         {{F::morningReport, "Your day", "A calm summary of what changed in your notes and plan, each morning."},
          {F::overnightIntelligence, "Overnight preparation", "Your notes and plan are read overnight so tomorrow starts ready."},
          {F::cloudPlanner, "Top 3 planning", "Your Top 3 weighs your goals and calendar. Off, it uses the on-device order."},
          {F::now, "Now", "Now picks what fits the moment from your tasks and calendar."},
          {F::taskEnrichment, "Task details", "New tasks fill in their own estimates and details."},
          {F::calendarDedupe, "Calendar duplicates", "An event that appears in two calendars shows once."}}},
        {"Capture", {{F::cloudCapture, "Capture sorting", "What you capture becomes a task, note or event."}}},
        {"Goals",
         {{F::goalProposals, "Goal next steps", "Goals propose their next steps."},
          {F::goalDailyRead, "Daily goal read", "Each goal gets a short read on today."},
          {F::goalCoach, "Goal coaching", "Talk a goal through when you ask."},
          {F::goalBuilder, "Goal builder", "A goal you describe becomes a plan."},
          {F::areaDetails, "Area details", "Life areas describe themselves from what you file there."},
          {F::runningPlan, "Running plans", "A race goal becomes a training plan."}}},
        {"Questions and memory",
         {{F::memorySearch, "Memory search", "Questions can draw on what Pacted remembers about you."},
          {F::do_, "Do", "Do answers and acts when you ask it."},
          {F::qualityReview, "Answer review", "Answers from Do are checked for quality afterward."},
          {F::cloudAgents, "Cloud Agents", "Research and long tasks run in the cloud."}}},
        {"Setup and health",
         {{F::onboarding, "Setup plan", "Setup can write your starter plan from your goal."},
          {F::mealAnalysis, "Meal analysis", "A meal photo or line becomes an estimate."},
          {F::healthCoach, "Health notes", "Your health summaries get a short daily note."}}},
    };
    return groups;
}

} // namespace

namespace IntelligenceFeatureCatalog {

bool isListed(AiFeature f, bool cloudAgents, bool health)
{
    switch (f) {
    case AiFeature::do_:
    case AiFeature::cloudAgents:
    case AiFeature::qualityReview:
        return cloudAgents;
    case AiFeature::mealAnalysis:
    case AiFeature::healthCoach:
        return health;
    default:
        return true;
    }
}

QList<IntelligenceFeatureGroup> groups(bool cloudAgents, bool health)
{
    QList<IntelligenceFeatureGroup> out;
    for (const auto &g : catalog()) {
        IntelligenceFeatureGroup group{QString::fromUtf8(g.title), {}};
        for (const auto &row : g.rows) {
            if (isListed(row.feature, cloudAgents, health))
                group.rows.append(row);
        }
        if (!group.rows.isEmpty())
            out.append(group);
    }
    return out;
}

QSet<AiFeature> features(bool cloudAgents, bool health)
{
    QSet<AiFeature> out;
    for (const auto &g : groups(cloudAgents, health)) {
        for (const auto &row : g.rows)
            out.insert(row.feature);
    }
    return out;
}

QString title(AiFeature feature)
{
    for (const auto &g : catalog()) {
        for (const auto &row : g.rows) {
            if (row.feature == feature)
                return row.title;
        }
    }
    return {};
}

} // namespace IntelligenceFeatureCatalog

namespace IntelligenceLevelRules {

AiLevel requiredLevel(AiFeature feature) { return isAskFirstDefault(feature) ? AiLevel::askFirst : AiLevel::full; }

AiLevel level(const AiSwitchMap &switches, const QSet<AiFeature> &listed)
{
    bool any = false;
    for (AiFeature f : allAiFeatures()) {
        if (!listed.contains(f))
            continue;
        auto it = switches.find(f);
        if (it == switches.end() || !it->second)
            continue;
        any = true;
        if (!isAskFirstDefault(f))
            return AiLevel::full;
    }
    return any ? AiLevel::askFirst : AiLevel::onDevice;
}

std::pair<AiLevel, AiSwitchMap> toggle(AiFeature feature, bool on, const AiSwitchMap &switches,
                                       const QSet<AiFeature> &listed)
{
    AiSwitchMap map = switches;
    map[feature] = on;
    const AiLevel newLevel = level(map, listed);
    const AiSwitchMap defaults = toggleMap(newLevel);
    AiSwitchMap result;
    for (AiFeature f : allAiFeatures()) {
        if (listed.contains(f)) {
            auto it = map.find(f);
            result[f] = it != map.end() && it->second;
        } else {
            result[f] = defaults.at(f);
        }
    }
    return {newLevel, result};
}

bool isCustomized(AiLevel lvl, const AiSwitchMap &switches, const QSet<AiFeature> &listed)
{
    const AiSwitchMap defaults = toggleMap(lvl);
    for (AiFeature f : listed) {
        auto it = switches.find(f);
        const bool value = it != switches.end() && it->second;
        if (value != defaults.at(f))
            return true;
    }
    return false;
}

} // namespace IntelligenceLevelRules

namespace IntelligenceCopy {

QString title() { return QStringLiteral("Intelligence"); }

QString levelTitle(AiLevel level)
{
    switch (level) {
    case AiLevel::onDevice: return QStringLiteral("On this device");
    case AiLevel::askFirst: return QStringLiteral("Ask first");
    case AiLevel::full: return QStringLiteral("Full");
    }
    return {};
}

QString levelSummary(AiLevel level)
{
    switch (level) {
    case AiLevel::onDevice: return QStringLiteral("Only on-device models run, so nothing you write leaves your device for AI.");
    case AiLevel::askFirst: return QStringLiteral("Cloud AI runs only when you ask, and never works on your notes in the background.");
    case AiLevel::full: return QStringLiteral("Notes sort themselves, and your day is ready each morning.");
    }
    return {};
}

QString levelLabel(AiLevel level, bool isCustomized)
{
    return isCustomized ? levelTitle(level) + QStringLiteral(" \u00b7 ") + customized() : levelTitle(level);
}

QString customized() { return QStringLiteral("Customized"); }
QString customize() { return QStringLiteral("Customize"); }
QString customizeHint()
{
    return QStringLiteral("Turning on a feature moves the level up when it needs one. Choosing a level resets these switches.");
}
QString useDefaults(AiLevel level) { return QStringLiteral("Use ") + levelTitle(level) + QStringLiteral(" defaults"); }
QString needs(AiLevel level) { return QStringLiteral("Needs ") + levelTitle(level); }
QString cloudLevelsNote()
{
    return QStringLiteral("Ask first and Full use Cloud AI. Choosing either shows what is shared before anything is sent.");
}
QString saving() { return QStringLiteral("Saving"); }
QString awaitingPermission() { return QStringLiteral("Saves once your Cloud AI permission reaches your account."); }

QString notice(IntelligenceNotice n)
{
    switch (n) {
    case IntelligenceNotice::refreshedFromAnotherDevice:
        return QStringLiteral("This setting changed on another device. Showing the latest.");
    case IntelligenceNotice::couldNotSave:
        return QStringLiteral("Could not save that change. Your previous setting is still on.");
    case IntelligenceNotice::permissionNotConfirmed:
        return QStringLiteral("Your Cloud AI permission has not reached your account yet. Your previous setting is still on.");
    case IntelligenceNotice::couldNotLoad:
        return QStringLiteral("Could not read your Intelligence setting. Nothing changed.");
    }
    return {};
}

QString permissionOff() { return QStringLiteral("Cloud AI permission is off, so only on-device models run for now."); }
QString turnOnCloudAI() { return QStringLiteral("Turn on Cloud AI"); }
QString sectionSubtitle() { return QStringLiteral("Where AI runs and what works on your notes"); }
QString cardSubtitle() { return QStringLiteral("Choose where AI runs and what works on your notes in the background."); }
QString levelControlLabel() { return QStringLiteral("Intelligence level"); }
QString onboardingTitle() { return QStringLiteral("How intelligent should your notes be?"); }
QString onboardingFootnote() { return QStringLiteral("Change it any time in Settings."); }

} // namespace IntelligenceCopy

} // namespace pacted
