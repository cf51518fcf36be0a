#pragma once

#include "PactedKit/Tasks/TaskReminderCenter.h"

#include <QtCore/QUuid>

#include <optional>
#include <variant>
#include <vector>

namespace pacted {

struct TaskItem;

// Decides where a click on a local task reminder leads: its task, when the
// reminder belongs to the account signed in now and held by the store and
// the task is still open; the Today workspace otherwise. A click that
// arrives before the account context is known is held and answered when
// the context settles. Main thread only.
class LocalTaskReminderRouting
{
public:
    class Landing
    {
    public:
        static Landing task(const QUuid &id) { return Landing(id); }
        static Landing today() { return Landing(); }
        bool isToday() const { return !m_task; }
        std::optional<QUuid> taskID() const { return m_task; }
        bool operator==(const Landing &) const = default;

    private:
        Landing() = default;
        explicit Landing(const QUuid &id) : m_task(id) {}
        std::optional<QUuid> m_task;
    };

    LocalTaskReminderRouting() = default;

    // The landing of a tapped reminder now, or nothing when the tap is held
    // until settle().
    std::optional<Landing> route(const TaskReminderRequest &request,
                                 const std::vector<TaskItem> &tasks,
                                 const std::optional<QUuid> &authenticatedOwner,
                                 const std::optional<QUuid> &storeOwner, bool contextUnsettled);
    // Called once the account context has settled; answers a held tap.
    std::optional<Landing> settle(const std::optional<QUuid> &authenticatedOwner,
                                  const std::optional<QUuid> &storeOwner,
                                  const std::vector<TaskItem> &tasks);
    // Forgets everything (a new account context).
    void reset();

    bool isSettled() const { return m_settled; }
    std::optional<QUuid> owner() const { return m_owner; }
    bool hasPending() const { return m_pending.has_value(); }

private:
    struct Tap
    {
        QUuid owner;
        QUuid task;
    };
    struct Invalid
    {
    };
    using Pending = std::variant<Tap, Invalid>;

    std::optional<Landing> receive(const TaskReminderRequest &request,
                                   const std::vector<TaskItem> &tasks);
    static std::optional<Tap> readTap(const TaskReminderRequest &request);
    Landing resolve(const Pending &pending, const std::vector<TaskItem> &tasks) const;

    std::optional<Pending> m_pending;
    bool m_settled = false;
    std::optional<QUuid> m_owner;
};

} // namespace pacted
