#pragma once

// Desktop notifications as the app sees them: show one, withdraw it, and hear
// when the person clicks it or it goes away. Handles are the presenter's own
// numbers, handed out at once when a notification is shown, so showing never
// waits on the notification server.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pacted {

struct SystemNotification
{
    // A button or the click on the notification itself (key "default").
    struct Action
    {
        QString key;
        QString label;
        bool operator==(const Action &) const = default;
    };
    enum class Sound { standard, silent };
    enum class Urgency { low, normal, critical };

    // One line; plain text.
    QString summary;
    // Plain text; the presenter escapes it where the server reads markup.
    QString body;
    std::vector<Action> actions;
    Sound sound = Sound::standard;
    Urgency urgency = Urgency::normal;
    // A category name of the notification system, or empty.
    QString category;

    bool operator==(const SystemNotification &) const = default;
};

class SystemNotificationPresenter : public QObject
{
    Q_OBJECT
public:
    // The action key of a click on the notification itself.
    static inline const QString defaultActionKey = QStringLiteral("default");

    enum class CloseReason { expired = 1, dismissed = 2, closedByApp = 3, undefined = 4 };
    Q_ENUM(CloseReason)

    using QObject::QObject;
    ~SystemNotificationPresenter() override = default;

    // A notification server is there (or can be started on demand).
    virtual bool isAvailable() const = 0;
    // Shows the notification; its handle, or nothing when no server is there.
    virtual std::optional<quint32> show(const SystemNotification &notification) = 0;
    // Withdraws a notification; unknown or already closed handles are ignored.
    virtual void close(quint32 handle) = 0;

signals:
    // The person chose an action (`defaultActionKey` for a click on it).
    void actionInvoked(quint32 handle, const QString &actionKey);
    // The notification went away; its handle is not used again.
    void closed(quint32 handle, pacted::SystemNotificationPresenter::CloseReason reason);
    void availabilityChanged(bool available);
};

} // namespace pacted
