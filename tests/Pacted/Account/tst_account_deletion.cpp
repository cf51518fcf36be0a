// Account deletion: the receipt file written before anything is sent, one
// deletion at a time, every outcome of the request against the local service,
// and the launch recovery that quarantines or finishes what is left.

#include "Pacted/Account/AccountDeletionCoordinator.h"
#include "Pacted/Account/DeletionReceiptStore.h"
#include "Pacted/Account/MacAccountDeletionControl.h"
#include "Pacted/Account/MacSetupInProgressView.h"
#include "Pacted/Account/MacSignOutDoor.h"
#include "Pacted/Account/MacSignOutGuard.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/FileSystem.h"
#include "Platform/Keychain/SecretStore.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/ui/UiEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include <cmath>

using namespace pacted;
using pacted::test::findById;
using pacted::test::LocalServiceFixture;
using Snapshot = PendingDeletionSnapshot;
using Coordinator = MacAccountDeletionRequestCoordinator;

namespace {

const QUuid userA = QUuid::fromString(QStringLiteral("{0A000000-0000-4000-8000-000000000001}"));
const QUuid userB = QUuid::fromString(QStringLiteral("{0B000000-0000-4000-8000-000000000002}"));
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(978307200 + 1000, QTimeZone::utc());
const QDateTime t1 = QDateTime::fromSecsSinceEpoch(978307200 + 2000, QTimeZone::utc());

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

nlohmann::json readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

} // namespace

class TestDeletion : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<MacDeletionCleanupReceiptStore> receipts;

    std::unique_ptr<test::UiEnvironment> ui;
    std::unique_ptr<LocalServiceFixture> service;
    std::unique_ptr<AuthManager> auth;
    std::unique_ptr<MacStore> store;
    std::unique_ptr<MacStoreDeletionLocalData> local;
    std::unique_ptr<Coordinator> coordinator;
    test::LocalServiceSession session;
    QUuid user;

    Snapshot snapshot() { return QCoro::waitFor(receipts->pendingSnapshot()); }

    void signIn()
    {
        ui = std::make_unique<test::UiEnvironment>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(true);
        auto secrets = std::make_shared<InMemorySecretStore>();
        Supa::setSecretStoreForTesting(secrets);
        session = service->control().signIn(QStringLiteral("ada@example.com"));
        nlohmann::json stored = session.raw;
        stored["expires_at"] = QDateTime::currentSecsSinceEpoch() + 3600;
        secrets->put(Supa::storageKey(), QByteArray::fromStdString(stored.dump()));
        user = QUuid::fromString(session.userId);
        auth = std::make_unique<AuthManager>();
        QCOMPARE(auth->phase(), AuthManager::Phase::signedIn);
        store = std::make_unique<MacStore>();
        auto activating = store->activateAccount(user);
        QTRY_VERIFY_WITH_TIMEOUT(store->loaded(), 10000);
        local = std::make_unique<MacStoreDeletionLocalData>(*store);
        coordinator = std::make_unique<Coordinator>();
    }

private slots:
    void initTestCase() { qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1"); }

    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        receipts = std::make_unique<MacDeletionCleanupReceiptStore>(folder->path() + QStringLiteral("/PactedDeletionRecovery"));
    }

    void cleanup()
    {
        coordinator.reset();
        local.reset();
        store.reset();
        auth.reset();
        if (service) {
            Supa::resetForTesting();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        service.reset();
        ui.reset();
        receipts.reset();
        folder.reset();
    }

    // ---- the receipt file

    void aReceiptGoesThroughItsStates()
    {
        QCOMPARE(snapshot().kind, Snapshot::Kind::none);
        QVERIFY(QCoro::waitFor(receipts->clearConfirmed(userA)));
        QVERIFY(QCoro::waitFor(receipts->clearUnconfirmed(userA)));
        QVERIFY(QCoro::waitFor(receipts->recordRequested(userB, t0)));
        QVERIFY(QCoro::waitFor(receipts->recordRequested(userA, t0)));
        QVERIFY(QCoro::waitFor(receipts->recordRequested(userA, t1))); // the first time stays
        auto json = readJson(receipts->filePath());
        QCOMPARE(json["schema"], "pacted.mac-account-deletion/3");
        QCOMPARE(json["entries"].size(), 2u);
        QCOMPARE(json["entries"][0]["userID"], "0A000000-0000-4000-8000-000000000001"); // ascending
        QCOMPARE(json["entries"][0]["requestedAt"].get<double>(), 1000.0);
        QVERIFY(!json["entries"][0].contains("serverConfirmedAt"));
        QCOMPARE(snapshot(), (Snapshot{Snapshot::Kind::pending, {userA, userB}, {}}));
        QCOMPARE(QFile::permissions(receipts->filePath()) & 0x0077, QFileDevice::Permissions{});

        QVERIFY(!QCoro::waitFor(receipts->clearConfirmed(userA))); // it is not confirmed
        QVERIFY(QCoro::waitFor(receipts->recordServerConfirmed(userA, t1)));
        QVERIFY(QCoro::waitFor(receipts->recordRequested(userA, t1))); // the confirmation stays
        QCOMPARE(snapshot(), (Snapshot{Snapshot::Kind::pending, {userB}, {userA}}));
        QVERIFY(!QCoro::waitFor(receipts->clearUnconfirmed(userA)));
        QVERIFY(QCoro::waitFor(receipts->clearConfirmed(userA)));
        QVERIFY(QCoro::waitFor(receipts->clearUnconfirmed(userB)));
        QVERIFY(!QFile::exists(receipts->filePath())); // the last entry took the file with it
        QCOMPARE(snapshot().kind, Snapshot::Kind::none);
    }

    void aConfirmationWithoutARequestIsRecordedWhole()
    {
        QVERIFY(QCoro::waitFor(receipts->recordServerConfirmed(userA, t1)));
        const auto json = readJson(receipts->filePath());
        QCOMPARE(json["entries"][0]["requestedAt"], json["entries"][0]["serverConfirmedAt"]);
    }

    void anInvalidTimeIsRefused()
    {
        QVERIFY(!QCoro::waitFor(receipts->recordRequested(userA, QDateTime())));
        QVERIFY(!QFile::exists(receipts->filePath()));
    }

    void unreadableFilesBlockEveryChange_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        using J = nlohmann::json;
        const std::string a = "0A000000-0000-4000-8000-000000000001";
        const std::string b = "0B000000-0000-4000-8000-000000000002";
        auto bytesOf = [](const J &j) { return QByteArray::fromStdString(j.dump()); };
        QTest::newRow("not JSON") << QByteArray("{oops");
        QTest::newRow("another schema") << bytesOf({{"schema", "pacted.mac-account-deletion/9"}, {"entries", J::array()}});
        QTest::newRow("no entries") << bytesOf({{"schema", "pacted.mac-account-deletion/3"}, {"entries", J::array()}});
        QTest::newRow("out of order") << bytesOf({{"schema", "pacted.mac-account-deletion/3"},
                                                  {"entries", {{{"userID", b}, {"requestedAt", 1}}, {{"userID", a}, {"requestedAt", 1}}}}});
        QTest::newRow("twice the same") << bytesOf({{"schema", "pacted.mac-account-deletion/3"},
                                                    {"entries", {{{"userID", a}, {"requestedAt", 1}},
                                                                 {{"userID", "0a000000-0000-4000-8000-000000000001"}, {"requestedAt", 2}}}}});
        QTest::newRow("old version without its date")
            << bytesOf({{"schema", "pacted.mac-account-deletion/2"}, {"entries", {{{"userID", a}}}}});
        QTest::newRow("old version, no entries") << bytesOf({{"schema", "pacted.mac-account-deletion/2"}, {"entries", J::array()}});
    }

    void unreadableFilesBlockEveryChange()
    {
        QFETCH(QByteArray, bytes);
        QDir().mkpath(receipts->directory());
        writeFile(receipts->filePath(), bytes);
        QCOMPARE(snapshot().kind, Snapshot::Kind::unreadable);
        QVERIFY(!QCoro::waitFor(receipts->recordRequested(userA, t0)));
        QVERIFY(!QCoro::waitFor(receipts->recordServerConfirmed(userA, t0)));
        QVERIFY(!QCoro::waitFor(receipts->clearConfirmed(userA)));
        QVERIFY(!QCoro::waitFor(receipts->clearUnconfirmed(userA)));
        QFile file(receipts->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes); // left as it was
    }

    void anOlderReceiptIsReadAndRewrittenAsTheCurrentOne()
    {
        QDir().mkpath(receipts->directory());
        const nlohmann::json legacy = {{"schema", "pacted.mac-account-deletion/2"},
                                       {"entries", {{{"userID", "0B000000-0000-4000-8000-000000000002"}, {"serverConfirmedAt", 5}},
                                                    {{"userID", "0A000000-0000-4000-8000-000000000001"}, {"serverConfirmedAt", 7}}}}};
        writeFile(receipts->filePath(), QByteArray::fromStdString(legacy.dump()));
        QCOMPARE(snapshot(), (Snapshot{Snapshot::Kind::pending, {}, {userA, userB}}));
        const QUuid last = QUuid::fromString(QStringLiteral("{FF000000-0000-4000-8000-000000000003}")); // sorts last
        QVERIFY(QCoro::waitFor(receipts->recordRequested(last, t0)));
        const auto json = readJson(receipts->filePath());
        QCOMPARE(json["schema"], "pacted.mac-account-deletion/3");
        QCOMPARE(json["entries"][0]["requestedAt"].get<double>(), 7.0);
        // A temporary file a crash left behind changes nothing.
        writeFile(receipts->directory() + QStringLiteral("/.mac-account-deletion-v1.json.x.tmp"), "{half");
        QCOMPARE(snapshot().confirmed.size(), 2);
    }

    void aFolderThatCannotBeWrittenFailsTheRecord()
    {
        writeFile(folder->path() + QStringLiteral("/PactedDeletionRecovery"), "a file where the folder goes");
        QVERIFY(!QCoro::waitFor(receipts->recordRequested(userA, t0)));
    }

    // ---- the coordinator

    void oneDeletionHoldsTheLease()
    {
        Coordinator c;
        const auto lease = c.acquire(userA);
        QVERIFY(lease);
        QVERIFY(!c.acquire(userB));
        QVERIFY(!QCoro::waitFor(c.markServerConfirmed(*lease, userA, *receipts))); // not requested yet
        QVERIFY(!QCoro::waitFor(c.markRequested(*lease, userB, *receipts)));       // another owner
        QCOMPARE(snapshot().kind, Snapshot::Kind::none);
        QVERIFY(!c.release({QUuid::createUuid(), userA}, userA)); // a stale token
        QVERIFY(c.hasActiveRequest());
        QVERIFY(QCoro::waitFor(c.markRequested(*lease, userA, *receipts)));
        QCOMPARE(c.phase(), std::optional(Coordinator::Phase::requested));
        QVERIFY(QCoro::waitFor(c.markServerConfirmed(*lease, userA, *receipts)));
        QVERIFY(c.release(*lease, userA));
        const auto next = c.acquire(userB);
        QVERIFY(next && next->token != lease->token);
    }

    void aReceiptThatCannotBeWrittenKeepsThePhase()
    {
        writeFile(folder->path() + QStringLiteral("/PactedDeletionRecovery"), "in the way");
        Coordinator c;
        const auto lease = c.acquire(userA);
        QVERIFY(!QCoro::waitFor(c.markRequested(*lease, userA, *receipts)));
        QCOMPARE(c.phase(), std::optional(Coordinator::Phase::acquired));
    }

    // ---- the deletion against the service

    void aConfirmedDeletionPurgesAndDropsTheReceipt()
    {
        signIn();
        MacAccountDeletionControl control(MacAccountDeletionControl::Style::settings, *store, *auth, *local,
                                          *coordinator, *receipts);
        QVERIFY(findById(&control, QStringLiteral("settings.deleteAccount")));
        QCoro::waitFor(control.runDeletion());
        QCOMPARE(control.error(), std::nullopt);
        QCOMPARE(auth->phase(), AuthManager::Phase::signedOut);
        QCOMPARE(store->uid(), std::nullopt);
        QCOMPARE(snapshot().kind, Snapshot::Kind::none);
        QVERIFY(!coordinator->hasActiveRequest());
        QVERIFY(QFile::exists(MacStoreDeletionLocalData::widgetMarkerPath(user)));
        const auto calls = service->control().journal(QStringLiteral("/api/account"));
        QCOMPARE(calls.size(), 1u);
        QCOMPARE(calls[0]["method"], "DELETE");
        const int afterwards = service->send("GET", QStringLiteral("/auth/v1/user"), {}, session.accessToken).status;
        QVERIFY2(afterwards == 401 || afterwards == 403, "the deleted user is gone from the service");
    }

    void refusalsLiftTheQuarantineAndSayWhy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("forbidden") << 403 << QString()
                                   << "The server did not delete the account (HTTP 403). Try again or contact privacy@pacted.app.";
        QTest::newRow("organization data")
            << 409 << "organization_data_transfer_required"
            << QString::fromUtf8("Your account remains active. Transfer or remove your organization\u2019s shared work "
                                 "before deleting it. Ask an organization owner or contact privacy@pacted.app.");
        QTest::newRow("apple") << 409 << "apple_reauthorization_required" << QString();
    }

    void refusalsLiftTheQuarantineAndSayWhy()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        signIn();
        nlohmann::json body = {{"error", "refused"}};
        if (!code.isEmpty())
            body["code"] = code.toStdString();
        service->control().failNth("DELETE", QStringLiteral("/api/account"), 1, status, body);
        QWidget window;
        auto *control = new MacAccountDeletionControl(MacAccountDeletionControl::Style::accessGate, *store, *auth,
                                                      *local, *coordinator, *receipts, &window);
        window.show();
        QCoro::waitFor(control->runDeletion());
        QCOMPARE(auth->phase(), AuthManager::Phase::signedIn);
        QCOMPARE(snapshot().kind, Snapshot::Kind::none);
        QVERIFY(!QFile::exists(MacStoreDeletionLocalData::widgetMarkerPath(user)));
        QVERIFY(!coordinator->hasActiveRequest());
        if (message.isEmpty()) {
            QCOMPARE(control->error(), std::nullopt);
            QVERIFY(control->appleReauthorization());
        } else {
            QCOMPARE(control->error(), std::optional(message));
            QCOMPARE(auth->lastError(), std::optional(message));
        }
    }

    void anUnknownOutcomeQuarantinesTheAccount()
    {
        signIn();
        service->control().failNth("DELETE", QStringLiteral("/api/account"), 1, 503, {{"error", "down"}});
        MacAccountDeletionControl control(MacAccountDeletionControl::Style::settings, *store, *auth, *local,
                                          *coordinator, *receipts);
        QCoro::waitFor(control.runDeletion());
        QCOMPARE(control.error(), std::optional(Coordinator::unconfirmedText()));
        QCOMPARE(auth->phase(), AuthManager::Phase::signedOut);
        QVERIFY(auth->deletedUserIDsThisProcess().contains(user));
        QCOMPARE(snapshot(), (Snapshot{Snapshot::Kind::pending, {user}, {}}));
        QVERIFY(QFile::exists(MacStoreDeletionLocalData::widgetMarkerPath(user)));
    }

    void withoutAReceiptNothingIsSent()
    {
        signIn();
        writeFile(folder->path() + QStringLiteral("/PactedDeletionRecovery"), "in the way");
        MacAccountDeletionControl control(MacAccountDeletionControl::Style::settings, *store, *auth, *local,
                                          *coordinator, *receipts);
        QCoro::waitFor(control.runDeletion());
        QCOMPARE(control.error(), std::optional(MacAccountDeletionControl::noReceiptText()));
        QVERIFY(control.error()->contains(QStringLiteral("privacy@pacted.app")));
        QCOMPARE(service->control().journal(QStringLiteral("/api/account")).size(), 0u);
        QVERIFY(!coordinator->hasActiveRequest());
        QCOMPARE(auth->phase(), AuthManager::Phase::signedIn);
    }

    void aSecondDeletionIsRefusedAndTheDoorCloses()
    {
        signIn();
        const auto held = coordinator->acquire(user);
        MacAccountDeletionControl control(MacAccountDeletionControl::Style::settings, *store, *auth, *local,
                                          *coordinator, *receipts);
        auto *button = findById<QAbstractButton>(&control, QStringLiteral("settings.deleteAccount"));
        QCOMPARE(button->text(), QStringLiteral("Deleting account…"));
        QVERIFY(!button->isEnabled());
        QCoro::waitFor(control.runDeletion());
        QCOMPARE(control.error(), std::optional(QStringLiteral("Account deletion is already in progress.")));
        MacStoreSignOutPort port(*store, 1);
        MacSignOutDoorHost door(*auth, port, {[this] { return coordinator->hasActiveRequest(); }, {}});
        QVERIFY(!door.isAvailable());
        coordinator->release(*held, user);
        QVERIFY(door.isAvailable());
        QCOMPARE(button->text(), QStringLiteral("Delete account"));
    }

    void theSetupScreenOffersOnlySignOutAndDeletion()
    {
        signIn();
        MacStoreSignOutPort port(*store, 1);
        MacSignOutDoorHost door(*auth, port, {[this] { return coordinator->hasActiveRequest(); }, {}});
        auto *deletion = new MacAccountDeletionControl(MacAccountDeletionControl::Style::accessGate, *store, *auth,
                                                       *local, *coordinator, *receipts);
        MacSetupInProgressView view(&door, deletion);
        view.resize(800, 600);
        view.show();
        QVERIFY(findById(&view, QStringLiteral("access.deleteAccount")));
        const auto held = coordinator->acquire(user);
        QTest::mouseClick(findById(&view, QStringLiteral("access.signOut")), Qt::LeftButton);
        QVERIFY(!door.isSigningOut()); // the door is closed while a deletion runs
        coordinator->release(*held, user);
        QTest::mouseClick(findById(&view, QStringLiteral("access.signOut")), Qt::LeftButton);
        QTRY_VERIFY(door.question().has_value());
    }

    // ---- recovery at launch

    void recoveryQuarantinesUnconfirmedAndFinishesConfirmed()
    {
        signIn();
        QCOMPARE(QCoro::waitFor(Coordinator::recoverPendingDeletions(*local, *auth, *receipts)), true); // no receipt
        QCOMPARE(auth->lastError(), std::nullopt);

        const QUuid other = QUuid::createUuid();
        QVERIFY(QCoro::waitFor(receipts->recordRequested(user, t0)));
        QVERIFY(QCoro::waitFor(receipts->recordServerConfirmed(other, t0)));
        QVERIFY(QCoro::waitFor(Coordinator::recoverPendingDeletions(*local, *auth, *receipts)));
        QCOMPARE(auth->phase(), AuthManager::Phase::signedOut); // the unconfirmed account is signed out
        QCOMPARE(auth->lastError(), std::optional(Coordinator::unconfirmedText()));
        QCOMPARE(snapshot(), (Snapshot{Snapshot::Kind::pending, {user}, {}})); // the confirmed one is done
        QVERIFY(QFile::exists(MacStoreDeletionLocalData::widgetMarkerPath(user)));
    }

    void anUnreadableReceiptStopsTheRecovery()
    {
        signIn();
        QDir().mkpath(receipts->directory());
        writeFile(receipts->filePath(), "{broken");
        QVERIFY(!QCoro::waitFor(Coordinator::recoverPendingDeletions(*local, *auth, *receipts)));
        QCOMPARE(auth->lastError(),
                 std::optional(QStringLiteral("Pacted found an unreadable local deletion receipt. Contact "
                                              "privacy@pacted.app before signing in again.")));
        QCOMPARE(auth->phase(), AuthManager::Phase::signedIn);
    }
};

QTEST_MAIN(TestDeletion)
#include "tst_account_deletion.moc"
