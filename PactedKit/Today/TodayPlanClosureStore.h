#pragma once

// The closure of the plan day Today shows, kept in step between the device
// cache (one file per person) and the service's "today_plan_closures" table,
// offline first: a close or reopen shows at once, is cached as pending and
// pushed; entries whose push failed go out with the next load, close or
// reopen. Once the service says the table does not exist, the store keeps to
// the device.
//
// Every write of the cache re-reads it first and changes only its own day, so
// a close made while another operation waited on the service is never written
// over with an older copy; a pending mark is cleared only when the cache still
// holds exactly the closure that was sent.

#include "PactedKit/Today/TodayPlanClosure.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <functional>
#include <memory>

namespace pacted {

enum class TodayPlanClosureRemoteError { tableMissing, failed };

class TodayPlanClosureRemote
{
public:
    virtual ~TodayPlanClosureRemote() = default;
    virtual QCoro::Task<tl::expected<std::optional<TodayPlanClosure>, TodayPlanClosureRemoteError>> fetch(QString planDate) = 0;
    virtual QCoro::Task<tl::expected<void, TodayPlanClosureRemoteError>> upsert(TodayPlanClosure closure, QUuid userId) = 0;
};

class TodayPlanClosureLocal
{
public:
    virtual ~TodayPlanClosureLocal() = default;
    virtual TodayPlanClosureEntries load(const QUuid &userId) = 0;
    virtual void save(const TodayPlanClosureEntries &entries, const QUuid &userId) = 0;
};

// The service table through the shared backend client; failures are recorded
// in the API error log.
class SupabaseTodayPlanClosureRemote final : public TodayPlanClosureRemote
{
public:
    static const QStringList &tableMissingCodes();
    QCoro::Task<tl::expected<std::optional<TodayPlanClosure>, TodayPlanClosureRemoteError>> fetch(QString planDate) override;
    QCoro::Task<tl::expected<void, TodayPlanClosureRemoteError>> upsert(TodayPlanClosure closure, QUuid userId) override;
};

// "today_plan_closures_" + the person's upper-case id in the disk cache.
class DiskTodayPlanClosureLocal final : public TodayPlanClosureLocal
{
public:
    static QString cacheKey(const QUuid &userId);
    TodayPlanClosureEntries load(const QUuid &userId) override;
    void save(const TodayPlanClosureEntries &entries, const QUuid &userId) override;
};

class TodayPlanClosureStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasPendingSync READ hasPendingSync NOTIFY hasPendingSyncChanged)

public:
    using UserProvider = std::function<std::optional<QUuid>()>;
    static constexpr int keptDays = 14;
    static constexpr int noteLimit = 2000;

    TodayPlanClosureStore(std::shared_ptr<TodayPlanClosureRemote> remote, std::shared_ptr<TodayPlanClosureLocal> local,
                          UserProvider currentUserID, QObject *parent = nullptr);

    const std::optional<TodayPlanClosure> &closure() const { return m_closure; }
    const std::optional<QString> &planDate() const { return m_planDate; }
    bool hasPendingSync() const { return m_hasPendingSync; }
    bool isTableMissing() const { return m_tableMissing; }

    QCoro::Task<void> load(QString planDate);
    QCoro::Task<TodayPlanClosure> close(QString planDate, std::map<QString, TodayPlanOutcome> outcomes,
                                       std::optional<QString> note, QDateTime closedAt);
    QCoro::Task<void> reopen(QString planDate, QDateTime at);

    // The 14 latest days and every pending entry.
    static TodayPlanClosureEntries pruned(const TodayPlanClosureEntries &entries);

signals:
    void closureChanged();
    void planDateChanged();
    void hasPendingSyncChanged();

private:
    QCoro::Task<void> commit(TodayPlanClosure closure);
    QCoro::Task<void> flushPending(QUuid userId);
    // Re-reads the cache, applies `change` to it and writes it back.
    TodayPlanClosureEntries updateCache(const QUuid &userId, const std::function<void(TodayPlanClosureEntries &)> &change);
    void setClosure(const std::optional<TodayPlanClosure> &closure);
    void setPlanDate(const std::optional<QString> &planDate);
    void refreshPending(const TodayPlanClosureEntries &entries);

    std::shared_ptr<TodayPlanClosureRemote> m_remote;
    std::shared_ptr<TodayPlanClosureLocal> m_local;
    UserProvider m_currentUserID;
    std::optional<TodayPlanClosure> m_closure;
    std::optional<QString> m_planDate;
    bool m_hasPendingSync = false;
    bool m_tableMissing = false;
};

} // namespace pacted
