// The sign-out door against a real store and the local service: the question
// always asked with the account's counts, its words, the fixed order of the
// sign-out, and a sign-out that still ends the local session offline.

#include "Pacted/Account/MacSignOutDoor.h"
#include "Pacted/Account/MacSignOutGuard.h"
#include "Pacted/Account/SignOutGuardText.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "Platform/Keychain/SecretStore.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

using namespace pacted;
using pacted::test::findById;
using pacted::test::LocalServiceFixture;

namespace {

const QString stay = QStringLiteral("Sign out now and these stay on this Mac, then go when the account is cleared.");

} // namespace

class TestSignOutDoor : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::UiEnvironment> ui;
    std::unique_ptr<LocalServiceFixture> service;
    std::unique_ptr<AuthManager> auth;
    std::unique_ptr<MacStore> store;
    std::unique_ptr<MacStoreSignOutPort> port;
    std::unique_ptr<MacSignOutDoorHost> door;
    std::unique_ptr<QWidget> window;
    MacSignOutDoorPresenter *presenter = nullptr;
    bool deleting = false;
    QStringList steps;
    QUuid user;

    // A task write the service keeps refusing with `status` (503: it stays pending; 400: it is rejected).
    void enqueueRefusedTask(int status = 503)
    {
        service->control().addFault({{"method", "POST"}, {"path", "/rest/v1/tasks"}, {"nth", 1}, {"times", 0},
                                     {"action", "status"}, {"status", status}, {"body", {{"message", "refused"}}}});
        enqueueTask();
    }

    void enqueueTask()
    {
        const nlohmann::json row = {{"id", wire::uuidText(QUuid::createUuid()).toStdString()},
                                    {"user_id", wire::uuidText(user).toStdString()},
                                    {"title", "Renew the passport"}};
        store->queue().enqueue(PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::insert,
                                                  std::nullopt, std::nullopt, std::nullopt, row,
                                                  QDateTime::currentDateTimeUtc()));
        QCOMPARE(store->queue().pending().size(), size_t(1));
    }

    void waitUntilSent()
    {
        QTRY_VERIFY_WITH_TIMEOUT(service->control().journal(QStringLiteral("/rest/v1/tasks")).size() >= 1, 10000);
    }

    MacSignOutGuard *askAndWait()
    {
        door->action().run();
        if (!QTest::qWaitFor([&] { return presenter->confirmation() && presenter->confirmation()->isVisible(); }, 10000))
            return nullptr;
        return presenter->confirmation();
    }

    static QString textOf(QWidget *dialog, const QString &id)
    {
        if (auto *label = findById<QLabel>(dialog, id))
            return label->text();
        if (auto *button = findById<QAbstractButton>(dialog, id))
            return button->text();
        return {};
    }

private slots:
    void initTestCase() { qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1"); }

    void init()
    {
        ui = std::make_unique<test::UiEnvironment>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(true);
        auto secrets = std::make_shared<InMemorySecretStore>();
        Supa::setSecretStoreForTesting(secrets);
        const auto session = service->control().signIn(QStringLiteral("ada@example.com"));
        nlohmann::json stored = session.raw;
        stored["expires_at"] = QDateTime::currentSecsSinceEpoch() + 3600;
        secrets->put(Supa::storageKey(), QByteArray::fromStdString(stored.dump()));
        user = QUuid::fromString(session.userId);

        auth = std::make_unique<AuthManager>();
        QCOMPARE(auth->phase(), AuthManager::Phase::signedIn);
        store = std::make_unique<MacStore>();
        auto activating = store->activateAccount(user);
        QTRY_VERIFY_WITH_TIMEOUT(store->loaded(), 10000);
        port = std::make_unique<MacStoreSignOutPort>(*store, 1);
        deleting = false;
        steps.clear();
        MacSignOutDoorHost::Hooks hooks;
        hooks.deletionActive = [this] { return deleting; };
        hooks.unbindPush = [this]() -> QCoro::Task<void> {
            steps << QStringLiteral("push") + (store->uid() ? QString() : QStringLiteral(" after cleanup"));
            co_return;
        };
        door = std::make_unique<MacSignOutDoorHost>(*auth, *port, hooks);
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
        presenter = new MacSignOutDoorPresenter(*door, window.get());
    }

    void cleanup()
    {
        // Requests still in flight would be abandoned with the store: let its refresh end first.
        if (store)
            QTRY_VERIFY_WITH_TIMEOUT(!store->syncing(), 10000);
        window.reset();
        door.reset();
        port.reset();
        store.reset();
        auth.reset();
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        ui.reset();
    }

    void guardWords_data()
    {
        QTest::addColumn<int>("unsynced");
        QTest::addColumn<int>("rejected");
        QTest::addColumn<bool>("vanished");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing to sync") << 0 << 0 << false << "Sign out of Pacted?" << "Sign out" << "Stay signed in"
                                         << "Everything is synced. Sign back in any time and it will be here.";
        QTest::newRow("one waiting") << 1 << 0 << false << "1 change hasn't synced" << "Sign out and discard"
                                     << "Wait for sync"
                                     << stay + " Wait a moment and Pacted sends them, then you can sign out clean.";
        QTest::newRow("all refused") << 3 << 3 << false << "3 changes haven't synced" << "Sign out and discard"
                                     << "Go back and review"
                                     << stay + " Waiting will not move these · they need you to retry or discard them "
                                               "from the sync banner.";
        QTest::newRow("some refused") << 5 << 2 << false << "5 changes haven't synced" << "Sign out and discard"
                                      << "Go back and review"
                                      << stay + " Pacted keeps retrying the rest, but 2 of them need you to retry or "
                                                "discard from the sync banner.";
        QTest::newRow("one refused") << 5 << 1 << false << "5 changes haven't synced" << "Sign out and discard"
                                     << "Go back and review"
                                     << stay + " Pacted keeps retrying the rest, but 1 of them needs you to retry or "
                                               "discard from the sync banner.";
        QTest::newRow("vanished note words") << 2 << 0 << true << "2 changes haven't synced" << "Sign out and discard"
                                             << "Go back and review"
                                             << "You have pacted words from a note that is no longer here. Choose Keep a "
                                                "copy or Discard in Notes or Today. Signing out and discarding removes "
                                                "these words and other unsynced changes from this Mac.";
    }

    void guardWords()
    {
        QFETCH(int, unsynced);
        QFETCH(int, rejected);
        QFETCH(bool, vanished);
        QFETCH(QString, title);
        QFETCH(QString, confirm);
        QFETCH(QString, cancel);
        QFETCH(QString, message);
        QCOMPARE(SignOutGuardText::title(unsynced), title);
        QCOMPARE(SignOutGuardText::confirmLabel(unsynced), confirm);
        QCOMPARE(SignOutGuardText::cancelLabel(unsynced, rejected, vanished), cancel);
        QCOMPARE(SignOutGuardText::message(unsynced, rejected, vanished), message);
    }

    void withNothingToSyncItAsksThenSignsOutInOrder()
    {
        QVERIFY(door->isAvailable());
        MacSignOutGuard *dialog = askAndWait();
        QVERIFY(dialog);
        QCOMPARE(textOf(dialog, QStringLiteral("access.signOut.title")), QStringLiteral("Sign out of Pacted?"));
        QCOMPARE(textOf(dialog, QStringLiteral("access.signOut.message")),
                 QStringLiteral("Everything is synced. Sign back in any time and it will be here."));
        QCOMPARE(textOf(dialog, QStringLiteral("access.signOut.cancel")), QStringLiteral("Stay signed in"));
        QTest::mouseClick(findById(dialog, QStringLiteral("access.signOut.confirm")), Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(auth->phase(), AuthManager::Phase::signedOut, 10000);
        QCOMPARE(store->uid(), std::nullopt);
        QCOMPARE(steps, QStringList{QStringLiteral("push")}); // the push binding went before the store was cleared
        QCOMPARE(Supa::currentSession(), std::nullopt);
        QVERIFY(!door->signOutFailed());
        QVERIFY(!door->isAvailable());
    }

    void stayingSignedInChangesNothing()
    {
        MacSignOutGuard *dialog = askAndWait();
        QVERIFY(dialog);
        QTest::mouseClick(findById(dialog, QStringLiteral("access.signOut.cancel")), Qt::LeftButton);
        QTRY_COMPARE(door->question(), std::nullopt);
        QCOMPARE(auth->phase(), AuthManager::Phase::signedIn);
        QCOMPARE(store->uid(), std::optional(user));
        QVERIFY(steps.isEmpty());
    }

    void anUnsyncedChangeIsCountedAndDiscardedOnlyWhenThePersonSaysSo()
    {
        enqueueRefusedTask();
        waitUntilSent();
        MacSignOutGuard *dialog = askAndWait();
        QVERIFY(dialog);
        QCOMPARE(door->question()->unsynced, 1);
        QCOMPARE(textOf(dialog, QStringLiteral("access.signOut.title")), QStringLiteral("1 change hasn't synced"));
        QCOMPARE(textOf(dialog, QStringLiteral("access.signOut.confirm")), QStringLiteral("Sign out and discard"));
        QCOMPARE(textOf(dialog, QStringLiteral("access.signOut.cancel")), QStringLiteral("Wait for sync"));
        QTest::mouseClick(findById(dialog, QStringLiteral("access.signOut.confirm")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(auth->phase(), AuthManager::Phase::signedOut, 10000);
        QCOMPARE(store->uid(), std::nullopt);
    }

    void aRefusedWriteAsksThePersonToReviewIt()
    {
        enqueueRefusedTask(400);
        QTRY_VERIFY_WITH_TIMEOUT(store->queue().rejected().size() == 1, 10000);
        MacSignOutGuard *dialog = askAndWait();
        QVERIFY(dialog);
        QCOMPARE(door->question()->unsynced, 1);
        QCOMPARE(door->question()->rejected, 1);
        QCOMPARE(textOf(dialog, QStringLiteral("access.signOut.cancel")), QStringLiteral("Go back and review"));
        QCOMPARE(textOf(dialog, QStringLiteral("access.signOut.message")),
                 stay + QStringLiteral(" Waiting will not move these · they need you to retry or discard them from the "
                                       "sync banner."));
    }

    void aPlainSignOutRefusedByANewChangeAsksAgainWithTheNewCount()
    {
        MacSignOutGuard *dialog = askAndWait();
        QVERIFY(dialog);
        QCOMPARE(door->question()->unsynced, 0);
        enqueueRefusedTask(); // a change arrives after the question was asked
        waitUntilSent();
        QTest::mouseClick(findById(dialog, QStringLiteral("access.signOut.confirm")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(door->question() && door->question()->unsynced == 1, 10000);
        QTRY_VERIFY(presenter->confirmation() && presenter->confirmation()->isVisible());
        QCOMPARE(textOf(presenter->confirmation(), QStringLiteral("access.signOut.title")),
                 QStringLiteral("1 change hasn't synced"));
        QVERIFY(!door->signOutFailed());
        QCOMPARE(auth->phase(), AuthManager::Phase::signedIn);
        QVERIFY(steps.isEmpty());
    }

    void offlineTheLocalSessionStillEnds()
    {
        MacSignOutGuard *dialog = askAndWait();
        QVERIFY(dialog);
        Supa::client(); // the client stays; the service goes away
        service.reset();
        QTest::mouseClick(findById(dialog, QStringLiteral("access.signOut.confirm")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(auth->phase(), AuthManager::Phase::signedOut, 20000);
        QCOMPARE(Supa::currentSession(), std::nullopt);
        QCOMPARE(store->uid(), std::nullopt);
    }

    void aSecondRequestWhileOneRunsDoesNothing()
    {
        const QString gate = service->control().addGate("POST", QStringLiteral("/rest/v1/tasks"));
        enqueueTask();
        QVERIFY(service->control().waitUntilHeld(gate));
        door->action().run(); // waits on the held write
        QVERIFY(door->isSigningOut());
        QVERIFY(!door->isAvailable());
        door->requestSignOut();
        service->control().release(gate);
        QTRY_VERIFY_WITH_TIMEOUT(door->question().has_value(), 10000);
        QTRY_COMPARE(presenter->confirmation() ? 1 : 0, 1);
    }

    void aDeletionInFlightClosesTheDoor()
    {
        deleting = true;
        door->deletionActivityChanged();
        QVERIFY(!door->isAvailable());
        QVERIFY(!door->action().isAvailable);
        door->requestSignOut();
        QVERIFY(!door->isSigningOut());
        QTest::qWait(50);
        QCOMPARE(door->question(), std::nullopt);
    }
};

QTEST_MAIN(TestSignOutDoor)
#include "tst_account_signout.moc"
