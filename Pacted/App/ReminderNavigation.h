#pragma once

// Opens the task of a clicked task reminder, but only for the account that is
// signed in now and loaded by the store, and only once both are known: a
// click during launch or an account switch is held until the account task
// settles the context. A route it handed over is withdrawn when the account
// context is torn down before the window took it.

#include "Pacted/AppState/MacNavigation.h"
#include "PactedKit/Tasks/LocalTaskReminderRouting.h"
#include "PactedKit/Tasks/TaskReminder.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace pacted {

class AuthManager;
class MacAppState;
class MacStore;

class MacLocalTaskReminderNavigation {
public:
    static constexpr const char *identifierPrefix = "pacted.task.remind.";

    struct Context {
        std::function<std::optional<QUuid>()> authenticatedOwner = [] { return std::nullopt; };
        std::function<std::optional<QUuid>()> storeOwner = [] { return std::nullopt; };
        std::function<bool()> recoveringAuth = [] { return true; };
        std::function<std::vector<TaskItem>()> tasks = [] { return std::vector<TaskItem>{}; };
        std::function<void(const MacRoute &)> publish = [](const MacRoute &) {};
        std::function<std::optional<MacRoute>()> currentPending = [] { return std::nullopt; };
        std::function<void()> clearPending = [] {};
    };

    MacLocalTaskReminderNavigation();
    static MacLocalTaskReminderNavigation &shared();

    // Reads the session, the store and the app state; each falls back when its object is gone.
    void configure(AuthManager &auth, MacStore &store, MacAppState &appState);
    void configure(Context context) { m_context = std::move(context); }

    // True when the request was a task reminder (also when it is held or lands on Today).
    bool handleReminderResponse(const TaskReminderRequest &request);
    void settleContext(const std::optional<QUuid> &startGeneration);
    void invalidateContext();

    QUuid contextGeneration() const { return m_contextGeneration; }
    bool contextSettled() const { return m_contextSettled; }
    const std::optional<MacRoute> &lastPublished() const { return m_lastPublished; }

private:
    void publishLanding(const std::optional<LocalTaskReminderRouting::Landing> &landing);

    LocalTaskReminderRouting m_gate;
    Context m_context;
    std::optional<MacRoute> m_lastPublished;
    bool m_contextSettled = false;
    QUuid m_contextGeneration = QUuid::createUuid();
};

// The last known permission to show task reminders. update() stores the
// system's answer (a notification authorization status code) and tells
// whether reminders have just become allowed after being refused or not yet
// asked, when the account's reminders should be scheduled.
class MacReminderAuthorization : public QObject {
    Q_OBJECT
public:
    TaskReminderAuthorization value() const { return m_value; }
    bool update(int systemStatus);

signals:
    void changed();

private:
    TaskReminderAuthorization m_value = TaskReminderAuthorization::unknown;
};

} // namespace pacted
