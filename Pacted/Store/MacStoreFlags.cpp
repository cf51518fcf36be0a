// The store's side of the remote flags: the flag sync pass, the configuration step
// of the account lifecycle, the publish pass that turns the sync results into cached
// flags, the resolved app configuration and the widget's module gates, and the
// writes of the person's module and sidebar choices.

#include "Pacted/Store/MacFlagConfigSync.h"
#include "Pacted/AppState/MacAppState.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/EffectiveFlagCache.h"
#include "PactedKit/Session/SessionTimeout.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Settings.h"
#include "PactedKit/Support/UuidText.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <coroutine>
#include <deque>

namespace pacted {

// --- the chain of passes --------------------------------------------------------------------

namespace {

// Passes run one at a time, in the order they were enqueued.
struct PassChain {
    bool running = false;
    std::deque<std::coroutine_handle<>> waiting;

    struct Turn {
        PassChain &chain;
        bool await_ready() const noexcept
        {
            if (chain.running)
                return false;
            chain.running = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { chain.waiting.push_back(h); }
        void await_resume() const noexcept {}
    };

    void release()
    {
        if (waiting.empty()) {
            running = false;
            return;
        }
        const auto next = waiting.front();
        waiting.pop_front();
        // The next pass keeps the turn; it resumes from the event loop, not inside this one.
        QTimer::singleShot(0, [next] { next.resume(); });
    }
};

PassChain &passChain()
{
    static auto *chain = new PassChain; // lives for the process
    return *chain;
}

template <class Row>
std::optional<bool> firstEnabled(const std::optional<std::vector<Row>> &rows)
{
    if (!rows)
        return std::nullopt;
    return !rows->empty() && rows->front().enabled;
}

} // namespace

QCoro::Task<bool> MacFlagConfigSync::enqueue(std::function<QCoro::Task<bool>()> operation)
{
    PassChain &chain = passChain();
    PassChain::Turn turn{chain};
    co_await turn;
    const bool applied = co_await operation();
    chain.release();
    co_return applied;
}

// --- reads ----------------------------------------------------------------------------------

double MacFlagConfigSync::readTimeoutSeconds = 4.0;

namespace {

bool sessionBelongsTo(const QUuid &user)
{
    const auto current = Supa::currentUserID();
    return current && *current == user;
}

// One table read of the pass: bounded in time, only while the scope's user is signed
// in before and after it, decoded as rows of T; nothing on any failure.
template <class T>
QCoro::Task<std::optional<std::vector<T>>> boundedRead(MacAccountScope scope,
                                                       std::function<backend::PostgrestFilterBuilder()> build)
{
    std::function<QCoro::Task<std::optional<std::vector<T>>>()> operation =
        [scope, build]() -> QCoro::Task<std::optional<std::vector<T>>> {
        if (!sessionBelongsTo(scope.userID))
            co_return std::nullopt;
        auto builder = build();
        auto rows = co_await readRows(std::move(builder));
        if (!rows || !sessionBelongsTo(scope.userID))
            co_return std::nullopt;
        auto decoded = decodeRows<T>(*rows);
        if (!decoded)
            co_return std::nullopt;
        co_return std::move(*decoded);
    };
    const double seconds = MacFlagConfigSync::readTimeoutSeconds;
    auto result = co_await withSessionTimeout<std::vector<T>>(seconds, std::move(operation));
    co_return result;
}

} // namespace

std::optional<MacFlagConfigSync::AccessRow> MacFlagConfigSync::AccessRow::fromJson(const nlohmann::json &json)
{
    if (!json.is_object() || !json.contains("enabled") || !json["enabled"].is_boolean())
        return std::nullopt;
    return AccessRow{json["enabled"].get<bool>()};
}

QCoro::Task<std::optional<std::vector<FeatureFlagFleetRow>>> MacFlagConfigSync::fetchFlagConfigRows(MacAccountScope scope)
{
    std::function<backend::PostgrestFilterBuilder()> build = [] {
        return Supa::client().from(QStringLiteral("flag_config")).select(QStringLiteral("flag,enabled,rollout_pct"));
    };
    auto rows = co_await boundedRead<FeatureFlagFleetRow>(scope, std::move(build));
    co_return rows;
}

namespace {
QCoro::Task<std::optional<std::vector<MacFlagConfigSync::AccessRow>>> fetchAccessRows(QString table,
                                                                                      MacAccountScope scope)
{
    const QString user = uuidLower(scope.userID);
    std::function<backend::PostgrestFilterBuilder()> build = [table, user] {
        auto builder = Supa::client().from(table).select(QStringLiteral("enabled"));
        builder.eq(QStringLiteral("user_id"), user).limit(1);
        return builder;
    };
    auto rows = co_await boundedRead<MacFlagConfigSync::AccessRow>(scope, std::move(build));
    co_return rows;
}
} // namespace

QCoro::Task<std::optional<std::vector<MacFlagConfigSync::AccessRow>>>
MacFlagConfigSync::fetchHabitBuilderAccessRows(MacAccountScope scope)
{
    const QString table = QStringLiteral("habit_builder_v2_access");
    auto rows = co_await fetchAccessRows(table, scope);
    co_return rows;
}

QCoro::Task<std::optional<std::vector<MacFlagConfigSync::AccessRow>>>
MacFlagConfigSync::fetchGoalBuilderV3AccessRows(MacAccountScope scope)
{
    const QString table = QStringLiteral("goal_builder_v3_access");
    auto rows = co_await fetchAccessRows(table, scope);
    co_return rows;
}

// --- the pass -------------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> MacStore::refreshProfileAuthority(MacAccountScope scope)
{
    QPointer<MacStore> self(this);
    std::function<QCoro::Task<std::optional<bool>>()> operation = [self, scope]() -> QCoro::Task<std::optional<bool>> {
        if (!self || !self->isScopeCurrent(scope))
            co_return std::nullopt;
        const quint64 ticket = takeProfileAuthorityTicket();
        const auto read = self->m_reads.profile;
        auto answer = co_await read(scope.userID);
        const bool failed = !answer;
        std::optional<Profile> profile;
        if (answer)
            profile = *answer;
        recordProfileAuthority(ticket, scope.userID,
                               FeatureFlagProfileAuthority::fromProfile(profile, failed, scope.userID),
                               SettingsStore::standard());
        if (!self)
            co_return std::nullopt;
        if (!self->isScopeCurrent(scope))
            co_return false;
        if (profile && profile->id == scope.userID)
            self->setProfile(profile);
        co_return true;
    };
    const double seconds = MacFlagConfigSync::readTimeoutSeconds;
    auto result = co_await withSessionTimeout<bool>(seconds, std::move(operation));
    co_return result;
}

QCoro::Task<bool> MacStore::runFlagConfigSync(MacAppState &appState, MacAccountScope scope,
                                              SettingsStore &defaults, bool logExposures)
{
    QPointer<MacStore> self(this);
    const qint64 wave = defaults.integer(EffectiveFlagKeys::waveRevision).value_or(0);
    defaults.set(EffectiveFlagKeys::waveRevision, wave + 1);

    // The four reads start at once and are awaited in a fixed order.
    auto profileRead = refreshProfileAuthority(scope);
    auto flagRead = MacFlagConfigSync::fetchFlagConfigRows(scope);
    auto habitRead = MacFlagConfigSync::fetchHabitBuilderAccessRows(scope);
    auto goalRead = MacFlagConfigSync::fetchGoalBuilderV3AccessRows(scope);

    const std::optional<bool> profileAnswered = co_await std::move(profileRead);
    if (!self)
        co_return false;
    if (!profileAnswered && isScopeCurrent(scope))
        markProfileAuthorityUnavailable(scope.userID, defaults);
    const auto flagRows = co_await std::move(flagRead);
    const auto habitRows = co_await std::move(habitRead);
    const auto goalRows = co_await std::move(goalRead);
    if (!self)
        co_return false;

    const qint64 current = defaults.integer(EffectiveFlagKeys::waveRevision).value_or(0);
    if (!isScopeCurrent(scope) || current != wave + 1)
        co_return false; // signed out, switched, or overtaken by a newer pass

    const std::optional<bool> habitAccess = flagRows ? firstEnabled(habitRows) : std::nullopt;
    const std::optional<bool> goalAccess = flagRows ? firstEnabled(goalRows) : std::nullopt;
    m_appConfigurationHabitBuilderExactAccess = habitAccess;
    if (goalAccess)
        storeGoalBuilderAccess(*goalAccess, scope.userID, defaults);
    else
        clearGoalBuilderAccess(defaults);
    QList<FeatureFlagFleetRow> rows;
    if (flagRows)
        rows = QList<FeatureFlagFleetRow>(flagRows->begin(), flagRows->end());
    m_appConfigurationFlagRows = rows;
    m_appConfigurationFleetUnavailable = !flagRows;
    m_appConfigurationFlagScope = scope;
    publishAppConfiguration(appState, defaults, logExposures);
    if (flagRows && cachedProfileAuthority(scope.userID).isRead)
        stampMacEffectiveFlags(QDateTime::currentDateTimeUtc(), defaults);
    co_return true;
}

namespace {
// One pass for `scope` in the process-wide chain, holding the store weakly.
QCoro::Task<bool> chainedPass(QPointer<MacStore> store, MacAppState *appState, MacAccountScope scope,
                              SettingsStore *defaults)
{
    std::function<QCoro::Task<bool>()> pass = [store, appState, scope, defaults]() -> QCoro::Task<bool> {
        if (!store)
            co_return false;
        const bool applied = co_await store->runFlagConfigSync(*appState, scope, *defaults, true);
        co_return applied;
    };
    const bool applied = co_await MacFlagConfigSync::enqueue(std::move(pass));
    co_return applied;
}
} // namespace

QCoro::Task<void> MacStore::refreshAppConfiguration(MacAppState &appState, MacAccountScope scope,
                                                    SettingsStore &defaults)
{
    QPointer<MacStore> self(this);
    if (!isScopeCurrent(scope))
        co_return;
    appState.beginInitialConfigurationScope(scope);

    const auto flag = [&](FeatureFlag f) { return macEffectiveFlagEnabled(f, scope.userID, defaults); };
    bool publishFromCache = m_profile && m_profile->id == scope.userID && m_profile->onboarded
        && macEffectiveCacheIsFresh(scope.userID, defaults, QDateTime::currentDateTimeUtc())
        && !appState.onboardingResumeAct();
    if (publishFromCache && !flag(FeatureFlag::onboardingStarterPlanOff)) {
        // The first-capture step may still be due: wait for the service's answer then.
        std::optional<JSONValue> version;
        if (m_profile->onboardingProgress) {
            auto it = m_profile->onboardingProgress->find(QStringLiteral("version"));
            if (it != m_profile->onboardingProgress->end())
                version = it->second;
        }
        const bool versionThree = version && version->isNumber() && version->number() == 3;
        const bool mayBeDue = versionThree || (flag(FeatureFlag::onboardingV3) && !version);
        if (mayBeDue && flag(FeatureFlag::firstCaptureStepV1))
            publishFromCache = false;
    }
    if (publishFromCache) {
        publishAppConfiguration(appState, defaults, true);
        appState.settleInitialConfigurationScope(scope);
    }

    QPointer<MacStore> me(this);
    const bool applied = co_await chainedPass(me, &appState, scope, &defaults);
    if (!self)
        co_return;
    if (applied && isScopeCurrent(scope) && !appState.isInitialConfigurationSettled(scope))
        appState.settleInitialConfigurationScope(scope);
}

QCoro::Task<void> MacStore::resyncAppConfiguration(MacAppState &appState, SettingsStore &defaults)
{
    const auto scope = accountScope();
    if (!scope) {
        resetAppConfigurationFlagState(appState);
        co_return;
    }
    const MacAccountScope captured = *scope;
    QPointer<MacStore> me(this);
    co_await chainedPass(me, &appState, captured, &defaults);
}

void MacStore::resetAppConfigurationFlagState(MacAppState &appState)
{
    m_appConfigurationFlagRows.reset();
    m_appConfigurationFleetUnavailable = false;
    m_appConfigurationHabitBuilderExactAccess.reset();
    m_appConfigurationFlagScope.reset();
    clearGoalBuilderAccess(SettingsStore::standard());
    clearProfileAuthority();
    appState.applyAppConfiguration(MacAppConfigurationResolution::legacyFailOpen());
}

// --- resolution and publishing --------------------------------------------------------------

MacAppConfigurationResolution MacStore::appConfigurationResolution() const
{
    if (!m_profile)
        return MacAppConfigurationResolution::legacyFailOpen();
    const bool tabs = macEffectiveFlagEnabled(FeatureFlag::dynamicTabs, m_uid, SettingsStore::standard());
    if (auto configuration = resolveStoredAppConfiguration(m_profile->appConfig, tabs))
        return MacAppConfigurationResolution::configured(std::move(*configuration));
    return MacAppConfigurationResolution::legacyFailOpen();
}

bool MacStore::isModuleEnabled(ModuleGate gate, const MacAccountScope &scope, const MacAppState &appState) const
{
    if (!isScopeCurrent(scope) || !appState.isInitialConfigurationSettled(scope))
        return false;
    const auto &resolution = appState.appConfiguration();
    return !resolution.configuration || isEnabled(gate, resolution.configuration->modules);
}

void MacStore::publishAppConfiguration(MacAppState &appState, SettingsStore &defaults, bool logExposures)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    saveAppConfiguration(now);
    applyFetchedFlagRows(defaults, logExposures);
    const auto resolution = appConfigurationResolution();
    appState.applyAppConfiguration(resolution);
    MacModuleGates::publish(MacModuleGates::moduleGatesSnapshot(resolution.configuration, m_uid, now),
                            MacModuleGates::appGroupDefaults());
}

bool MacStore::publishClosedModuleGates(bool open)
{
    return MacModuleGates::publish(MacModuleGates::closedModuleGatesSnapshot(open, QDateTime::currentDateTimeUtc()),
                                   MacModuleGates::appGroupDefaults());
}

bool MacStore::applyFetchedFlagRows(SettingsStore &defaults, bool logExposures)
{
    const auto scope = accountScope();
    if (!scope || scope != m_appConfigurationFlagScope || !m_appConfigurationFlagRows)
        return false;
    const bool changed = storeMacEffectiveFlags(*m_appConfigurationFlagRows, !m_appConfigurationFleetUnavailable,
                                                scope->userID, cachedProfileAuthority(scope->userID),
                                                m_appConfigurationHabitBuilderExactAccess,
                                                cachedGoalBuilderAccess(scope->userID, defaults), defaults,
                                                logExposures);
    if (changed)
        emit effectiveFlagsChanged();
    return changed;
}

void MacStore::enqueueProfileWrite(const nlohmann::json &payload)
{
    if (!m_uid)
        return;
    m_queue->enqueue(PendingWrite::make(QUuid::createUuid(), QStringLiteral("profiles"), WriteOp::update,
                                        WriteMatch{{QStringLiteral("id"), uuidLower(*m_uid)}}, std::nullopt,
                                        std::nullopt, payload, QDateTime::currentDateTimeUtc()));
    schedulePersist();
}

namespace {
// The configuration as the profile's JSON value, through its JSON text (as the service stores it).
std::optional<JSONObject> storedForm(const AppConfiguration &configuration)
{
    const nlohmann::json text = JSONValue(configuration.jsonObject()).toJson();
    const auto back = JSONValue::fromJson(nlohmann::json::parse(text.dump(), nullptr, false));
    if (!back.isObject())
        return std::nullopt;
    return back.object();
}
} // namespace

bool MacStore::storeAppConfiguration(const AppConfiguration &configuration)
{
    const auto value = storedForm(configuration);
    if (!value || !m_profile)
        return false;
    Profile profile = *m_profile;
    profile.appConfig = value;
    setProfile(profile);
    enqueueProfileWrite(nlohmann::json{{"app_config", JSONValue(*value).toJson()}});
    return true;
}

bool MacStore::saveAppConfiguration(const QDateTime &now)
{
    if (!m_uid || !m_profile || !m_profile->appConfig)
        return false;
    const auto stored = AppConfiguration::fromJsonObject(*m_profile->appConfig);
    if (!stored)
        return false;
    const AppConfiguration upgraded = stored->withHabitsOn(now);
    if (upgraded == *stored)
        return false;
    return storeAppConfiguration(upgraded);
}

// --- module and sidebar choices --------------------------------------------------------------

bool MacStore::setModuleEnabled(ModuleGate gate, bool enabled)
{
    if (!macEffectiveFlagEnabled(FeatureFlag::dynamicTabs, m_uid, SettingsStore::standard()) || !m_uid || !m_profile
        || !m_profile->appConfig)
        return false;
    auto configuration = AppConfiguration::fromJsonObject(*m_profile->appConfig);
    if (!configuration)
        return false;
    if (isEnabled(gate, configuration->modules) == enabled)
        return true;
    configuration->modules[rawValue(gate)] = enabled;
    configuration->source = AppConfiguration::Source::userCustomized;
    configuration->recVersion.reset();
    configuration->updatedAt = QDateTime::currentDateTimeUtc();
    if (!storeAppConfiguration(*configuration))
        return false;
    if (gate == ModuleGate::habits)
        saveSidebarModuleChoice(OptionalSidebarModule::habits, enabled);
    if (gate == ModuleGate::body)
        saveSidebarModuleChoice(OptionalSidebarModule::body, enabled);
    return true;
}

void MacStore::saveSidebarModuleChoice(OptionalSidebarModule module, bool visible)
{
    if (!m_profile)
        return;
    const auto preferences = SidebarModulePreferences::parse(m_profile->cadencePrefs);
    if (preferences.choice(module) == visible)
        return;
    const auto updated = preferences.setting(module, visible);
    // The cadence preferences are one object on the profile: the switches go in with the rest.
    Profile profile = *m_profile;
    JSONObject cadence = profile.cadencePrefs.value_or(JSONObject{});
    cadence[SidebarModulePreferences::settingsKey()] = JSONValue(updated.jsonObject());
    profile.cadencePrefs = cadence;
    setProfile(profile);
    enqueueProfileWrite(nlohmann::json{{"cadence_prefs", JSONValue(cadence).toJson()}});
}

SidebarModuleUsage MacStore::sidebarModuleUsage() const
{
    // Lifts, weight logs, activity and sleep days are not held by this store yet.
    const QList<Habit> habits(m_habits.begin(), m_habits.end());
    return SidebarModuleUsage::derive(habits, !m_meals.empty(), int(m_workouts.size()), 0, 0, 0, 0);
}

bool MacStore::setSidebarModuleVisible(MacAppState &appState, OptionalSidebarModule module, bool visible)
{
    const ModuleGate moduleGate = gate(module);
    const auto &resolution = appState.appConfiguration();
    if (visible && resolution.isGateOff(moduleGate)) {
        if (!setModuleEnabled(moduleGate, true))
            return false;
        publishAppConfiguration(appState, SettingsStore::standard(), true);
    }
    saveSidebarModuleChoice(module, visible);
    const auto preferences = SidebarModulePreferences::parse(m_profile ? m_profile->cadencePrefs : std::nullopt);
    const auto modules = SidebarModuleVisibility::modules(preferences, sidebarModuleUsage());
    if (modules != m_sidebarModules) {
        m_sidebarModules = modules;
        emit sidebarModulesChanged();
    }
    return true;
}

} // namespace pacted
