#include "PactedKit/Habits/HabitGroupsStore.h"

#include "PactedKit/Storage/DiskCache.h"

#include <QtConcurrent/QtConcurrent>

#include <QCoro/QCoroFuture>

namespace pacted {

namespace {

using Result = HabitGroupResolveResult;

// Builds a projection off the main thread.
QFuture<HabitGroupCatalogProjection> projectInBackground(HabitGroupRows rows, QUuid owner)
{
    return QtConcurrent::run([rows = std::move(rows), owner] { return HabitGroupCatalogProjection(rows, owner); });
}

} // namespace

std::shared_ptr<HabitGroupMutationChain::Turn> HabitGroupMutationChain::take()
{
    if (!m_busy) {
        m_busy = true;
        return {};
    }
    auto turn = std::make_shared<Turn>();
    m_waiting.push_back(turn);
    return turn;
}

void HabitGroupMutationChain::release()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    auto next = m_waiting.front();
    m_waiting.pop_front();
    next->ready = true;
    // The next body starts from the event loop, never inside the one that just ended.
    QTimer::singleShot(0, [next] {
        if (next->waiter)
            next->waiter.resume();
    });
}

HabitGroupsStore::HabitGroupsStore(std::shared_ptr<HabitGroupMutating> mutations, DiskLoad diskLoad, QObject *parent)
    : QObject(parent)
    , m_mutations(std::move(mutations))
    , m_diskLoad(std::move(diskLoad))
{
}

HabitGroupsStore::DiskLoad HabitGroupsStore::diskCacheLoad()
{
    return [](const QString &key) { return DiskCache::load<HabitGroupRows>(key); };
}

QString HabitGroupsStore::persistKeyFor(const QUuid &owner)
{
    return QStringLiteral("habitGroups_") + wire::uuidText(owner);
}

std::optional<HabitGroupLifecycle> HabitGroupsStore::lifecycle() const
{
    if (!m_owner)
        return std::nullopt;
    return HabitGroupLifecycle{*m_owner, m_generation};
}

std::optional<HabitGroup> HabitGroupsStore::activeGroup(const QUuid &id) const
{
    const auto found = m_groupsByID.constFind(id);
    if (!m_owner || found == m_groupsByID.constEnd() || found->userId != *m_owner || found->archived)
        return std::nullopt;
    return *found;
}

bool HabitGroupsStore::ownsGroup(const QUuid &id, const std::optional<QUuid> &currentGroupID) const
{
    return m_owner && HabitGroupAssignment::canAssign(id, *m_owner, currentGroupID, m_groupsByID);
}

bool HabitGroupsStore::isCurrent(const HabitGroupLifecycle &lifecycle, const std::optional<QUuid> &expectedOwner) const
{
    return m_owner && *m_owner == lifecycle.userID && m_generation == lifecycle.generation
           && (!expectedOwner || *expectedOwner == lifecycle.userID);
}

HabitGroupLifecycle HabitGroupsStore::beginLifecycle(std::optional<QUuid> owner)
{
    ++m_generation;
    m_chain = std::make_shared<HabitGroupMutationChain>();
    ++m_publicationRevision;
    m_authority = CatalogAuthority::none;
    setSchemaUnavailable(false);
    const bool ownerChanged = m_owner != owner;
    m_owner = owner;
    m_persistKey = owner ? std::optional(persistKeyFor(*owner)) : std::nullopt;
    const QUuid projected = owner.value_or(QUuid::createUuid());
    publish(HabitGroupCatalogProjection::empty(projected), CatalogAuthority::none, false);
    emit generationChanged();
    if (ownerChanged)
        emit ownerUserIDChanged();
    return {projected, m_generation};
}

void HabitGroupsStore::reset() { (void)beginLifecycle(std::nullopt); }

QCoro::Task<> HabitGroupsStore::activate(QUuid owner)
{
    const auto life = beginLifecycle(owner);
    const auto revision = m_publicationRevision;
    const auto key = m_persistKey.value_or(QString());
    auto load = m_diskLoad;
    auto future = QtConcurrent::run([load, key, userID = life.userID] {
        const auto rows = load ? load(key) : std::nullopt;
        return HabitGroupCatalogProjection(rows.value_or(HabitGroupRows{}), userID);
    });
    const auto projection = co_await future;
    if (isCurrent(life, std::nullopt) && m_publicationRevision == revision && m_authority == CatalogAuthority::none)
        publish(projection, CatalogAuthority::disk, true);
}

QCoro::Task<> HabitGroupsStore::refresh()
{
    const auto life = lifecycle();
    if (!life)
        co_return;
    std::function<QCoro::Task<bool>()> body = [this, life = *life] { return loadRemoteOnChain(life); };
    co_await enqueueMutation<bool>(body);
}

QCoro::Task<bool> HabitGroupsStore::loadRemoteOnChain(HabitGroupLifecycle life)
{
    co_await loadRemote(life);
    co_return true;
}

QCoro::Task<> HabitGroupsStore::activateAndRefresh(QUuid owner)
{
    co_await activate(owner);
    co_await refresh();
}

QCoro::Task<> HabitGroupsStore::loadRemote(HabitGroupLifecycle life)
{
    if (!isCurrent(life, std::nullopt))
        co_return;
    const auto rows = co_await m_mutations->fetchGroups(life.userID);
    if (!rows) {
        if (isCurrent(life, std::nullopt) && rows.error() == HabitGroupError::schemaUnavailable)
            setSchemaUnavailable(true);
        co_return;
    }
    if (!isCurrent(life, std::nullopt))
        co_return;
    const auto revision = m_publicationRevision;
    auto future = projectInBackground(*rows, life.userID);
    const auto projection = co_await future;
    if (!isCurrent(life, std::nullopt) || m_publicationRevision != revision)
        co_return;
    setSchemaUnavailable(false);
    publish(projection, CatalogAuthority::remote, true);
    persist();
}

QCoro::Task<bool> HabitGroupsStore::reloadFromServer(HabitGroupLifecycle life)
{
    if (!isCurrent(life, std::nullopt))
        co_return false;
    const auto rows = co_await m_mutations->fetchGroups(life.userID);
    if (!rows || !isCurrent(life, std::nullopt))
        co_return false;
    const auto revision = m_publicationRevision;
    auto future = projectInBackground(*rows, life.userID);
    const auto projection = co_await future;
    if (!isCurrent(life, std::nullopt) || m_publicationRevision != revision)
        co_return false;
    publish(projection, CatalogAuthority::remote, true);
    persist();
    co_return true;
}

QCoro::Task<> HabitGroupsStore::applyWritten(HabitGroupRows written, HabitGroupLifecycle life)
{
    if (!isCurrent(life, std::nullopt))
        co_return;
    // A disk copy still on its way can no longer be published.
    m_authority = CatalogAuthority::remote;
    const auto revision = m_publicationRevision;
    auto future = QtConcurrent::run([written = std::move(written), base = m_groups, owner = life.userID] {
        return HabitGroupCatalogProjection::applying(written, base, owner);
    });
    const auto projection = co_await future;
    if (!isCurrent(life, std::nullopt) || m_publicationRevision != revision)
        co_return;
    publish(projection, CatalogAuthority::remote, true);
    persist();
}

void HabitGroupsStore::publish(const HabitGroupCatalogProjection &projection, CatalogAuthority authority,
                               bool bumpRevision)
{
    if (bumpRevision)
        ++m_publicationRevision;
    m_authority = authority;
    if (projection.groups == m_groups && projection.activeGroups == m_activeGroups)
        return;
    m_foldedActiveNameIDs = projection.foldedActiveNameIDs;
    m_maxPosition = projection.maxPosition;
    const bool namesChanged = m_namesByID != projection.namesByID;
    m_namesByID = projection.namesByID;
    const bool idsChanged = m_activeIDs != projection.activeIDs;
    m_activeIDs = projection.activeIDs;
    const bool byIDChanged = m_groupsByID != projection.groupsByID;
    m_groupsByID = projection.groupsByID;
    const bool groupsDiffer = m_groups != projection.groups;
    m_groups = projection.groups;
    const bool activeDiffer = m_activeGroups != projection.activeGroups;
    m_activeGroups = projection.activeGroups;
    if (namesChanged)
        emit namesByIDChanged();
    if (idsChanged)
        emit activeIDsChanged();
    if (byIDChanged)
        emit groupsByIDChanged();
    if (groupsDiffer)
        emit groupsChanged();
    if (activeDiffer)
        emit activeGroupsChanged();
}

void HabitGroupsStore::persist()
{
    if (m_persistKey)
        DiskCache::save(m_groups, *m_persistKey);
}

void HabitGroupsStore::setSchemaUnavailable(bool value)
{
    if (m_schemaUnavailable == value)
        return;
    m_schemaUnavailable = value;
    emit schemaUnavailableChanged();
}

// ---- changes

QCoro::Task<HabitGroupResolveResult> HabitGroupsStore::resolve(HabitGroupSelection selection, QUuid owner,
                                                               std::optional<QUuid> currentGroupID)
{
    const auto life = lifecycle();
    if (!life || life->userID != owner) {
        std::optional<QString> retained;
        if (selection.kind == HabitGroupSelection::Kind::create)
            retained = selection.name;
        co_return Result::failed(HabitGroupError::ownerChanged, retained);
    }
    std::function<QCoro::Task<Result>()> body = [this, life = *life, selection, currentGroupID] {
        return resolveBody(life, selection, currentGroupID);
    };
    co_return co_await enqueueMutation<Result>(body);
}

QCoro::Task<HabitGroupResolveResult> HabitGroupsStore::renameGroup(HabitGroup group, QString newName, QUuid owner)
{
    const auto life = lifecycle();
    if (!life || life->userID != owner || group.userId != owner)
        co_return Result::failed(HabitGroupError::ownerChanged, newName);
    std::function<QCoro::Task<Result>()> body = [this, life = *life, id = group.id, newName] {
        return renameBody(life, id, newName);
    };
    co_return co_await enqueueMutation<Result>(body);
}

QCoro::Task<bool> HabitGroupsStore::setArchived(HabitGroup group, bool archived, QUuid owner)
{
    const auto life = lifecycle();
    if (!life || life->userID != owner || group.userId != owner)
        co_return false;
    std::function<QCoro::Task<bool>()> body = [this, life = *life, id = group.id, archived] {
        return setArchivedBody(life, id, archived);
    };
    co_return co_await enqueueMutation<bool>(body);
}

QCoro::Task<bool> HabitGroupsStore::reorderGroups(QList<QUuid> order, QUuid owner)
{
    const auto life = lifecycle();
    if (!life || life->userID != owner)
        co_return false;
    std::function<QCoro::Task<bool>()> body = [this, life = *life, order] { return reorderBody(life, order); };
    co_return co_await enqueueMutation<bool>(body);
}

QCoro::Task<HabitGroupResolveResult> HabitGroupsStore::resolveBody(HabitGroupLifecycle life,
                                                                   HabitGroupSelection selection,
                                                                   std::optional<QUuid> currentGroupID)
{
    if (!isCurrent(life, life.userID)) {
        std::optional<QString> retained;
        if (selection.kind == HabitGroupSelection::Kind::create)
            retained = selection.name;
        co_return Result::failed(HabitGroupError::ownerChanged, retained);
    }
    switch (selection.kind) {
    case HabitGroupSelection::Kind::existing:
        if (ownsGroup(selection.groupID, currentGroupID))
            co_return Result::assigned(selection.groupID);
        co_return Result::failed(HabitGroupError::archivedOrForeign);
    case HabitGroupSelection::Kind::none:
        co_return Result::none();
    case HabitGroupSelection::Kind::create:
        break;
    }
    co_return co_await createFromName(life, selection.name);
}

QCoro::Task<HabitGroupResolveResult> HabitGroupsStore::createFromName(HabitGroupLifecycle life, QString name)
{
    const auto normalized = HabitGroup::normalizedName(name);
    if (!normalized)
        co_return Result::failed(HabitGroupError::invalidName, name);
    const auto n = *normalized;
    const auto owner = life.userID;
    const auto existingID = m_foldedActiveNameIDs.constFind(HabitGroup::foldedName(n));
    if (existingID != m_foldedActiveNameIDs.constEnd()) {
        const auto found = m_groupsByID.constFind(*existingID);
        if (found != m_groupsByID.constEnd() && found->userId == owner && !found->archived)
            co_return Result::assigned(found->id);
    }
    if (m_schemaUnavailable)
        co_return Result::failed(HabitGroupError::schemaUnavailable, n);
    if (m_maxPosition >= HabitGroup::positionCeiling)
        co_return Result::failed(HabitGroupError::unavailable, n);
    const HabitGroup fresh{QUuid::createUuid(), owner, n, m_maxPosition + 1, false, std::nullopt, std::nullopt};
    if (!isCurrent(life, owner))
        co_return Result::failed(HabitGroupError::ownerChanged, n);
    const auto created = co_await m_mutations->createGroup(fresh);
    if (!isCurrent(life, owner))
        co_return Result::failed(HabitGroupError::ownerChanged, n);
    if (!created) {
        if (created.error() == HabitGroupError::duplicateName)
            co_return co_await recoverDuplicate(life, n);
        co_return Result::failed(created.error(), n);
    }
    const auto confirmed = HabitGroupRules::confirmedCreation(*created, owner, fresh.id, n);
    if (!confirmed)
        co_return Result::failed(HabitGroupError::untrustedRemote, n);
    co_return co_await finishMerged(life, *confirmed, n);
}

QCoro::Task<HabitGroupResolveResult> HabitGroupsStore::recoverDuplicate(HabitGroupLifecycle life, QString n)
{
    if (!isCurrent(life, life.userID))
        co_return Result::failed(HabitGroupError::ownerChanged, n);
    const auto rows = co_await m_mutations->fetchGroups(life.userID);
    if (!isCurrent(life, life.userID))
        co_return Result::failed(HabitGroupError::ownerChanged, n);
    if (!rows)
        co_return Result::failed(rows.error(), n);
    for (const auto &row : *rows)
        if (const auto match = HabitGroupRules::activeMatch(row, life.userID, n))
            co_return co_await finishMerged(life, *match, n);
    co_return Result::failed(HabitGroupError::untrustedRemote, n);
}

QCoro::Task<HabitGroupResolveResult> HabitGroupsStore::finishMerged(HabitGroupLifecycle life, HabitGroup row,
                                                                    QString retained)
{
    HabitGroupRows written{row};
    co_await applyWritten(std::move(written), life);
    if (!isCurrent(life, life.userID))
        co_return Result::failed(HabitGroupError::ownerChanged, retained);
    if (m_groupsByID.contains(row.id))
        co_return Result::assigned(row.id);
    co_return Result::failed(HabitGroupError::untrustedRemote, retained);
}

QCoro::Task<HabitGroupResolveResult> HabitGroupsStore::renameBody(HabitGroupLifecycle life, QUuid groupID,
                                                                  QString newName)
{
    if (!isCurrent(life, life.userID))
        co_return Result::failed(HabitGroupError::ownerChanged, newName);
    const auto found = m_groupsByID.constFind(groupID);
    if (found == m_groupsByID.constEnd() || found->userId != life.userID)
        co_return Result::failed(HabitGroupError::archivedOrForeign, newName);
    const auto normalized = HabitGroup::normalizedName(newName);
    if (!normalized)
        co_return Result::failed(HabitGroupError::invalidName, newName);
    const auto taken = m_foldedActiveNameIDs.constFind(HabitGroup::foldedName(*normalized));
    if (taken != m_foldedActiveNameIDs.constEnd() && *taken != groupID)
        co_return Result::failed(HabitGroupError::duplicateName, newName);
    auto changed = *found;
    changed.name = *normalized;
    co_return co_await performUpdate(life, changed, *normalized);
}

QCoro::Task<HabitGroupResolveResult> HabitGroupsStore::performUpdate(HabitGroupLifecycle life, HabitGroup changed,
                                                                     QString retained)
{
    if (!isCurrent(life, life.userID))
        co_return Result::failed(HabitGroupError::ownerChanged, retained);
    const auto updated = co_await m_mutations->updateGroup(changed);
    if (!isCurrent(life, life.userID))
        co_return Result::failed(HabitGroupError::ownerChanged, retained);
    if (!updated) {
        const auto kind = updated.error();
        co_await reloadFromServer(life);
        co_return Result::failed(isCurrent(life, life.userID) ? kind : HabitGroupError::ownerChanged, retained);
    }
    const auto confirmed = HabitGroupRules::confirmedEcho(*updated, changed);
    if (!confirmed) {
        co_await reloadFromServer(life);
        co_return Result::failed(isCurrent(life, life.userID) ? HabitGroupError::untrustedRemote
                                                               : HabitGroupError::ownerChanged,
                                 retained);
    }
    HabitGroupRows written{*confirmed};
    co_await applyWritten(std::move(written), life);
    if (!isCurrent(life, life.userID))
        co_return Result::failed(HabitGroupError::ownerChanged, retained);
    const auto stored = m_groupsByID.constFind(changed.id);
    if (stored != m_groupsByID.constEnd() && HabitGroupRules::confirmedEcho(*stored, changed))
        co_return Result::assigned(changed.id);
    co_return Result::failed(HabitGroupError::untrustedRemote, retained);
}

QCoro::Task<bool> HabitGroupsStore::setArchivedBody(HabitGroupLifecycle life, QUuid groupID, bool archived)
{
    if (!isCurrent(life, life.userID))
        co_return false;
    const auto found = m_groupsByID.constFind(groupID);
    if (found == m_groupsByID.constEnd() || found->userId != life.userID)
        co_return false;
    auto changed = *found;
    changed.archived = archived;
    const auto result = co_await performUpdate(life, changed, found->name);
    co_return result.kind == HabitGroupResolveResult::Kind::assigned;
}

QCoro::Task<bool> HabitGroupsStore::reorderBody(HabitGroupLifecycle life, QList<QUuid> order)
{
    if (!isCurrent(life, life.userID) || !HabitGroupAssignment::sameIDs(order, m_activeIDs))
        co_return false;
    HabitGroupRows changes;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const auto found = m_groupsByID.constFind(order[i]);
        if (found == m_groupsByID.constEnd() || found->userId != life.userID)
            co_return false;
        if (found->position == i)
            continue;
        auto change = *found;
        change.position = i;
        changes.push_back(change);
    }
    for (const auto &change : changes) {
        if (!isCurrent(life, life.userID))
            co_return false;
        const auto updated = co_await m_mutations->updateGroup(change);
        if (!updated) {
            if (isCurrent(life, life.userID))
                co_await reloadFromServer(life);
            co_return false;
        }
        if (!isCurrent(life, life.userID))
            co_return false;
        if (!HabitGroupRules::confirmedEcho(*updated, change)) {
            co_await reloadFromServer(life);
            co_return false;
        }
    }
    if (!isCurrent(life, life.userID))
        co_return false;
    const bool reloaded = co_await reloadFromServer(life);
    if (!reloaded || !isCurrent(life, life.userID))
        co_return false;
    co_return m_activeIDs == order;
}

} // namespace pacted
