// The store against the local service: the account's cache shows first, the whole
// refresh replaces it with the service's rows, and a realtime notice of a table
// leads to a re-read of that table.
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/Json.h"
#include "Platform/Keychain/SecretStore.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
using pacted::test::LocalServiceFixture;

namespace {

QStringList titles(const std::vector<TaskItem> &tasks)
{
    QStringList out;
    for (const auto &t : tasks)
        out << t.title;
    out.sort();
    return out;
}

nlohmann::json taskRow(const QString &userID, const QString &title)
{
    return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
            {"user_id", userID.toStdString()},
            {"title", title.toStdString()}};
}

} // namespace

class StoreAccountEndToEnd : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<LocalServiceFixture> service;

private slots:
    void initTestCase() { qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1"); }
    void init()
    {
        home = std::make_unique<test::TempHome>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(true);
    }
    void cleanup()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        home.reset();
    }

    void signInRestoresTheCacheRefreshesAndFollowsRealtime()
    {
        auto secrets = std::make_shared<InMemorySecretStore>();
        Supa::setSecretStoreForTesting(secrets);
        const auto session = service->control().signIn("ada@example.com");
        nlohmann::json stored = session.raw;
        stored["expires_at"] = QDateTime::currentSecsSinceEpoch() + 3600;
        secrets->put(Supa::storageKey(), QByteArray::fromStdString(stored.dump()));
        const QUuid user = QUuid::fromString(session.userId);

        // The device's cache of the account, and what the service holds.
        TaskItem cached;
        cached.id = QUuid::createUuid();
        cached.userId = user;
        cached.title = QStringLiteral("from the cache");
        cached.priority = QStringLiteral("medium");
        cached.source = QStringLiteral("manual");
        DiskCache::save(std::vector<TaskItem>{cached}, MacCacheSnapshot::key("tasks", user));
        DiskCache::sync([] {});
        service->control().seed({{"profiles", {{{"id", session.userId.toStdString()}}}},
                                 {"tasks", {taskRow(session.userId, "from the service")}}});

        const QString gate = service->control().addGate("GET", "/rest/v1/tasks", 1, false);
        MacStore store;
        auto activating = store.activateAccount(user);
        QTRY_COMPARE(titles(store.tasks()), QStringList{"from the cache"});
        QVERIFY(store.loaded());
        QVERIFY(service->control().waitUntilHeld(gate));
        QVERIFY(store.syncing());
        service->control().release(gate);
        QTRY_VERIFY_WITH_TIMEOUT(!store.syncing(), 10000);
        QCOMPARE(titles(store.tasks()), QStringList{"from the service"});
        QVERIFY(store.profile());

        // A change on the service reaches the store through the account's channel.
        QTRY_VERIFY_WITH_TIMEOUT(!service->control().realtimeState()["sockets"].empty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!service->control().realtimeState()["sockets"][0]["channels"].empty(), 10000);
        service->control().clearJournal();
        service->control().seed({{"tasks", {taskRow(session.userId, "heard through realtime")}}}, true);
        QTRY_COMPARE_WITH_TIMEOUT(titles(store.tasks()), (QStringList{"from the service", "heard through realtime"}),
                                  10000);
        QCOMPARE(service->control().journal("/rest/v1/notes").size(), 0u); // only the noticed table was read again
    }
};

QTEST_GUILESS_MAIN(StoreAccountEndToEnd)
#include "tst_e2e_store_account.moc"
