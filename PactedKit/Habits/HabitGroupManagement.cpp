#include "PactedKit/Habits/HabitGroupManagement.h"
#include "PactedKit/Support/FutureWatch.h"

#include <QtConcurrent/QtConcurrent>

namespace pacted {

namespace HabitGroupManagementProjection {

namespace {
QList<HabitGroupManagementRow> rowsOf(const HabitGroupRows &groups)
{
    QList<HabitGroupManagementRow> rows;
    const auto count = qsizetype(groups.size());
    for (qsizetype i = 0; i < count; ++i)
        rows.append({groups[size_t(i)], i, i == 0, i == count - 1});
    return rows;
}
} // namespace

HabitGroupManagementCatalog catalog(const HabitGroupRows &groups, const HabitGroupRows &activeGroups)
{
    HabitGroupRows archived;
    for (const auto &group : groups)
        if (group.archived)
            archived.push_back(group);
    HabitGroupRules::sortForDisplay(archived);
    return {rowsOf(activeGroups), rowsOf(archived)};
}

} // namespace HabitGroupManagementProjection

namespace HabitGroupManagementCopy {
QString renameFailureMessage(HabitGroupError error)
{
    switch (error) {
    case HabitGroupError::schemaUnavailable: return HabitGroupCopy::schemaUnavailable;
    case HabitGroupError::invalidName: return HabitGroupCopy::nameTooLong;
    case HabitGroupError::archivedOrForeign:
    case HabitGroupError::untrustedRemote: return HabitGroupCopy::unavailable;
    case HabitGroupError::ownerChanged: return accountChanged;
    case HabitGroupError::duplicateName: return renameDuplicate;
    case HabitGroupError::incompleteCatalog:
    case HabitGroupError::unavailable: break;
    }
    return renameFailed;
}
} // namespace HabitGroupManagementCopy

HabitGroupManagementController::HabitGroupManagementController(HabitGroupsStore *groupsStore,
                                                               HabitGroupManagementIdentity identity,
                                                               std::function<bool()> isAccountCurrent, QObject *parent)
    : QObject(parent)
    , m_store(groupsStore)
    , m_identity(identity)
    , m_isAccountCurrent(std::move(isAccountCurrent))
{
}

bool HabitGroupManagementController::isIdentityCurrent() const
{
    if (!m_isAccountCurrent || !m_isAccountCurrent() || !m_store)
        return false;
    const auto owner = m_store->ownerUserID();
    return owner && *owner == m_identity.userID && m_store->generation() == m_identity.catalogGeneration;
}

void HabitGroupManagementController::setStatus(std::optional<QString> status)
{
    if (m_status == status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

void HabitGroupManagementController::setBusy(HabitGroupManagementBusy busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void HabitGroupManagementController::setDrafts(QHash<QUuid, QString> drafts)
{
    if (m_renameDrafts == drafts)
        return;
    m_renameDrafts = std::move(drafts);
    emit renameDraftsChanged();
}

void HabitGroupManagementController::setRenameDraft(const QUuid &groupID, const QString &text)
{
    auto drafts = m_renameDrafts;
    drafts.insert(groupID, text);
    setDrafts(std::move(drafts));
}

void HabitGroupManagementController::showAccountChanged() { setStatus(HabitGroupManagementCopy::accountChanged); }

void HabitGroupManagementController::refreshProjection()
{
    if (!m_store)
        return;
    const auto request = ++m_projectionRequest;
    auto future = QtConcurrent::run([groups = m_store->groups(), active = m_store->activeGroups()] {
        return HabitGroupManagementProjection::catalog(groups, active);
    });
    QPointer<HabitGroupManagementController> self(this);
    whenFinished(this, future, [self, request](const HabitGroupManagementCatalog &catalog) {
        if (!self || self->m_projectionRequest != request || !self->isIdentityCurrent())
            return;
        if (self->m_activeRows != catalog.activeRows) {
            self->m_activeRows = catalog.activeRows;
            emit self->activeRowsChanged();
        }
        if (self->m_archivedRows != catalog.archivedRows) {
            self->m_archivedRows = catalog.archivedRows;
            emit self->archivedRowsChanged();
        }
    });
}

void HabitGroupManagementController::stop()
{
    ++m_projectionRequest;
    m_stopped = true;
}

QCoro::Task<> HabitGroupManagementController::load()
{
    if (m_stopped || !isIdentityCurrent()) {
        showAccountChanged();
        co_return;
    }
    setBusy({HabitGroupManagementBusy::Kind::loading, {}});
    setStatus(std::nullopt);
    refreshProjection();
    QPointer<HabitGroupManagementController> self(this);
    co_await m_store->refresh();
    if (!self)
        co_return;
    if (settleWrite())
        refreshProjection();
}

bool HabitGroupManagementController::hasUnsavedRename(const QUuid &groupID) const
{
    const auto draft = m_renameDrafts.constFind(groupID);
    if (draft == m_renameDrafts.constEnd())
        return false;
    if (!m_store || !m_store->groupsByID().contains(groupID))
        return true;
    return *draft != m_store->groupsByID().value(groupID).name;
}

void HabitGroupManagementController::cancelRename(const QUuid &groupID)
{
    auto drafts = m_renameDrafts;
    drafts.remove(groupID);
    setDrafts(std::move(drafts));
    if (m_status == HabitGroupManagementCopy::unsavedRename)
        setStatus(std::nullopt);
}

QCoro::Task<> HabitGroupManagementController::commitRename(QUuid groupID)
{
    if (isBusy())
        co_return;
    if (m_stopped || !isIdentityCurrent()) {
        showAccountChanged();
        co_return;
    }
    const auto found = m_store->groupsByID().constFind(groupID);
    if (found == m_store->groupsByID().constEnd() || found->userId != m_identity.userID)
        co_return;
    const HabitGroup group = *found;
    const QString attempted = m_renameDrafts.value(groupID, group.name);
    if (!HabitGroup::normalizedName(attempted)) {
        setRenameDraft(groupID, attempted);
        setStatus(HabitGroupCopy::nameTooLong);
        co_return;
    }
    setBusy({HabitGroupManagementBusy::Kind::rename, groupID});
    setStatus(std::nullopt);

    QPointer<HabitGroupManagementController> self(this);
    HabitGroupResolveResult result = HabitGroupResolveResult::failed(HabitGroupError::ownerChanged, attempted);
    const auto life = m_store->lifecycle();
    if (life && life->userID == m_identity.userID && group.userId == m_identity.userID) {
        auto *store = m_store.data();
        std::function<QCoro::Task<HabitGroupResolveResult>()> body = [store, life = *life, groupID, attempted] {
            return store->renameBody(life, groupID, attempted);
        };
        result = co_await store->enqueueMutation<HabitGroupResolveResult>(body);
    }
    if (!self)
        co_return;
    const bool current = isIdentityCurrent();
    setBusy({});
    if (m_stopped)
        co_return;
    if (!current) {
        if (!m_renameDrafts.contains(groupID))
            setRenameDraft(groupID, attempted);
        showAccountChanged();
        co_return;
    }
    switch (result.kind) {
    case HabitGroupResolveResult::Kind::assigned: {
        auto drafts = m_renameDrafts;
        drafts.remove(groupID);
        setDrafts(std::move(drafts));
        setStatus(std::nullopt);
        refreshProjection();
        break;
    }
    case HabitGroupResolveResult::Kind::failed:
        setRenameDraft(groupID, result.retainedName.value_or(attempted));
        setStatus(HabitGroupManagementCopy::renameFailureMessage(result.error));
        break;
    case HabitGroupResolveResult::Kind::none:
        setRenameDraft(groupID, attempted);
        setStatus(HabitGroupManagementCopy::renameNoResult);
        break;
    }
}

QCoro::Task<> HabitGroupManagementController::setGroupArchived(QUuid groupID, bool archived)
{
    if (isBusy())
        co_return;
    if (m_stopped || !isIdentityCurrent()) {
        showAccountChanged();
        co_return;
    }
    if (hasUnsavedRename(groupID)) {
        setStatus(HabitGroupManagementCopy::unsavedRename);
        co_return;
    }
    const auto found = m_store->groupsByID().constFind(groupID);
    if (found == m_store->groupsByID().constEnd() || found->userId != m_identity.userID)
        co_return;
    const HabitGroup group = *found;
    setBusy({archived ? HabitGroupManagementBusy::Kind::archive : HabitGroupManagementBusy::Kind::restore, groupID});
    setStatus(std::nullopt);
    QPointer<HabitGroupManagementController> self(this);
    const bool confirmed = co_await m_store->setArchived(group, archived, m_identity.userID);
    if (!self)
        co_return;
    if (!settleWrite())
        co_return;
    if (!confirmed)
        setStatus(archived ? HabitGroupManagementCopy::archiveFailed : HabitGroupManagementCopy::restoreFailed);
    refreshProjection();
}

// After the store answered a write: the busy mark ends, and the answer still belongs on
// screen only while the controller runs for the account it started with (an account change
// says so instead).
bool HabitGroupManagementController::settleWrite()
{
    const bool current = isIdentityCurrent();
    setBusy({});
    if (m_stopped)
        return false;
    if (!current)
        showAccountChanged();
    return current;
}

QList<QUuid> HabitGroupManagementController::displayedActiveOrder() const
{
    if (m_activeRows.isEmpty())
        return m_store ? m_store->activeIDs() : QList<QUuid>();
    QList<QUuid> ids;
    for (const auto &row : m_activeRows)
        ids.append(row.group.id);
    return ids;
}

QCoro::Task<> HabitGroupManagementController::moveGroup(QUuid groupID, qsizetype offset)
{
    auto order = displayedActiveOrder();
    const auto place = order.indexOf(groupID);
    if (place < 0)
        co_return;
    const auto target = place + offset;
    if (target < 0 || target >= order.size())
        co_return;
    order.swapItemsAt(place, target);
    co_await reorderActiveGroups(order);
}

QCoro::Task<> HabitGroupManagementController::reorderActiveGroups(QList<QUuid> order)
{
    if (isBusy())
        co_return;
    if (m_stopped || !isIdentityCurrent()) {
        showAccountChanged();
        co_return;
    }
    const auto current = m_store->activeIDs();
    if (!HabitGroupAssignment::sameIDs(order, current)) {
        setStatus(HabitGroupManagementCopy::orderNotCurrent);
        co_return;
    }
    if (order == current)
        co_return;
    setBusy({HabitGroupManagementBusy::Kind::reorder, {}});
    setStatus(std::nullopt);
    QPointer<HabitGroupManagementController> self(this);
    const bool confirmed = co_await m_store->reorderGroups(order, m_identity.userID);
    if (!self)
        co_return;
    if (!settleWrite())
        co_return;
    if (!confirmed)
        setStatus(HabitGroupManagementCopy::reorderUnconfirmed);
    refreshProjection();
}

} // namespace pacted
