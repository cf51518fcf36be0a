#pragma once

// Remote push state per signed-in account: whether the person wants pushes,
// whether the system allows them, the device token and the service's binding
// of that token to the account ("/api/push/register", with binding versions
// that only grow), and the sweep of other accounts' notifications.
//
// A Linux desktop has no push service: its platform never hands out a device
// token and reports notifications as not allowed for remote delivery, so no
// binding is ever made from here (canReceivePushes() is false). The binding
// requests, the sign-out unbind and the sweeps still run as written, so the
// service's records stay consistent wherever a token does exist.

#include "PactedKit/Config/PushDeviceBinding.h"
#include "PactedKit/Tasks/TaskReminder.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUuid>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace pacted {

class SettingsStore;

// A notification the app scheduled or shows, with the account it belongs to
// under "pacted_owner_user_id" of its user information.
struct MacNotificationRequest {
    QString identifier;
    QVariantMap userInfo;
};

// The notifications on screen and pending, as the sweeps need them (read at once:
// the app keeps its own record of what it shows).
class MacNotificationCenter {
public:
    virtual ~MacNotificationCenter() = default;
    virtual QList<MacNotificationRequest> deliveredRequests() const = 0;
    virtual QList<MacNotificationRequest> pendingRequests() const = 0;
    virtual void removeDeliveredNotifications(const QStringList &identifiers) = 0;
    virtual void removePendingRequests(const QStringList &identifiers) = 0;
};

// The application's own record of what it shows and has scheduled.
class MacAppNotificationCenter final : public MacNotificationCenter {
public:
    static MacAppNotificationCenter &shared();
    void addDelivered(const MacNotificationRequest &request) { m_delivered.append(request); }
    void addPending(const MacNotificationRequest &request) { m_pending.append(request); }
    QList<MacNotificationRequest> deliveredRequests() const override { return m_delivered; }
    QList<MacNotificationRequest> pendingRequests() const override { return m_pending; }
    void removeDeliveredNotifications(const QStringList &identifiers) override;
    void removePendingRequests(const QStringList &identifiers) override;

private:
    QList<MacNotificationRequest> m_delivered;
    QList<MacNotificationRequest> m_pending;
};

// The system's side: authorization and remote registration.
class MacPushPlatform {
public:
    enum class Status { notDetermined, denied, authorized, provisional, ephemeral };
    virtual ~MacPushPlatform() = default;
    virtual QCoro::Task<Status> authorizationStatus() = 0;
    // The person's answer, or none when the request failed.
    virtual QCoro::Task<std::optional<bool>> requestAuthorization() = 0;
    virtual void registerForRemoteNotifications() = 0;
    virtual void unregisterForRemoteNotifications() = 0;
    virtual bool deliversDeviceTokens() const = 0;
};

// Linux: no push service. Remote delivery is never allowed and no token comes.
class LinuxPushPlatform final : public MacPushPlatform {
public:
    QCoro::Task<Status> authorizationStatus() override;
    QCoro::Task<std::optional<bool>> requestAuthorization() override;
    void registerForRemoteNotifications() override {}
    void unregisterForRemoteNotifications() override {}
    bool deliversDeviceTokens() const override { return false; }
};

class MacPushNotificationService : public QObject {
    Q_OBJECT
public:
    struct Scope {
        QUuid userID;
        quint64 generation = 0;
        friend bool operator==(const Scope &, const Scope &) = default;
    };

    static constexpr const char *deviceTokenKey = "pacted.mac.push.device-token";
    static constexpr const char *ownerKey = "pacted_owner_user_id";
    static QString enabledKey(const QUuid &userID);

    MacPushNotificationService(std::shared_ptr<MacPushPlatform> platform, MacNotificationCenter &center,
                               SettingsStore &standard, PushDeviceBindingVersionStore &versions,
                               QObject *parent = nullptr);
    static MacPushNotificationService &shared();

    // No push service on this desktop: nothing can be delivered remotely.
    bool canReceivePushes() const { return m_platform->deliversDeviceTokens(); }
    static QString unavailableReason();

    bool authorized() const { return m_authorized; }
    bool enabled() const { return m_enabled; }
    TaskReminderAuthorization reminderAuthorization() const { return m_reminderAuthorization; }
    std::optional<QUuid> activeUserID() const { return m_activeUserID; }
    quint64 accountGeneration() const { return m_generation; }
    std::optional<QString> deviceToken() const { return m_deviceToken; }
    std::optional<Scope> currentScope() const;
    bool isRegistering() const { return m_registration != nullptr; }
    QSet<QUuid> outgoingNotificationOwners() const { return m_outgoing; }

    void setEnabled(bool on);
    void bindAccount(const QUuid &userID, SettingsStore &defaults);
    void resetForSignedOut();
    bool forgetAccount(const QUuid &userID, SettingsStore &defaults);
    void didRegister(const QByteArray &token);
    QCoro::Task<void> refreshAuthorization();
    QCoro::Task<void> reconcileRegistration();
    QCoro::Task<bool> requestPermissionAndEnable();
    QCoro::Task<void> disable();
    static std::optional<QUuid> ownerID(const QVariantMap &userInfo);
    bool belongsToActiveUser(const std::optional<QUuid> &owner) const;

    // Binding requests.
    void scheduleBindingMutation(bool unregister, const QString &token, Scope scope);
    // Before the session ends: unbinds the cached token with that session (2.5 s at most), then resets.
    QCoro::Task<void> signOutRegistration();
    // Resolves once the mutation in flight (if any) has ended.
    QCoro::Task<void> registrationSettled();

    // Sweeps.
    QCoro::Task<bool> sweepForeignNotifications(Scope scope);
    QCoro::Task<bool> removeNotifications(QUuid owner, quint64 generation, bool force);
    QCoro::Task<void> sweepsSettled();

signals:
    void changed();
    void mutationEnded();
    void sweepEnded();

private:
    struct Mutation;
    bool isCurrent(const Scope &scope) const;
    bool isAuthorized(const Scope &scope) const;
    QCoro::Task<void> runMutation(std::shared_ptr<Mutation> mutation, std::shared_ptr<Mutation> previous);
    QCoro::Task<bool> sendBindingMutation(QByteArray method, nlohmann::json binding, Scope scope,
                                          std::shared_ptr<Mutation> mutation);
    QCoro::Task<bool> sendSignOutDelete(nlohmann::json binding, Scope scope);
    void startForeignSweep(Scope scope);
    void startOutgoingOwnerSweep(QUuid owner);
    QCoro::Task<void> runForeignSweep(Scope scope, quint64 sweepID);
    QCoro::Task<void> runOutgoingSweep(QList<QUuid> owners, quint64 generation, quint64 sweepID);
    void persistEnabled();
    void setAuthorization(MacPushPlatform::Status status);
    std::optional<nlohmann::json> binding(const QString &token);

    std::shared_ptr<MacPushPlatform> m_platform;
    MacNotificationCenter &m_center;
    SettingsStore &m_standard;
    PushDeviceBindingVersionStore &m_versions;
    SettingsStore *m_accountDefaults;
    bool m_authorized = false;
    bool m_enabled = false;
    bool m_restoring = false;
    TaskReminderAuthorization m_reminderAuthorization = TaskReminderAuthorization::unknown;
    std::optional<QUuid> m_activeUserID;
    quint64 m_generation = 0;
    std::optional<QString> m_deviceToken;
    std::shared_ptr<Mutation> m_registration;
    quint64 m_sweepID = 0;
    bool m_sweeping = false;
    QSet<QUuid> m_outgoing;
};

} // namespace pacted
