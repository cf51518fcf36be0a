#include "PactedKit/Config/RecommendationEngine.h"

#include <algorithm>

namespace pacted {

QList<RationaleKey> allRationaleKeys()
{
    QList<RationaleKey> all;
    for (int i = 0; i <= int(RationaleKey::hiddenButOnCalendar); ++i)
        all.append(RationaleKey(i));
    return all;
}

QString rawValue(RationaleKey key)
{
    static const char *names[] = {"slot_today_fixed",         "slot_capture_fixed",      "slot_settings_reduced",
                                  "included_explicit_card",   "included_area_selected",  "included_goal_inferred",
                                  "included_body_signal",     "included_default_fill",   "included_calendar_promoted",
                                  "included_forced_fill",     "slot_legacy_default",     "excluded_negated",
                                  "excluded_slot_competition", "excluded_no_signal_body", "excluded_low_confidence",
                                  "slot_minimal_default",     "excluded_skipped_setup",  "hidden_but_on_calendar"};
    return QString::fromLatin1(names[int(key)]);
}

std::optional<RationaleKey> rationaleKeyFromRaw(const QString &raw)
{
    for (RationaleKey k : allRationaleKeys()) {
        if (rawValue(k) == raw)
            return k;
    }
    return std::nullopt;
}

namespace {

using Card = GoalProfile::WorkstyleCard;
using State = GoalProfile::CardState;

// The four candidate modules in module order.
const QList<AppModule> &moduleOrder()
{
    static const QList<AppModule> order{AppModule::notes, AppModule::tasks, AppModule::body, AppModule::calendar};
    return order;
}

int orderIndex(AppModule m) { return int(moduleOrder().indexOf(m)); }

QList<AppModule> areaModules(AreaKey area)
{
    switch (area) {
    case AreaKey::bodyHealth: return {AppModule::body};
    case AreaKey::careerCraft: return {AppModule::tasks};
    case AreaKey::wealthMoney: return {AppModule::tasks};
    case AreaKey::relationships: return {AppModule::calendar};
    case AreaKey::contribution: return {AppModule::calendar};
    case AreaKey::growthMind: return {AppModule::notes};
    case AreaKey::schoolStudy: return {AppModule::notes, AppModule::tasks};
    }
    return {};
}

AppModule cardModule(Card card)
{
    switch (card) {
    case Card::plan: return AppModule::calendar;
    case Card::notes: return AppModule::notes;
    case Card::tasks: return AppModule::tasks;
    case Card::body: return AppModule::body;
    }
    return AppModule::notes;
}

const QList<Card> &cardOrder()
{
    static const QList<Card> order{Card::plan, Card::notes, Card::tasks, Card::body};
    return order;
}

using ModuleSet = QSet<AppModule>;

AppConfiguration legacyRecommendation()
{
    AppConfiguration c = AppConfiguration::legacyDefault();
    c.modules[QStringLiteral("habits")] = true;
    c.modules[QStringLiteral("windDown")] = true;
    c.rationale.clear();
    for (AppModule tab : c.tabs)
        c.rationale.append({rawValue(tab), std::nullopt, rawValue(RationaleKey::slotLegacyDefault)});
    c.version = 2;
    c.source = AppConfiguration::Source::legacyDefault;
    c.recVersion = 1;
    c.updatedAt.reset();
    return c;
}

} // namespace

AppConfiguration RecommendationEngine::recommend(const GoalProfile &profile)
{
    QList<AppModule> primaryModules; // area modules of the effective primary area
    if (profile.primaryArea && profile.selectedAreas.contains(*profile.primaryArea))
        primaryModules = areaModules(*profile.primaryArea);
    const GoalProfile::Confidence confidence = profile.goalConfidence.value_or(GoalProfile::Confidence::low);

    ModuleSet refused;
    for (Card card : cardOrder()) {
        if (profile.cardState(card) == State::off)
            refused.insert(cardModule(card));
    }
    const int slotCount = refused.size() < 2 ? 3 : 2;

    bool noCardAnswers = true;
    for (Card card : cardOrder()) {
        if (profile.cardState(card) != State::unset)
            noCardAnswers = false;
    }
    ModuleSet wanted;
    RationaleKey wantedReason;
    if (noCardAnswers) {
        for (AreaKey area : profile.selectedAreas) {
            for (AppModule m : areaModules(area))
                wanted.insert(m);
        }
        wanted.subtract(refused);
        wantedReason = RationaleKey::includedAreaSelected;
    } else {
        for (Card card : cardOrder()) {
            if (profile.cardState(card) == State::on)
                wanted.insert(cardModule(card));
        }
        wantedReason = RationaleKey::includedExplicitCard;
    }

    ModuleSet inferred;
    if (profile.goalArea
        && (confidence == GoalProfile::Confidence::high || confidence == GoalProfile::Confidence::medium)) {
        for (AppModule m : areaModules(*profile.goalArea))
            inferred.insert(m);
    }
    if (profile.bodySignal)
        inferred.insert(AppModule::body);
    inferred.subtract(refused);
    inferred.subtract(wanted);
    if (refused.isEmpty() && wanted.isEmpty() && inferred.isEmpty())
        return legacyRecommendation();

    struct Candidate {
        AppModule module;
        int tier;
    };
    QList<Candidate> candidates;
    for (AppModule m : moduleOrder()) {
        if (wanted.contains(m))
            candidates.append({m, 1});
        else if (inferred.contains(m))
            candidates.append({m, 2});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate &a, const Candidate &b) {
        if (a.tier != b.tier)
            return a.tier < b.tier;
        const bool ap = primaryModules.contains(a.module), bp = primaryModules.contains(b.module);
        if (ap != bp)
            return ap;
        return orderIndex(a.module) < orderIndex(b.module);
    });

    QList<QPair<AppModule, RationaleKey>> chosen;
    ModuleSet losers;
    for (int i = 0; i < candidates.size(); ++i) {
        const Candidate &c = candidates[i];
        if (i < slotCount) {
            RationaleKey reason = wantedReason;
            if (c.tier == 2)
                reason = (c.module == AppModule::body && profile.bodySignal) ? RationaleKey::includedBodySignal
                                                                              : RationaleKey::includedGoalInferred;
            chosen.append({c.module, reason});
        } else {
            losers.insert(c.module);
        }
    }
    auto isChosen = [&](AppModule m) {
        return std::any_of(chosen.begin(), chosen.end(), [m](const auto &p) { return p.first == m; });
    };
    const QList<AppModule> fillOrder{AppModule::notes, AppModule::tasks, AppModule::calendar};
    for (AppModule m : fillOrder) {
        if (chosen.size() >= slotCount)
            break;
        if (!isChosen(m) && !refused.contains(m))
            chosen.append({m, m == AppModule::calendar ? RationaleKey::includedCalendarPromoted
                                                       : RationaleKey::includedDefaultFill});
    }
    for (AppModule m : fillOrder) {
        if (chosen.size() >= slotCount)
            break;
        if (!isChosen(m))
            chosen.append({m, RationaleKey::includedForcedFill});
    }

    AppConfiguration c;
    c.version = 2;
    auto plainSwitch = [&](AppModule m) { return !(refused.contains(m) && !isChosen(m)); };
    c.modules[QStringLiteral("notes")] = plainSwitch(AppModule::notes);
    c.modules[QStringLiteral("tasks")] = plainSwitch(AppModule::tasks);
    c.modules[QStringLiteral("calendar")] = plainSwitch(AppModule::calendar);
    c.modules[QStringLiteral("body")] = refused.contains(AppModule::body)
        ? false
        : (wanted.contains(AppModule::body) || inferred.contains(AppModule::body));
    c.modules[QStringLiteral("habits")] = profile.habitsToggle.value_or(true);
    c.modules[QStringLiteral("windDown")] = profile.windDownToggle.value_or(false);

    QList<AppModule> sorted;
    for (const auto &p : chosen)
        sorted.append(p.first);
    std::sort(sorted.begin(), sorted.end(), [](AppModule a, AppModule b) { return orderIndex(a) < orderIndex(b); });
    if (refused.size() <= 1)
        c.tabs = {AppModule::today, sorted[0], AppModule::capture, sorted[1], sorted[2]};
    else
        c.tabs = {AppModule::today, sorted[0], AppModule::capture, sorted[1], AppModule::settings};

    c.rationale.append({QStringLiteral("today"), std::nullopt, rawValue(RationaleKey::slotTodayFixed)});
    c.rationale.append({QStringLiteral("capture"), std::nullopt, rawValue(RationaleKey::slotCaptureFixed)});
    if (refused.size() >= 2)
        c.rationale.append({QStringLiteral("settings"), std::nullopt, rawValue(RationaleKey::slotSettingsReduced)});
    for (const auto &p : chosen)
        c.rationale.append({rawValue(p.first), std::nullopt, rawValue(p.second)});

    ModuleSet lowConfidence;
    if (confidence == GoalProfile::Confidence::low && profile.goalArea) {
        for (AppModule m : areaModules(*profile.goalArea))
            lowConfidence.insert(m);
        lowConfidence.subtract(refused);
        lowConfidence.subtract(wanted);
    }
    for (AppModule m : moduleOrder()) {
        if (isChosen(m))
            continue;
        std::optional<RationaleKey> reason;
        if (refused.contains(m))
            reason = RationaleKey::excludedNegated;
        else if (losers.contains(m))
            reason = RationaleKey::excludedSlotCompetition;
        else if (lowConfidence.contains(m))
            reason = RationaleKey::excludedLowConfidence;
        else if (m == AppModule::body)
            reason = RationaleKey::excludedNoSignalBody;
        if (reason)
            c.rationale.append({std::nullopt, rawValue(m), rawValue(*reason)});
    }
    c.source = AppConfiguration::Source::onboardingRecommended;
    c.recVersion = 1;
    return c;
}

} // namespace pacted
