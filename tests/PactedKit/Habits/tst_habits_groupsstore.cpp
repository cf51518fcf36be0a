// The habit groups store against the local service: the disk copy first and the service
// catalog after it, late results of an ended lifecycle dropped, and every change sent one
// at a time and merged only once the service has confirmed it.

#include "PactedKit/Habits/HabitGroupsStore.h"
#include "PactedKit/Storage/DiskCache.h"
#include "tests/support/SignedInKit.h"

#include <QtCore/QSemaphore>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

Q_DECLARE_METATYPE(HabitGroupError)

namespace {

const QString route = QStringLiteral("/rest/v1/habit_groups");

QString idText(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

QStringList names(const HabitGroupRows &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.name;
    return out;
}

} // namespace

class TestHabitsGroupsStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    std::unique_ptr<HabitGroupsStore> store;
    std::optional<HabitGroupRows> diskRows;
    QSemaphore *diskGate = nullptr;

    void seed(const nlohmann::json &rows) { kit->service.control().seed({{"habit_groups", rows}}); }

    nlohmann::json row(int n, const QString &name, int position, bool archived = false)
    {
        return {{"id", idText(n).toStdString()}, {"user_id", kit->uid()}, {"name", name.toStdString()},
                {"position", position}, {"archived", archived}};
    }

    int requests(const char *method)
    {
        int count = 0;
        for (const auto &entry : kit->service.control().journal(route))
            if (entry["method"] == method)
                ++count;
        return count;
    }

    void loadStore()
    {
        QCoro::waitFor(store->activateAndRefresh(kit->user));
        QCOMPARE(store->catalogAuthority(), HabitGroupsStore::CatalogAuthority::remote);
        kit->service.control().clearJournal();
    }

    HabitGroup held(int n) { return store->groupsByID().value(QUuid(idText(n))); }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        diskRows.reset();
        diskGate = nullptr;
        store = std::make_unique<HabitGroupsStore>(std::make_shared<LiveHabitGroupMutations>(),
                                                   [this](const QString &key) -> std::optional<HabitGroupRows> {
                                                       if (diskGate)
                                                           diskGate->acquire();
                                                       if (key != HabitGroupsStore::persistKeyFor(kit->user))
                                                           return std::nullopt;
                                                       return diskRows;
                                                   });
    }

    void cleanup()
    {
        store.reset();
        DiskCache::flush();
        kit.reset();
    }

    void diskCopyFirstThenTheService()
    {
        const QUuid someoneElse = QUuid::createUuid();
        diskRows = HabitGroupRows{{QUuid(idText(1)), kit->user, "From disk", 0, false, {}, {}},
                                  {QUuid(idText(2)), someoneElse, "Not theirs", 1, false, {}, {}}};
        seed({row(3, "Work", 1), row(4, "Home", 0), row(5, "Old", 9, true)});
        QSignalSpy owners(store.get(), &HabitGroupsStore::ownerUserIDChanged);
        QCoro::waitFor(store->activate(kit->user));
        QCOMPARE(owners.count(), 1);
        QCOMPARE(names(store->groups()), QStringList{"From disk"});
        QCOMPARE(store->catalogAuthority(), HabitGroupsStore::CatalogAuthority::disk);
        QCOMPARE(requests("GET"), 0);

        QCoro::waitFor(store->refresh());
        QCOMPARE(names(store->activeGroups()), (QStringList{"Home", "Work"}));
        QCOMPARE(store->maxPosition(), 9);
        QVERIFY(store->ownsGroup(QUuid(idText(5)), QUuid(idText(5))));
        QVERIFY(!store->ownsGroup(QUuid(idText(5)), QUuid(idText(3))));
        QVERIFY(!store->ownsGroup(QUuid(idText(5)), std::nullopt));
        QVERIFY(!store->activeGroup(QUuid(idText(5))));
        QVERIFY(store->activeGroup(QUuid(idText(3))));
        // The service's catalog is saved under the owner's key for the next start.
        DiskCache::flush();
        const auto saved = DiskCache::load<HabitGroupRows>(QStringLiteral("habitGroups_") + wire::uuidText(kit->user));
        QVERIFY(saved);
        QCOMPARE(*saved, store->groups());

        // An unchanged catalog from a second read notifies nobody.
        QSignalSpy groups(store.get(), &HabitGroupsStore::groupsChanged);
        QCoro::waitFor(store->refresh());
        QCOMPARE(groups.count(), 0);
    }

    void aServiceCatalogBeatsALateDiskCopy()
    {
        seed({row(3, "Work", 0)});
        diskRows = HabitGroupRows{{QUuid(idText(1)), kit->user, "Stale", 0, false, {}, {}}};
        QSemaphore gate;
        diskGate = &gate;
        auto activating = store->activate(kit->user);
        QCoro::waitFor(store->refresh());
        QCOMPARE(names(store->groups()), QStringList{"Work"});
        gate.release();
        QCoro::waitFor(activating);
        QCOMPARE(names(store->groups()), QStringList{"Work"});
    }

    void aReadEndedBySignOutPublishesNothing()
    {
        seed({row(3, "Work", 0)});
        QCoro::waitFor(store->activate(kit->user));
        auto &control = kit->service.control();
        const auto gate = control.addGate("GET", route);
        auto reading = store->refresh();
        QVERIFY(control.waitUntilHeld(gate));
        store->reset();
        control.release(gate);
        QCoro::waitFor(reading);
        QVERIFY(store->groups().empty());
        QVERIFY(!store->ownerUserID());
        QVERIFY(!store->lifecycle());
        // A change asked after the sign-out is refused at once.
        const auto refused = QCoro::waitFor(store->resolve(HabitGroupSelection::create("Gym"), kit->user, std::nullopt));
        QCOMPARE(refused, HabitGroupResolveResult::failed(HabitGroupError::ownerChanged, QStringLiteral("Gym")));
        DiskCache::flush();
        QVERIFY(!DiskCache::load<HabitGroupRows>(HabitGroupsStore::persistKeyFor(kit->user)));
    }

    void aChangeWaitingOnTheChainFindsItsLifecycleEnded()
    {
        seed({row(3, "Work", 0)});
        loadStore();
        auto &control = kit->service.control();
        const auto gate = control.addGate("GET", route);
        auto reading = store->refresh();
        QVERIFY(control.waitUntilHeld(gate));
        auto creating = store->resolve(HabitGroupSelection::create(" Gym "), kit->user, std::nullopt);
        store->reset();
        control.release(gate);
        QCOMPARE(QCoro::waitFor(creating), HabitGroupResolveResult::failed(HabitGroupError::ownerChanged, QStringLiteral(" Gym ")));
        QCoro::waitFor(reading);
        QCOMPARE(requests("POST"), 0);
    }

    void creatingReusesAnActiveNameAndSendsNew()
    {
        seed({row(3, "morning", 4)});
        loadStore();
        const auto reused = QCoro::waitFor(store->resolve(HabitGroupSelection::create("  Morning "), kit->user, std::nullopt));
        QCOMPARE(reused, HabitGroupResolveResult::assigned(QUuid(idText(3))));
        QCOMPARE(requests("POST"), 0);

        const auto created = QCoro::waitFor(store->resolve(HabitGroupSelection::create("  Gym "), kit->user, std::nullopt));
        QCOMPARE(created.kind, HabitGroupResolveResult::Kind::assigned);
        QCOMPARE(requests("POST"), 1);
        const auto group = store->groupsByID().value(created.groupID);
        QCOMPARE(group.name, QStringLiteral("Gym"));
        QCOMPARE(group.position, 5);
        QCOMPARE(kit->service.control().rows("habit_groups").size(), 2u);

        const auto tooLong = QString(65, QLatin1Char('x'));
        QCOMPARE(QCoro::waitFor(store->resolve(HabitGroupSelection::create(tooLong), kit->user, std::nullopt)),
                 HabitGroupResolveResult::failed(HabitGroupError::invalidName, tooLong));
        QCOMPARE(QCoro::waitFor(store->resolve(HabitGroupSelection::existing(QUuid(idText(9))), kit->user, std::nullopt)),
                 HabitGroupResolveResult::failed(HabitGroupError::archivedOrForeign));
        QCOMPARE(QCoro::waitFor(store->resolve(HabitGroupSelection::none(), kit->user, std::nullopt)),
                 HabitGroupResolveResult::none());
    }

    void aDuplicateRefusalFindsTheServicesGroup_data()
    {
        QTest::addColumn<bool>("serviceHoldsOne");
        QTest::newRow("found") << true;
        QTest::newRow("not found") << false;
    }

    void aDuplicateRefusalFindsTheServicesGroup()
    {
        QFETCH(bool, serviceHoldsOne);
        loadStore();
        // Made elsewhere after this store read its catalog.
        if (serviceHoldsOne)
            seed({row(7, "GYM", 0)});
        kit->service.control().failNth("POST", route, 1, 409, {{"code", "23505"}, {"message", "duplicate key"}});
        const auto result = QCoro::waitFor(store->resolve(HabitGroupSelection::create("gym"), kit->user, std::nullopt));
        if (serviceHoldsOne) {
            QCOMPARE(result, HabitGroupResolveResult::assigned(QUuid(idText(7))));
            QVERIFY(store->activeGroup(QUuid(idText(7))));
        } else {
            QCOMPARE(result, HabitGroupResolveResult::failed(HabitGroupError::untrustedRemote, QStringLiteral("gym")));
            QVERIFY(store->groups().empty());
        }
    }

    void aMissingTableIsRememberedAndStopsCreation()
    {
        kit->service.control().setMissing("habit_groups");
        QCoro::waitFor(store->activateAndRefresh(kit->user));
        QVERIFY(store->schemaUnavailable());
        kit->service.control().clearJournal();
        QCOMPARE(QCoro::waitFor(store->resolve(HabitGroupSelection::create("Gym"), kit->user, std::nullopt)),
                 HabitGroupResolveResult::failed(HabitGroupError::schemaUnavailable, QStringLiteral("Gym")));
        QCOMPARE(requests("POST"), 0);
        kit->service.control().resetSchema();
        QCoro::waitFor(store->refresh());
        QVERIFY(!store->schemaUnavailable());
    }

    void renaming()
    {
        seed({row(3, "Work", 0), row(4, "Home", 1)});
        loadStore();
        QCOMPARE(QCoro::waitFor(store->renameGroup(held(3), " HOME ", kit->user)),
                 HabitGroupResolveResult::failed(HabitGroupError::duplicateName, QStringLiteral(" HOME ")));
        QCOMPARE(requests("PATCH"), 0);

        QCOMPARE(QCoro::waitFor(store->renameGroup(held(3), " Deep work ", kit->user)),
                 HabitGroupResolveResult::assigned(QUuid(idText(3))));
        QCOMPARE(held(3).name, QStringLiteral("Deep work"));
        const auto patches = kit->service.control().journal(route);
        QCOMPARE(patches.size(), 1u);
        QCOMPARE(patches[0]["method"], "PATCH");
        QCOMPARE(patches[0]["body"], (nlohmann::json{{"name", "Deep work"}, {"position", 0}, {"archived", false}}));

        // The row changed on the service since it was read: no row matches the update time.
        auto stale = held(4);
        seed({row(4, "Home office", 1)});
        QCOMPARE(QCoro::waitFor(store->renameGroup(stale, "Garden", kit->user)),
                 HabitGroupResolveResult::failed(HabitGroupError::unavailable, QStringLiteral("Garden")));
        // ...after which the catalog was read again.
        QCOMPARE(held(4).name, QStringLiteral("Home office"));
    }

    void archivingAndRestoring()
    {
        seed({row(3, "Work", 0), row(4, "Home", 1)});
        loadStore();
        QVERIFY(QCoro::waitFor(store->setArchived(held(3), true, kit->user)));
        QCOMPARE(names(store->activeGroups()), QStringList{"Home"});
        QVERIFY(held(3).archived);
        QVERIFY(QCoro::waitFor(store->setArchived(held(3), true, kit->user)));
        QCOMPARE(requests("PATCH"), 2);
        QVERIFY(QCoro::waitFor(store->setArchived(held(3), false, kit->user)));
        QCOMPARE(names(store->activeGroups()), (QStringList{"Work", "Home"}));
        QVERIFY(!QCoro::waitFor(store->setArchived(held(3), true, QUuid::createUuid())));
    }

    void reordering()
    {
        seed({row(3, "A", 0), row(4, "B", 1), row(5, "C", 2), row(6, "Old", 1, true)});
        loadStore();
        const QList<QUuid> wanted{QUuid(idText(5)), QUuid(idText(3)), QUuid(idText(4))};
        QVERIFY(QCoro::waitFor(store->reorderGroups(wanted, kit->user)));
        QCOMPARE(store->activeIDs(), wanted);
        QCOMPARE(requests("PATCH"), 3);
        QCOMPARE(held(6).position, 1);

        kit->service.control().clearJournal();
        QVERIFY(QCoro::waitFor(store->reorderGroups(wanted, kit->user)));
        QCOMPARE(requests("PATCH"), 0);
        QCOMPARE(requests("GET"), 1);

        kit->service.control().clearJournal();
        QVERIFY(!QCoro::waitFor(store->reorderGroups({QUuid(idText(5)), QUuid(idText(5)), QUuid(idText(4))}, kit->user)));
        QVERIFY(!QCoro::waitFor(store->reorderGroups({QUuid(idText(5)), QUuid(idText(3))}, kit->user)));
        QCOMPARE(kit->service.control().journal(route).size(), 0u);
    }

    void changesRunOneAtATimeInOrder()
    {
        seed({row(3, "A", 0), row(4, "B", 1)});
        loadStore();
        auto first = store->renameGroup(held(3), "First", kit->user);
        auto second = store->renameGroup(held(4), "Second", kit->user);
        QCOMPARE(QCoro::waitFor(second), HabitGroupResolveResult::assigned(QUuid(idText(4))));
        QCOMPARE(QCoro::waitFor(first), HabitGroupResolveResult::assigned(QUuid(idText(3))));
        const auto patches = kit->service.control().journal(route);
        QCOMPARE(patches.size(), 2u);
        QCOMPARE(patches[0]["body"]["name"], "First");
        QCOMPARE(patches[1]["body"]["name"], "Second");
    }
};

QTEST_GUILESS_MAIN(TestHabitsGroupsStore)
#include "tst_habits_groupsstore.moc"
