#include "Pacted/App/AccountLifecycle.h"

#include "Pacted/App/ReminderNavigation.h"
#include "Pacted/AppState/MacAppState.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/AccountFeatureFlags.h"
#include "PactedKit/Records/Profile.h"
#include "PactedKit/Support/Settings.h"

namespace pacted {

AccountTransition classifyAccountTransition(const std::optional<QUuid> &previousUser, AuthManager::Phase previousPhase,
                                            const std::optional<QUuid> &currentUser, AuthManager::Phase currentPhase)
{
    using P = AuthManager::Phase;
    if (currentPhase == P::signedOut && (previousPhase != P::signedOut || previousUser))
        return AccountTransition::signedOut;
    if (previousUser == currentUser)
        return AccountTransition::none;
    return AccountTransition::changed;
}

MacAppConfigurationResolution resolveAppConfiguration(const std::optional<Profile> &profile)
{
    if (profile && profile->appConfig)
        if (auto configuration = AppConfiguration::fromJsonObject(*profile->appConfig))
            return MacAppConfigurationResolution::configured(std::move(*configuration));
    return MacAppConfigurationResolution::legacyFailOpen();
}

MacAccountLifecycleCoordinator::MacAccountLifecycleCoordinator(AuthManager &auth, MacStore &store, MacAppState &appState,
                                                               Clock &clock, MacLocalTaskReminderNavigation *reminders,
                                                               QObject *parent)
    : QObject(parent), m_auth(&auth), m_store(&store), m_appState(&appState), m_clock(clock),
      m_reminders(reminders ? *reminders : MacLocalTaskReminderNavigation::shared())
{
    // Whoever signs in next never reads the departing person's flags: the owner's
    // cached flags and their profile authority go in one save at sign-out.
    if (!m_store->forgetAccountState)
        m_store->forgetAccountState = [](const QUuid &departing) {
            AccountFeatureFlags::forgetOwner(departing, SettingsStore::standard());
        };
}

MacAccountLifecycleCoordinator::~MacAccountLifecycleCoordinator()
{
    m_calendarRefresh.cancel();
    ++m_taskRun; // a running account task stops at its next step
}

void MacAccountLifecycleCoordinator::start()
{
    if (!m_auth)
        return;
    const auto changed = [this] {
        // One handling per turn of the event loop, relative to the values armed before.
        if (m_handling)
            return;
        m_handling = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_handling = false;
                handleAuthChange(m_armedUser, m_armedPhase);
            },
            Qt::QueuedConnection);
    };
    connect(m_auth, &AuthManager::userIDChanged, this, changed);
    connect(m_auth, &AuthManager::phaseChanged, this, changed);
    // A profile read later (a refresh, realtime) carries the account's current configuration.
    connect(m_store, &MacStore::profileChanged, this, [this] {
        const auto scope = m_store->accountScope();
        if (m_appState && m_auth && scope && m_auth->userID() == scope->userID
            && m_appState->isInitialConfigurationSettled(scope))
            m_appState->applyAppConfiguration(m_store->appConfigurationResolution());
    });
    arm();
    restartAccountTask();
}

void MacAccountLifecycleCoordinator::arm()
{
    m_armedUser = m_auth ? m_auth->userID() : std::nullopt;
    m_armedPhase = m_auth ? m_auth->phase() : AuthManager::Phase::signedOut;
}

void MacAccountLifecycleCoordinator::handleAuthChange(const std::optional<QUuid> &previousUser,
                                                      AuthManager::Phase previousPhase)
{
    const std::optional<QUuid> user = m_auth ? m_auth->userID() : std::nullopt;
    const AuthManager::Phase phase = m_auth ? m_auth->phase() : AuthManager::Phase::signedOut;
    const AccountTransition transition = classifyAccountTransition(previousUser, previousPhase, user, phase);
    // A reminder held or handed over for the departing account never lands.
    if (transition == AccountTransition::signedOut || (transition == AccountTransition::changed && previousUser))
        m_reminders.invalidateContext();
    if (transition != AccountTransition::none) {
        if (m_appState) {
            m_appState->applyAppConfiguration(MacAppConfigurationResolution::legacyFailOpen());
            m_appState->resetForAccountChange();
        }
        m_calendarRefresh.cancel();
        m_refreshRemoteOnNextPass = false;
        // The store still holds the departing account: clean it up now.
        if (m_store && m_store->uid() && m_store->uid() != user)
            m_store->signOut();
    }
    arm();
    if (accountTaskKey() != m_taskKey)
        restartAccountTask();
}

QString MacAccountLifecycleCoordinator::accountTaskKey() const
{
    const std::optional<QUuid> user = m_auth ? m_auth->userID() : std::nullopt;
    const QString id = user ? user->toString(QUuid::WithoutBraces).toUpper() : QString();
    return id + QLatin1Char('|') + QString::number(m_store ? m_store->accountGeneration() : 0);
}

void MacAccountLifecycleCoordinator::restartAccountTask()
{
    m_taskKey = accountTaskKey();
    auto running = runAccountTask(++m_taskRun);
    Q_UNUSED(running);
}

QCoro::Task<void> MacAccountLifecycleCoordinator::runAccountTask(quint64 run)
{
    ++m_accountTaskRuns;
    QPointer<MacAccountLifecycleCoordinator> self(this);
    const auto superseded = [self, run] { return !self || self->m_taskRun != run || !self->m_store || !self->m_appState; };
    const std::optional<QUuid> startUser = m_auth ? m_auth->userID() : std::nullopt;
    const QUuid reminderGeneration = m_reminders.contextGeneration();
    m_appState->resetInitialConfigurationScopes();
    if (startUser) {
        const QUuid user = *startUser;
        co_await m_store->activateAccount(user);
        if (superseded())
            co_return;
        const auto scope = m_store->accountScope();
        if (!m_auth || m_auth->userID() != user || !scope || scope->userID != user) {
            m_reminders.settleContext(reminderGeneration);
            emit accountTaskFinished();
            co_return;
        }
        // The configuration step: publishes from a fresh flag cache at once, else after the
        // flag sync pass applied.
        const MacAccountScope configured = *scope;
        co_await m_store->refreshAppConfiguration(*m_appState, configured, SettingsStore::standard());
        if (superseded())
            co_return;
        // A pass that did not apply (a newer one overtook it) still lets the account settle.
        if (m_store->isScopeCurrent(configured) && !m_appState->isInitialConfigurationSettled(configured)) {
            m_appState->applyAppConfiguration(m_store->appConfigurationResolution());
            m_appState->settleInitialConfigurationScope(configured);
        }
        // The account's data came in: the next change of the key restarts from here.
        m_taskKey = accountTaskKey();
    } else {
        if (m_store->uid())
            m_store->signOut();
        m_store->resetAppConfigurationFlagState(*m_appState);
    }
    m_reminders.settleContext(reminderGeneration);
    emit accountTaskFinished();
}

void MacAccountLifecycleCoordinator::refreshCalendars(bool includeRemote)
{
    if (!m_store || !m_store->accountScope())
        return;
    const MacAccountScope scope = *m_store->accountScope();
    m_refreshRemoteOnNextPass = m_refreshRemoteOnNextPass || includeRemote;
    m_calendarRefresh.cancel();
    QPointer<MacAccountLifecycleCoordinator> self(this);
    m_calendarRefresh = m_clock.schedule(calendarRefreshDebounceMs, this, [self, scope] {
        if (!self || !self->m_store || !self->m_store->isScopeCurrent(scope))
            return;
        const bool remote = std::exchange(self->m_refreshRemoteOnNextPass, false);
        ++self->m_calendarPasses;
        self->m_lastPassIncludedRemote = remote;
        const QStringList tables{QStringLiteral("events")};
        auto refreshing = self->m_store->refreshTables(tables);
        Q_UNUSED(refreshing);
    });
}

} // namespace pacted
