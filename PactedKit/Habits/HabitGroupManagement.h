#pragma once

// The model behind the "Manage groups" sheet: the account's groups in an active and an
// archived section, with rename, archive, restore and reorder done through the habit
// groups store, and at most one status text. It is made for one account and one store
// lifecycle; once either is no longer current it refuses to act and says so.

#include "PactedKit/Habits/HabitGroupsStore.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

namespace pacted {

struct HabitGroupManagementIdentity
{
    QUuid userID;
    qint64 accountGeneration = 0;
    quint64 catalogGeneration = 0;
    bool operator==(const HabitGroupManagementIdentity &) const = default;
};

struct HabitGroupManagementRow
{
    HabitGroup group;
    qsizetype index = 0;
    bool isFirst = false;
    bool isLast = false;
    bool operator==(const HabitGroupManagementRow &) const = default;
};

struct HabitGroupManagementCatalog
{
    QList<HabitGroupManagementRow> activeRows;
    QList<HabitGroupManagementRow> archivedRows;
    bool operator==(const HabitGroupManagementCatalog &) const = default;
};

struct HabitGroupManagementBusy
{
    enum class Kind { idle, loading, rename, archive, restore, reorder };
    Kind kind = Kind::idle;
    QUuid groupID;
    bool operator==(const HabitGroupManagementBusy &) const = default;
};

namespace HabitGroupManagementProjection {
// Active rows in the store's display order; archived rows by position, then id text.
HabitGroupManagementCatalog catalog(const HabitGroupRows &groups, const HabitGroupRows &activeGroups);
} // namespace HabitGroupManagementProjection

namespace HabitGroupManagementCopy {
inline const QString manageGroups = QStringLiteral("Manage groups");
inline const QString title = QStringLiteral("Groups");
inline const QString close = QStringLiteral("Close");
inline const QString archive = QStringLiteral("Archive");
inline const QString restore = QStringLiteral("Restore");
inline const QString moveUp = QStringLiteral("Move up");
inline const QString moveDown = QStringLiteral("Move down");
inline const QString save = QStringLiteral("Save");
inline const QString cancel = QStringLiteral("Cancel");
inline const QString activeSection = QStringLiteral("Active");
inline const QString archivedSection = QStringLiteral("Archived");
inline const QString empty = QStringLiteral("No groups yet. Create one from a habit.");
inline const QString loading = QStringLiteral("Loading groups\u2026");
inline const QString archiveTitle = QStringLiteral("Archive this group?");
inline const QString archiveMessage =
    QStringLiteral("Habits stay in this group, and their history stays. You can restore it later.");
inline const QString accountChanged = QStringLiteral("Your account changed. Close this and open it again.");
inline const QString archiveFailed = QStringLiteral("Couldn't archive that group. Try again.");
inline const QString restoreFailed = QStringLiteral("Couldn't restore that group. Try again.");
inline const QString reorderUnconfirmed = QStringLiteral("Couldn't confirm the order. Reopen Groups to check it.");
inline const QString orderNotCurrent = QStringLiteral("That order isn't the current list. Try again.");
inline const QString unsavedRename = QStringLiteral("Save or cancel the name you're editing.");
inline const QString renameFailed = QStringLiteral("Couldn't rename that group. Pacted pacted what you typed.");
inline const QString renameDuplicate = QStringLiteral("That name is already in the list. Pacted pacted what you typed.");
inline const QString renameNoResult = QStringLiteral("Couldn't save that name. Pacted pacted what you typed.");
QString renameFailureMessage(HabitGroupError error);
} // namespace HabitGroupManagementCopy

class HabitGroupManagementController : public QObject
{
    Q_OBJECT
public:
    HabitGroupManagementController(HabitGroupsStore *groupsStore, HabitGroupManagementIdentity identity,
                                   std::function<bool()> isAccountCurrent, QObject *parent = nullptr);

    const QList<HabitGroupManagementRow> &activeRows() const { return m_activeRows; }
    const QList<HabitGroupManagementRow> &archivedRows() const { return m_archivedRows; }
    const QHash<QUuid, QString> &renameDrafts() const { return m_renameDrafts; }
    void setRenameDraft(const QUuid &groupID, const QString &text);
    const std::optional<QString> &status() const { return m_status; }
    HabitGroupManagementBusy busy() const { return m_busy; }
    bool isBusy() const { return m_busy.kind != HabitGroupManagementBusy::Kind::idle; }
    const HabitGroupManagementIdentity &identity() const { return m_identity; }
    bool isIdentityCurrent() const;

    QCoro::Task<> load();
    void refreshProjection();
    // The sheet went away: no projection in flight is applied and no result is shown.
    void stop();
    bool hasUnsavedRename(const QUuid &groupID) const;
    void cancelRename(const QUuid &groupID);
    QCoro::Task<> commitRename(QUuid groupID);
    QCoro::Task<> setGroupArchived(QUuid groupID, bool archived);
    QCoro::Task<> moveGroup(QUuid groupID, qsizetype offset);
    QCoro::Task<> reorderActiveGroups(QList<QUuid> order);

signals:
    void activeRowsChanged();
    void archivedRowsChanged();
    void renameDraftsChanged();
    void statusChanged();
    void busyChanged();

private:
    void setStatus(std::optional<QString> status);
    void setBusy(HabitGroupManagementBusy busy);
    void setDrafts(QHash<QUuid, QString> drafts);
    void showAccountChanged();
    bool settleWrite();
    QList<QUuid> displayedActiveOrder() const;

    QPointer<HabitGroupsStore> m_store;
    HabitGroupManagementIdentity m_identity;
    std::function<bool()> m_isAccountCurrent;
    QList<HabitGroupManagementRow> m_activeRows;
    QList<HabitGroupManagementRow> m_archivedRows;
    QHash<QUuid, QString> m_renameDrafts;
    std::optional<QString> m_status;
    HabitGroupManagementBusy m_busy;
    quint64 m_projectionRequest = 0;
    bool m_stopped = false;
};

} // namespace pacted
