#pragma once

// The notification centre behind task reminders, as the reminder scheduler
// and the reminder routing see it, and an in-memory centre for tests and
// benchmarks.

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>
#include <QtCore/QVariantMap>

#include <QCoro/QCoroTask>

#include <tl/expected.hpp>

#include <memory>
#include <vector>

namespace pacted {

// One notification request: an identifier, its content and its trigger.
struct TaskReminderRequest
{
    enum class Trigger { timeInterval, calendar, other };

    QString identifier;
    QString title;
    QString body;
    bool defaultSound = true;
    // Text entries, as the scheduler writes them; readers check the types.
    QVariantMap userInfo;
    Trigger trigger = Trigger::timeInterval;
    // Seconds from the moment of adding until it rings (fractions kept).
    double interval = 0;
    bool repeats = false;

    bool operator==(const TaskReminderRequest &) const = default;
};

// The failure of adding a request, with the centre's error code and domain.
struct TaskReminderCenterError
{
    qint64 code = 0;
    QString domain;
    bool operator==(const TaskReminderCenterError &) const = default;
};

class TaskReminderNotificationCenter
{
public:
    virtual ~TaskReminderNotificationCenter() = default;
    // True when notifications are authorized (or provisionally so).
    virtual QCoro::Task<bool> remindersAuthorized() = 0;
    virtual QCoro::Task<tl::expected<void, TaskReminderCenterError>> add(TaskReminderRequest request) = 0;
    virtual QCoro::Task<std::vector<TaskReminderRequest>> pendingRequests() = 0;
    // The requests of delivered notifications, in the centre's order.
    virtual QCoro::Task<std::vector<TaskReminderRequest>> deliveredRequests() = 0;
    virtual void removePendingRequests(const QStringList &identifiers) = 0;
    virtual void removeDeliveredNotifications(const QStringList &identifiers) = 0;
};

// A centre held in memory: requests are kept in order of adding; tests move
// them to delivered, make adding fail, or hold additions until released.
class InMemoryTaskReminderCenter : public TaskReminderNotificationCenter
{
public:
    QCoro::Task<bool> remindersAuthorized() override;
    QCoro::Task<tl::expected<void, TaskReminderCenterError>> add(TaskReminderRequest request) override;
    QCoro::Task<std::vector<TaskReminderRequest>> pendingRequests() override;
    QCoro::Task<std::vector<TaskReminderRequest>> deliveredRequests() override;
    void removePendingRequests(const QStringList &identifiers) override;
    void removeDeliveredNotifications(const QStringList &identifiers) override;

    bool authorized = true;
    // When set, every addition fails with this error.
    std::optional<TaskReminderCenterError> addFailure;
    std::vector<TaskReminderRequest> pending;
    std::vector<TaskReminderRequest> delivered;

    // Counts of the calls made, for checks and benchmarks.
    int addCalls = 0;
    int removePendingCalls = 0;
    int removeDeliveredCalls = 0;
    int readCalls = 0;
    int totalCalls() const;

    // Holds every addition (before it takes effect) until releaseAdds().
    void holdAdds();
    void releaseAdds();
    int heldAdds() const;
    // Holds every authorization query until releaseAuthorization().
    void holdAuthorization();
    void releaseAuthorization();
    int heldAuthorizationQueries() const;
    // Moves a pending request to delivered, as when it rang.
    bool deliver(const QString &identifier);
    const TaskReminderRequest *pendingRequest(const QString &identifier) const;

private:
    bool m_holding = false;
    std::vector<std::shared_ptr<QPromise<void>>> m_held;
    bool m_holdingAuthorization = false;
    std::vector<std::shared_ptr<QPromise<void>>> m_heldAuthorization;
};

} // namespace pacted

Q_DECLARE_METATYPE(pacted::TaskReminderRequest)
