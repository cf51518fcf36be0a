#include "PactedKit/Tasks/SystemReminderPresenter.h"

namespace pacted {

SystemReminderPresenter::SystemReminderPresenter(SystemNotificationPresenter &system) : m_system(system) {}

bool SystemReminderPresenter::isAvailable() const
{
    return m_system.isAvailable();
}

std::optional<quint32> SystemReminderPresenter::show(const TaskReminderRequest &request)
{
    return m_system.show(notification(request));
}

void SystemReminderPresenter::close(quint32 notificationId)
{
    m_system.close(notificationId);
}

void SystemReminderPresenter::routeActivations(LocalReminderCenter &center)
{
    QObject::connect(&m_system, &SystemNotificationPresenter::actionInvoked, &center,
                     [&center](quint32 handle, const QString &actionKey) {
                         if (actionKey == SystemNotificationPresenter::defaultActionKey)
                             center.notificationActivated(handle);
                     });
}

SystemNotification SystemReminderPresenter::notification(const TaskReminderRequest &request)
{
    SystemNotification n;
    if (request.title.isEmpty()) {
        n.summary = request.body;
    } else {
        n.summary = request.title;
        n.body = request.body;
    }
    n.actions = {{SystemNotificationPresenter::defaultActionKey, openActionLabel}};
    n.sound = request.defaultSound ? SystemNotification::Sound::standard : SystemNotification::Sound::silent;
    return n;
}

} // namespace pacted
