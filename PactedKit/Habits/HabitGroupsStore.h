#pragma once

// The signed-in account's habit groups for the life of the process. Each account gets a
// lifecycle (owner and generation) and every late result of an earlier one is dropped.
// The catalog shows from its disk copy first and then from the service; every catalog
// is published as one projection. Service reads and every change run one at a time, in
// the order asked, on the store's mutation chain; the catalog changes only after the
// service has confirmed a write, or through the re-read after a failed one.

#include "PactedKit/Habits/HabitGroupAssignment.h"
#include "PactedKit/Habits/HabitGroupCatalog.h"
#include "PactedKit/Habits/HabitGroupMutations.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace pacted {

// One lifecycle's serial chain of service work: a body waits for the one before it.
class HabitGroupMutationChain
{
public:
    struct Turn
    {
        bool ready = false;
        std::coroutine_handle<> waiter;
    };
    struct TurnAwaiter
    {
        std::shared_ptr<Turn> turn;
        bool await_ready() const noexcept { return turn->ready; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { turn->waiter = handle; }
        void await_resume() const noexcept {}
    };

    // Empty when the chain is free (it is then taken); else the turn to wait for.
    std::shared_ptr<Turn> take();
    // Hands the chain to the next waiter, resumed from the event loop.
    void release();

private:
    bool m_busy = false;
    std::deque<std::shared_ptr<Turn>> m_waiting;
};

class HabitGroupsStore : public QObject
{
    Q_OBJECT
public:
    using DiskLoad = std::function<std::optional<HabitGroupRows>(const QString &key)>;
    enum class CatalogAuthority { none, disk, remote };

    HabitGroupsStore(std::shared_ptr<HabitGroupMutating> mutations, DiskLoad diskLoad, QObject *parent = nullptr);
    // The live service operations and the disk cache.
    static DiskLoad diskCacheLoad();
    static QString persistKeyFor(const QUuid &owner);

    const HabitGroupRows &groups() const { return m_groups; }
    const HabitGroupRows &activeGroups() const { return m_activeGroups; }
    const HabitGroupsByID &groupsByID() const { return m_groupsByID; }
    const QHash<QUuid, QString> &namesByID() const { return m_namesByID; }
    const QList<QUuid> &activeIDs() const { return m_activeIDs; }
    bool schemaUnavailable() const { return m_schemaUnavailable; }
    std::optional<QUuid> ownerUserID() const { return m_owner; }
    quint64 generation() const { return m_generation; }
    const QHash<QString, QUuid> &foldedActiveNameIDs() const { return m_foldedActiveNameIDs; }
    qint64 maxPosition() const { return m_maxPosition; }
    CatalogAuthority catalogAuthority() const { return m_authority; }
    std::optional<QString> persistKey() const { return m_persistKey; }

    std::optional<HabitGroupLifecycle> lifecycle() const;
    // The owned, active group of that id.
    std::optional<HabitGroup> activeGroup(const QUuid &id) const;
    // Whether a habit whose group is now `currentGroupID` may carry `id`.
    bool ownsGroup(const QUuid &id, const std::optional<QUuid> &currentGroupID) const;

    void reset();
    QCoro::Task<> activate(QUuid owner);
    QCoro::Task<> refresh();
    QCoro::Task<> activateAndRefresh(QUuid owner);

    // Changes, each on the mutation chain after an owner check at entry.
    QCoro::Task<HabitGroupResolveResult> resolve(HabitGroupSelection selection, QUuid owner,
                                                 std::optional<QUuid> currentGroupID);
    QCoro::Task<HabitGroupResolveResult> renameGroup(HabitGroup group, QString newName, QUuid owner);
    QCoro::Task<bool> setArchived(HabitGroup group, bool archived, QUuid owner);
    QCoro::Task<bool> reorderGroups(QList<QUuid> order, QUuid owner);
    // The body of a rename, for callers that put it on the chain themselves.
    QCoro::Task<HabitGroupResolveResult> renameBody(HabitGroupLifecycle lifecycle, QUuid groupID, QString newName);

    bool isCurrent(const HabitGroupLifecycle &lifecycle, const std::optional<QUuid> &expectedOwner) const;

    // Runs `operation` after every body enqueued before it in this lifecycle.
    template <class T>
    QCoro::Task<T> enqueueMutation(std::function<QCoro::Task<T>()> operation)
    {
        auto chain = m_chain;
        if (auto turn = chain->take()) {
            HabitGroupMutationChain::TurnAwaiter awaiter{turn};
            co_await awaiter;
        }
        auto result = co_await operation();
        chain->release();
        co_return result;
    }

signals:
    void groupsChanged();
    void activeGroupsChanged();
    void groupsByIDChanged();
    void namesByIDChanged();
    void activeIDsChanged();
    void schemaUnavailableChanged();
    void ownerUserIDChanged();
    void generationChanged();

private:
    HabitGroupLifecycle beginLifecycle(std::optional<QUuid> owner);
    QCoro::Task<> loadRemote(HabitGroupLifecycle lifecycle);
    QCoro::Task<bool> loadRemoteOnChain(HabitGroupLifecycle lifecycle);
    QCoro::Task<bool> reloadFromServer(HabitGroupLifecycle lifecycle);
    QCoro::Task<> applyWritten(HabitGroupRows written, HabitGroupLifecycle lifecycle);
    void publish(const HabitGroupCatalogProjection &projection, CatalogAuthority authority, bool bumpRevision);
    void persist();
    void setSchemaUnavailable(bool value);

    QCoro::Task<HabitGroupResolveResult> resolveBody(HabitGroupLifecycle lifecycle, HabitGroupSelection selection,
                                                     std::optional<QUuid> currentGroupID);
    QCoro::Task<HabitGroupResolveResult> createFromName(HabitGroupLifecycle lifecycle, QString name);
    QCoro::Task<HabitGroupResolveResult> recoverDuplicate(HabitGroupLifecycle lifecycle, QString name);
    QCoro::Task<HabitGroupResolveResult> finishMerged(HabitGroupLifecycle lifecycle, HabitGroup row, QString retained);
    QCoro::Task<HabitGroupResolveResult> performUpdate(HabitGroupLifecycle lifecycle, HabitGroup changed,
                                                       QString retained);
    QCoro::Task<bool> setArchivedBody(HabitGroupLifecycle lifecycle, QUuid groupID, bool archived);
    QCoro::Task<bool> reorderBody(HabitGroupLifecycle lifecycle, QList<QUuid> order);

    std::shared_ptr<HabitGroupMutating> m_mutations;
    DiskLoad m_diskLoad;
    HabitGroupRows m_groups;
    HabitGroupRows m_activeGroups;
    HabitGroupsByID m_groupsByID;
    QHash<QUuid, QString> m_namesByID;
    QList<QUuid> m_activeIDs;
    bool m_schemaUnavailable = false;
    std::optional<QUuid> m_owner;
    quint64 m_generation = 0;
    std::optional<QString> m_persistKey;
    std::shared_ptr<HabitGroupMutationChain> m_chain = std::make_shared<HabitGroupMutationChain>();
    CatalogAuthority m_authority = CatalogAuthority::none;
    quint64 m_publicationRevision = 0;
    QHash<QString, QUuid> m_foldedActiveNameIDs;
    qint64 m_maxPosition = -1;
};

} // namespace pacted
