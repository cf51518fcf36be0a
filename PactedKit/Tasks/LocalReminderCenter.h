#pragma once

// The reminder centre of this platform: an in-process scheduler of absolute
// fire times that hands due reminders to a desktop notification presenter
// (freedesktop notifications on Linux). Timers do not run while the machine
// sleeps, so fire times are checked against the wall clock on a coarse tick
// and whenever checkNow() is called (on wake). Reminders ring only while the
// app runs.

#include "PactedKit/Support/Clock.h"
#include "PactedKit/Tasks/TaskReminderCenter.h"

#include <QtCore/QObject>

#include <optional>

namespace pacted {

// Shows and withdraws desktop notifications.
class ReminderPresenter
{
public:
    virtual ~ReminderPresenter() = default;
    // A notification server is present.
    virtual bool isAvailable() const = 0;
    // Shows the reminder; the server's notification id, or nothing.
    virtual std::optional<quint32> show(const TaskReminderRequest &request) = 0;
    virtual void close(quint32 notificationId) = 0;
};

class LocalReminderCenter : public QObject, public TaskReminderNotificationCenter
{
    Q_OBJECT
public:
    // How long a sleeping timer may miss a due reminder at most.
    static constexpr qint64 tickMs = 60'000;

    LocalReminderCenter(ReminderPresenter &presenter, Clock &clock = Clock::system(),
                        QObject *parent = nullptr);
    ~LocalReminderCenter() override;

    // The person's in-app opt-in to reminders; absent until asked.
    void setOptIn(std::optional<bool> optIn);
    // The authorization as a notification status code: 0 not asked, 1
    // denied, 2 authorized. No server counts as denied.
    int authorizationStatus() const;

    QCoro::Task<bool> remindersAuthorized() override;
    QCoro::Task<tl::expected<void, TaskReminderCenterError>> add(TaskReminderRequest request) override;
    QCoro::Task<std::vector<TaskReminderRequest>> pendingRequests() override;
    QCoro::Task<std::vector<TaskReminderRequest>> deliveredRequests() override;
    void removePendingRequests(const QStringList &identifiers) override;
    void removeDeliveredNotifications(const QStringList &identifiers) override;

    // Rings every reminder whose time has come (also after a sleep).
    void checkNow();
    // The presenter reports a click on a notification.
    void notificationActivated(quint32 notificationId);

signals:
    // A delivered reminder was clicked; route it to its task.
    void reminderActivated(const pacted::TaskReminderRequest &request);

private:
    struct Pending
    {
        TaskReminderRequest request;
        qint64 fireAtMs = 0;
    };
    struct Delivered
    {
        TaskReminderRequest request;
        std::optional<quint32> notificationId;
    };

    void reschedule();

    ReminderPresenter &m_presenter;
    Clock &m_clock;
    std::optional<bool> m_optIn;
    std::vector<Pending> m_pending;
    std::vector<Delivered> m_delivered;
    TimerHandle m_timer;
};

} // namespace pacted
