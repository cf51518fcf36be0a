#pragma once

// The one object that reacts to account-level events for the whole process:
// the signed-in user changing or signing out (the app state and the store
// are reset for the new account), and the account task that brings the
// account up after launch, after every sign-in or switch, and puts things
// back into their signed-out state when nobody is signed in.

#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Support/Clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

class MacAppState;
class MacLocalTaskReminderNavigation;
class MacStore;
struct MacAppConfigurationResolution;
struct Profile;

enum class AccountTransition { none, changed, signedOut };

AccountTransition classifyAccountTransition(const std::optional<QUuid> &previousUser, AuthManager::Phase previousPhase,
                                            const std::optional<QUuid> &currentUser, AuthManager::Phase currentPhase);

// The account's app configuration as its profile stores it: configured when
// the profile holds a readable one, otherwise open to everything.
MacAppConfigurationResolution resolveAppConfiguration(const std::optional<Profile> &profile);

class MacAccountLifecycleCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 calendarRefreshDebounceMs = 250;

    // `reminders`: the task reminder navigation whose context follows the account (the shared one when none).
    MacAccountLifecycleCoordinator(AuthManager &auth, MacStore &store, MacAppState &appState, Clock &clock,
                                   MacLocalTaskReminderNavigation *reminders = nullptr, QObject *parent = nullptr);
    ~MacAccountLifecycleCoordinator() override;

    // Arms the session observation and runs the account task for the current user.
    void start();

    void handleAuthChange(const std::optional<QUuid> &previousUser, AuthManager::Phase previousPhase);
    // Coalesces requests within a quarter second into one pass; a request for
    // remote calendars is never lost to a later local-only one.
    void refreshCalendars(bool includeRemote);
    int calendarPasses() const { return m_calendarPasses; }
    bool lastPassIncludedRemote() const { return m_lastPassIncludedRemote; }

    // The task key: the user id (upper case, empty without one) and "|" and the store's account generation.
    QString accountTaskKey() const;
    int accountTaskRuns() const { return m_accountTaskRuns; }

signals:
    // The account task finished a run (whether it ended early or not).
    void accountTaskFinished();

private:
    void arm();
    void restartAccountTask();
    QCoro::Task<void> runAccountTask(quint64 run);

    QPointer<AuthManager> m_auth;
    QPointer<MacStore> m_store;
    QPointer<MacAppState> m_appState;
    Clock &m_clock;
    MacLocalTaskReminderNavigation &m_reminders;
    std::optional<QUuid> m_armedUser;
    AuthManager::Phase m_armedPhase = AuthManager::Phase::loading;
    bool m_handling = false;
    TimerHandle m_calendarRefresh;
    bool m_refreshRemoteOnNextPass = false;
    int m_calendarPasses = 0;
    bool m_lastPassIncludedRemote = false;
    QString m_taskKey;
    quint64 m_taskRun = 0;
    int m_accountTaskRuns = 0;
};

} // namespace pacted
