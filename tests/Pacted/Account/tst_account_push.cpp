// Push state per account: the enabled flag kept per account, device-token
// bindings sent to the local service with growing versions (a stale one is
// refused and logged), the sign-out unbind, and the sweeps that remove other
// accounts' notifications. This desktop itself never receives pushes.

#include "Pacted/Account/MacPushNotificationService.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Settings.h"
#include "Platform/Keychain/SecretStore.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QTest>

using namespace pacted;
using pacted::test::LocalServiceFixture;
using Status = MacPushPlatform::Status;

namespace {

// A platform whose person answers the prompt as told (a desktop with a push service).
class AnsweringPlatform final : public MacPushPlatform {
public:
    std::optional<bool> answer = true;
    Status status = Status::authorized;
    QCoro::Task<Status> authorizationStatus() override { co_return status; }
    QCoro::Task<std::optional<bool>> requestAuthorization() override { co_return answer; }
    void registerForRemoteNotifications() override {}
    void unregisterForRemoteNotifications() override {}
    bool deliversDeviceTokens() const override { return true; }
};

MacNotificationRequest owned(const QString &id, const std::optional<QUuid> &owner)
{
    QVariantMap info;
    if (owner)
        info[QStringLiteral("pacted_owner_user_id")] = owner->toString(QUuid::WithoutBraces);
    return {id, info};
}

QStringList ids(const QList<MacNotificationRequest> &requests)
{
    QStringList out;
    for (const auto &r : requests)
        out << r.identifier;
    return out;
}

} // namespace

class TestPush : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<LocalServiceFixture> service;
    std::unique_ptr<MacAppNotificationCenter> center;
    std::unique_ptr<PushDeviceBindingVersionStore> versions;
    std::shared_ptr<AnsweringPlatform> platform;
    std::unique_ptr<MacPushNotificationService> push;
    test::LocalServiceSession session;
    QUuid user;

    nlohmann::json bindings() { return service->control().rows(QStringLiteral("push_device_bindings")); }

private slots:
    void initTestCase() { qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1"); }

    void init()
    {
        home = std::make_unique<test::TempHome>();
        SettingsStore::resetForTesting();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(true);
        auto secrets = std::make_shared<InMemorySecretStore>();
        session = service->control().signIn(QStringLiteral("ada@example.com"));
        nlohmann::json stored = session.raw;
        stored["expires_at"] = QDateTime::currentSecsSinceEpoch() + 3600;
        secrets->put(Supa::storageKey(), QByteArray::fromStdString(stored.dump()));
        Supa::setSecretStoreForTesting(secrets);
        user = QUuid::fromString(session.userId);
        center = std::make_unique<MacAppNotificationCenter>();
        qint64 clock = 1000;
        versions = std::make_unique<PushDeviceBindingVersionStore>(SettingsStore::standard(),
                                                                   QStringLiteral("test.binding-version"),
                                                                   [clock]() mutable { return clock++; });
        platform = std::make_shared<AnsweringPlatform>();
        push = std::make_unique<MacPushNotificationService>(platform, *center, SettingsStore::standard(), *versions);
    }

    void cleanup()
    {
        push.reset();
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        home.reset();
    }

    void thisDesktopCannotReceivePushes()
    {
        MacPushNotificationService linux(std::make_shared<LinuxPushPlatform>(), *center, SettingsStore::standard(), *versions);
        QVERIFY(!linux.canReceivePushes());
        QVERIFY(!MacPushNotificationService::unavailableReason().isEmpty());
        linux.bindAccount(user, SettingsStore::standard());
        QVERIFY(!QCoro::waitFor(linux.requestPermissionAndEnable()));
        QVERIFY(!linux.enabled());
        QCoro::waitFor(linux.refreshAuthorization());
        QCOMPARE(linux.reminderAuthorization(), TaskReminderAuthorization::denied);
        QCOMPARE(service->control().journal(QStringLiteral("/api/push")).size(), 0u); // no token, nothing sent
    }

    void ownersAreCanonicalUuids_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("owned");
        QTest::newRow("lower case") << QVariant(QStringLiteral("0a000000-0000-4000-8000-000000000001")) << true;
        QTest::newRow("upper case") << QVariant(QStringLiteral("0A000000-0000-4000-8000-000000000001")) << true;
        QTest::newRow("braces") << QVariant(QStringLiteral("{0a000000-0000-4000-8000-000000000001}")) << false;
        QTest::newRow("not a uuid") << QVariant(QStringLiteral("ada")) << false;
        QTest::newRow("not text") << QVariant(42) << false;
        QTest::newRow("missing") << QVariant() << false;
    }

    void ownersAreCanonicalUuids()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, owned);
        QVariantMap info;
        if (value.isValid())
            info[QStringLiteral("pacted_owner_user_id")] = value;
        QCOMPARE(MacPushNotificationService::ownerID(info).has_value(), owned);
    }

    void theFlagIsKeptPerAccountAndReadBackWithoutWriting()
    {
        const QUuid other = QUuid::createUuid();
        auto &defaults = SettingsStore::standard();
        push->bindAccount(user, defaults);
        const quint64 generation = push->accountGeneration();
        push->setEnabled(true);
        QCOMPARE(defaults.boolValue(MacPushNotificationService::enabledKey(user)), std::optional(true));
        push->bindAccount(user, defaults); // the same account: nothing reloads
        QCOMPARE(push->accountGeneration(), generation);
        push->bindAccount(other, defaults);
        QVERIFY(!push->enabled());
        QVERIFY(!defaults.contains(MacPushNotificationService::enabledKey(other)));
        QCOMPARE(defaults.boolValue(MacPushNotificationService::enabledKey(user)), std::optional(true));
        QVERIFY(push->forgetAccount(user, defaults));
        QVERIFY(!defaults.contains(MacPushNotificationService::enabledKey(user)));
    }

    void aTokenIsBoundThenUnboundAtSignOutWithGrowingVersions()
    {
        push->bindAccount(user, SettingsStore::standard());
        QVERIFY(QCoro::waitFor(push->requestPermissionAndEnable()));
        push->didRegister(QByteArray::fromHex("a1b2c3"));
        QCOMPARE(push->deviceToken(), std::optional(QStringLiteral("a1b2c3")));
        QCoro::waitFor(push->registrationSettled());
        auto rows = bindings();
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0]["token"], "a1b2c3");
        QCOMPARE(rows[0]["user_id"], session.userId.toStdString());
        QCOMPARE(rows[0]["environment"], "production");
        const qint64 bound = rows[0]["binding_version"].get<qint64>();

        QCoro::waitFor(push->signOutRegistration());
        rows = bindings();
        QVERIFY(rows[0]["user_id"].is_null());
        QVERIFY(rows[0]["binding_version"].get<qint64>() > bound);
        QCOMPARE(push->activeUserID(), std::nullopt);
        QCOMPARE(SettingsStore::standard().string(QStringLiteral("pacted.mac.push.device-token")),
                 std::optional(QStringLiteral("a1b2c3"))); // the token stays with the device
    }

    void aRefusedPromptUnbindsTheCachedToken()
    {
        push->bindAccount(user, SettingsStore::standard());
        push->didRegister(QByteArray::fromHex("0f0f")); // push off: an unbind goes out
        QCoro::waitFor(push->registrationSettled());
        QCOMPARE(service->control().journal(QStringLiteral("/api/push/register"))[0]["method"], "DELETE");
        platform->answer = false;
        QVERIFY(!QCoro::waitFor(push->requestPermissionAndEnable()));
        QVERIFY(!push->enabled());
        QCoro::waitFor(push->registrationSettled());
        const auto calls = service->control().journal(QStringLiteral("/api/push/register"));
        QCOMPARE(calls.size(), 2u);
        QCOMPARE(calls[1]["method"], "DELETE");
    }

    void aStaleBindingIsRefusedAndNotRepeated()
    {
        service->control().seed({{"push_device_bindings",
                                  {{{"token", "beef"}, {"platform", "mac"}, {"environment", "production"},
                                    {"binding_version", 9007199254740000LL}}}}});
        push->bindAccount(user, SettingsStore::standard());
        QVERIFY(QCoro::waitFor(push->requestPermissionAndEnable()));
        QTest::ignoreMessage(QtWarningMsg, "mac push binding mutation not applied: stale version");
        push->didRegister(QByteArray::fromHex("beef"));
        QCoro::waitFor(push->registrationSettled());
        QVERIFY(!push->isRegistering());
        QVERIFY(bindings()[0]["user_id"].is_null());
        QCOMPARE(service->control().journal(QStringLiteral("/api/push/register")).size(), 1u);
    }

    void twoMutationsLeaveInOrder()
    {
        push->bindAccount(user, SettingsStore::standard());
        const QString gate = service->control().addGate("POST", QStringLiteral("/api/push/register"));
        push->scheduleBindingMutation(false, QStringLiteral("aa"), *push->currentScope());
        QVERIFY(service->control().waitUntilHeld(gate));
        push->scheduleBindingMutation(true, QStringLiteral("aa"), *push->currentScope());
        QTest::qWait(100);
        QCOMPARE(service->control().journal(QStringLiteral("/api/push/register")).size(), 1u); // the second waits
        service->control().release(gate);
        QCoro::waitFor(push->registrationSettled());
        const auto calls = service->control().journal(QStringLiteral("/api/push/register"));
        QCOMPARE(calls.size(), 2u);
        QCOMPARE(calls[1]["method"], "DELETE");
    }

    void sweepsRemoveOtherAccountsNotifications()
    {
        const QUuid other = QUuid::createUuid();
        center->addDelivered(owned(QStringLiteral("mine"), user));
        center->addDelivered(owned(QStringLiteral("theirs"), other));
        center->addPending(owned(QStringLiteral("unowned"), std::nullopt));
        center->addPending(owned(QStringLiteral("mine-later"), user));
        push->bindAccount(user, SettingsStore::standard());
        QCoro::waitFor(push->sweepsSettled());
        QCOMPARE(ids(center->deliveredRequests()), QStringList{QStringLiteral("mine")});
        QCOMPARE(ids(center->pendingRequests()), QStringList{QStringLiteral("mine-later")});

        // Signing out sweeps the outgoing account's own.
        push->resetForSignedOut();
        QCoro::waitFor(push->sweepsSettled());
        QVERIFY(center->deliveredRequests().isEmpty());
        QVERIFY(center->pendingRequests().isEmpty());
        QVERIFY(!push->outgoingNotificationOwners().contains(user));

        // An owner sweep does nothing while another account is bound, unless forced.
        center->addPending(owned(QStringLiteral("old"), user));
        push->bindAccount(other, SettingsStore::standard());
        QCoro::waitFor(push->sweepsSettled());
        center->addPending(owned(QStringLiteral("old-again"), user));
        QVERIFY(!QCoro::waitFor(push->removeNotifications(user, push->accountGeneration(), false)));
        QVERIFY(QCoro::waitFor(push->removeNotifications(user, push->accountGeneration(), true)));
        QVERIFY(center->pendingRequests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPush)
#include "tst_account_push.moc"
