// The "Manage groups" model against the local service through the habit groups store:
// its sections, renames with their refusals, archive and restore, moves, and what it says
// once the account or the store's lifecycle is no longer the one it was made for.

#include "PactedKit/Habits/HabitGroupManagement.h"
#include "PactedKit/Storage/DiskCache.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

namespace {

const QString route = QStringLiteral("/rest/v1/habit_groups");

QString idText(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
QUuid idOf(int n) { return QUuid(idText(n)); }

QStringList names(const QList<HabitGroupManagementRow> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.group.name;
    return out;
}

} // namespace

class TestHabitsGroupManagement : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    std::unique_ptr<HabitGroupsStore> store;
    std::unique_ptr<HabitGroupManagementController> controller;
    bool accountCurrent = true;

    nlohmann::json row(int n, const QString &name, int position, bool archived = false)
    {
        return {{"id", idText(n).toStdString()}, {"user_id", kit->uid()}, {"name", name.toStdString()},
                {"position", position}, {"archived", archived}};
    }

    int patches()
    {
        int count = 0;
        for (const auto &entry : kit->service.control().journal(route))
            count += entry["method"] == "PATCH";
        return count;
    }

    void openSheet()
    {
        controller = std::make_unique<HabitGroupManagementController>(
            store.get(), HabitGroupManagementIdentity{kit->user, 1, store->generation()}, [this] { return accountCurrent; });
        QCoro::waitFor(controller->load());
    }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        accountCurrent = true;
        kit->service.control().seed({{"habit_groups",
                                      {row(1, "Work", 0), row(2, "Home", 1), row(3, "Gym", 2), row(4, "Old", 5, true),
                                       row(5, "Older", 3, true)}}});
        store = std::make_unique<HabitGroupsStore>(std::make_shared<LiveHabitGroupMutations>(),
                                                   [](const QString &) { return std::optional<HabitGroupRows>(); });
        QCoro::waitFor(store->activate(kit->user));
        openSheet();
        QTRY_COMPARE(names(controller->activeRows()), (QStringList{"Work", "Home", "Gym"}));
        kit->service.control().clearJournal();
    }

    void cleanup()
    {
        controller.reset();
        store.reset();
        DiskCache::flush();
        kit.reset();
    }

    void sections()
    {
        QCOMPARE(names(controller->archivedRows()), (QStringList{"Older", "Old"}));
        const auto &rows = controller->activeRows();
        QVERIFY(rows[0].isFirst && !rows[0].isLast);
        QVERIFY(rows[2].isLast && !rows[2].isFirst);
        QCOMPARE(rows[1].index, 1);
        QVERIFY(!controller->isBusy());
        QVERIFY(!controller->status());
    }

    void renameRefusals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("status");
        QTest::newRow("blank") << "   " << "Name the group in 64 characters or fewer.";
        QTest::newRow("too long") << QString(65, QLatin1Char('n')) << "Name the group in 64 characters or fewer.";
        QTest::newRow("another group's name") << " home " << "That name is already in the list. Pacted pacted what you typed.";
    }

    void renameRefusals()
    {
        QFETCH(QString, typed);
        QFETCH(QString, status);
        controller->setRenameDraft(idOf(1), typed);
        QCoro::waitFor(controller->commitRename(idOf(1)));
        QCOMPARE(controller->status(), std::optional<QString>(status));
        QCOMPARE(controller->renameDrafts().value(idOf(1)), typed);
        QVERIFY(!controller->isBusy());
        QCOMPARE(patches(), 0);
        controller->cancelRename(idOf(1));
        QVERIFY(!controller->renameDrafts().contains(idOf(1)));
    }

    void renameSaved()
    {
        controller->setRenameDraft(idOf(1), "  Deep work ");
        QVERIFY(controller->hasUnsavedRename(idOf(1)));
        QSignalSpy busy(controller.get(), &HabitGroupManagementController::busyChanged);
        QCoro::waitFor(controller->commitRename(idOf(1)));
        QCOMPARE(busy.count(), 2); // rename, then idle
        QVERIFY(!controller->status());
        QVERIFY(controller->renameDrafts().isEmpty());
        QTRY_COMPARE(names(controller->activeRows()), (QStringList{"Deep work", "Home", "Gym"}));
        QCOMPARE(patches(), 1);
    }

    void aStaleRowKeepsWhatWasTyped()
    {
        kit->service.control().seed({{"habit_groups", {row(1, "Work (changed elsewhere)", 0)}}});
        controller->setRenameDraft(idOf(1), "Deep work");
        QCoro::waitFor(controller->commitRename(idOf(1)));
        QCOMPARE(controller->status(), std::optional<QString>("Couldn't rename that group. Pacted pacted what you typed."));
        QCOMPARE(controller->renameDrafts().value(idOf(1)), QStringLiteral("Deep work"));
    }

    void archiveAndRestore()
    {
        controller->setRenameDraft(idOf(2), "Household");
        QCoro::waitFor(controller->setGroupArchived(idOf(2), true));
        QCOMPARE(controller->status(), std::optional<QString>("Save or cancel the name you're editing."));
        QCOMPARE(patches(), 0);
        controller->cancelRename(idOf(2));
        QVERIFY(!controller->status());

        QCoro::waitFor(controller->setGroupArchived(idOf(2), true));
        QTRY_COMPARE(names(controller->activeRows()), (QStringList{"Work", "Gym"}));
        QCOMPARE(names(controller->archivedRows()), (QStringList{"Home", "Older", "Old"}));
        QCoro::waitFor(controller->setGroupArchived(idOf(2), false));
        QTRY_COMPARE(names(controller->activeRows()), (QStringList{"Work", "Home", "Gym"}));

        kit->service.control().failNth("PATCH", route, 1, 503, {{"message", "down"}});
        QCoro::waitFor(controller->setGroupArchived(idOf(3), true));
        QCOMPARE(controller->status(), std::optional<QString>("Couldn't archive that group. Try again."));
        QCOMPARE(names(controller->activeRows()), (QStringList{"Work", "Home", "Gym"}));
    }

    void moving()
    {
        QCoro::waitFor(controller->moveGroup(idOf(1), -1));
        QCoro::waitFor(controller->moveGroup(idOf(3), +1));
        QCOMPARE(patches(), 0);
        QCoro::waitFor(controller->moveGroup(idOf(1), +1));
        QTRY_COMPARE(names(controller->activeRows()), (QStringList{"Home", "Work", "Gym"}));
        QVERIFY(!controller->status());

        QCoro::waitFor(controller->reorderActiveGroups({idOf(1), idOf(2)}));
        QCOMPARE(controller->status(), std::optional<QString>("That order isn't the current list. Try again."));
    }

    void anEndedLifecycleRefusesToAct()
    {
        store->reset();
        QCoro::waitFor(store->activate(kit->user)); // same person, new lifecycle
        QCoro::waitFor(controller->setGroupArchived(idOf(1), true));
        QCOMPARE(controller->status(), std::optional<QString>("Your account changed. Close this and open it again."));
        QCOMPARE(patches(), 0);
    }

    void aSignOutDuringARenameKeepsTheDraft()
    {
        auto &control = kit->service.control();
        const auto gate = control.addGate("PATCH", route);
        controller->setRenameDraft(idOf(1), "Deep work");
        auto renaming = controller->commitRename(idOf(1));
        QVERIFY(control.waitUntilHeld(gate));
        accountCurrent = false;
        store->reset();
        control.release(gate);
        QCoro::waitFor(renaming);
        QCOMPARE(controller->status(), std::optional<QString>("Your account changed. Close this and open it again."));
        QCOMPARE(controller->renameDrafts().value(idOf(1)), QStringLiteral("Deep work"));
        QVERIFY(!controller->isBusy());
    }
};

QTEST_GUILESS_MAIN(TestHabitsGroupManagement)
#include "tst_habits_groupmanagement.moc"
