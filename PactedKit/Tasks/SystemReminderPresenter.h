#pragma once

// Task reminders shown as desktop notifications: the reminder centre's
// presenter on top of the platform's notification presenter, and the route
// of a click on a reminder back to the centre.

#include "Platform/Notifications/SystemNotificationPresenter.h"
#include "PactedKit/Tasks/LocalReminderCenter.h"

namespace pacted {

class SystemReminderPresenter : public ReminderPresenter
{
public:
    // The label of the click on the notification itself.
    static inline const QString openActionLabel = QStringLiteral("Open");

    explicit SystemReminderPresenter(SystemNotificationPresenter &system);

    bool isAvailable() const override;
    std::optional<quint32> show(const TaskReminderRequest &request) override;
    void close(quint32 notificationId) override;

    // Sends clicks on shown reminders to the centre (for as long as it lives).
    void routeActivations(LocalReminderCenter &center);

    // The notification of a reminder. A reminder without a title (as task
    // reminders are) shows its body as the summary line, since servers want
    // a summary.
    static SystemNotification notification(const TaskReminderRequest &request);

private:
    SystemNotificationPresenter &m_system;
};

} // namespace pacted
