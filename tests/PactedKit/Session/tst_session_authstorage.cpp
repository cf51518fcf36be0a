#include "PactedKit/Session/AuthStorage.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;

namespace {

const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid B = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));
const QString Key = QStringLiteral("sb-abcd-auth-token");

QByteArray sessionOf(const QUuid &id)
{
    return QByteArray(R"({"access_token":"t","user":{"id":")") + id.toString(QUuid::WithoutBraces).toLatin1() + "\"}}";
}

struct Fixture {
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    SettingsStore &legacy = SettingsStore::suite(QStringLiteral("auth-legacy-test"));
    SecureAuthLocalStorage storage{secrets, &legacy, std::make_shared<AuthPersistenceOwnerFence>(),
                                   std::make_shared<LocalAuthStorageBackstop>()};
};

} // namespace

class AuthStorageTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;
private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup() { m_home.reset(); }

    void ownerOfStoredValues()
    {
        QCOMPARE(*storedValueOwner(sessionOf(A)), A);
        QVERIFY(!storedValueOwner("verifier-text"));
        QVERIFY(!storedValueOwner(R"({"user":{"id":"nope"}})"));
    }

    void storeAndRead()
    {
        Fixture f;
        QVERIFY(f.storage.storeValue(sessionOf(A), Key));
        QCOMPARE(*f.secrets->peek(Key), sessionOf(A));
        QCOMPARE(**f.storage.value(Key), sessionOf(A));
    }

    void fencedOwnerIsRefusedEveryTime()
    {
        Fixture f;
        f.storage.fence().fence(Key, A);
        for (int i = 0; i < 2; ++i) {
            QTest::ignoreMessage(QtCriticalMsg, "auth credential write refused \u00b7 owner is permanently deleted");
            auto r = f.storage.storeValue(sessionOf(A), Key);
            QVERIFY(!r);
            QVERIFY(std::holds_alternative<AuthPersistenceInvalidatedError>(r.error()));
        }
        QVERIFY(!f.secrets->peek(Key));
        QVERIFY(!f.storage.backstop().mirrored(Key));
        QVERIFY(f.storage.storeValue(sessionOf(B), Key)); // another owner is fine
    }

    void ownerlessValuesFollowTheFenceSet()
    {
        Fixture f;
        const QString verifier = Key + "-code-verifier";
        QVERIFY(f.storage.storeValue("verifier", verifier));
        f.storage.fence().fence(verifier, A);
        QTest::ignoreMessage(QtCriticalMsg, "auth credential write refused \u00b7 owner is permanently deleted");
        QVERIFY(!f.storage.storeValue("verifier", verifier));
    }

    void writeFailureServesFromMemory()
    {
        Fixture f;
        f.secrets->failWrites(KeychainStatus::missingEntitlement);
        QTest::ignoreMessage(QtCriticalMsg,
                             "auth credential write refused \u00b7 status=-34018 \u00b7 serving this session from memory; "
                             "it will not survive relaunch");
        auto w = f.storage.storeValue(sessionOf(A), Key);
        QVERIFY(!w);
        QCOMPARE(std::get<KeychainAuthError>(w.error()).status, -34018);
        QCOMPARE(**f.storage.value(Key), sessionOf(A));
        const auto h = f.storage.backstop().health();
        QCOMPARE(h.failedWrites, 1);
        QCOMPARE(*h.lastKeychainStatus, -34018);
        QCOMPARE(h.description(), QString("writes_failed=1 reads_failed=0 memory_reads=1 last_status=-34018"));
        QVERIFY(h.isDegraded());
        // the second failure is not logged again (an unexpected message would fail the test)
        QVERIFY(!f.storage.storeValue(sessionOf(A), Key));
        QCOMPARE(f.storage.backstop().health().failedWrites, 2);
    }

    void readFailureFallsBackToMirror()
    {
        Fixture f;
        QVERIFY(f.storage.storeValue(sessionOf(A), Key));
        f.secrets->failReads(KeychainStatus::notAvailable);
        QTest::ignoreMessage(QtCriticalMsg, "auth credential read refused \u00b7 status=-25291");
        QCOMPARE(**f.storage.value(Key), sessionOf(A));
        auto missing = f.storage.value("other-key");
        QVERIFY(!missing);
        QCOMPARE(f.storage.backstop().health().failedReads, 2);
        QCOMPARE(f.storage.backstop().health().memoryFallbackReads, 1);
    }

    void legacyValueMigratesOnFirstRead()
    {
        Fixture f;
        f.legacy.set(Key, sessionOf(A));
        QCOMPARE(**f.storage.value(Key), sessionOf(A));
        QCOMPARE(*f.secrets->peek(Key), sessionOf(A));
        QVERIFY(!f.legacy.contains(Key));
    }

    void legacyMigrationFailureKeepsLegacy()
    {
        Fixture f;
        f.legacy.set(Key, sessionOf(A));
        f.secrets->failWrites(-25293);
        QVERIFY(!f.storage.value(Key));
        QVERIFY(f.legacy.contains(Key));
    }

    void removeClearsMirrorAndLegacyEvenOnFailure()
    {
        Fixture f;
        QVERIFY(f.storage.storeValue(sessionOf(A), Key));
        f.legacy.set(Key, sessionOf(A));
        f.secrets->failDeletes(-25293);
        QVERIFY(!f.storage.removeValue(Key));
        QVERIFY(!f.storage.backstop().mirrored(Key));
        QVERIFY(!f.legacy.contains(Key));
    }

    void purgeOfAnotherOwnerLeavesSession()
    {
        Fixture f;
        QVERIFY(f.storage.storeValue(sessionOf(B), Key));
        const QStringList scoped{Key, "supabase.auth.token", "supabase.session"};
        const QStringList unconditional{Key + "-code-verifier", "supabase.auth.token-code-verifier"};
        const auto r = f.storage.purge(A, scoped, unconditional);
        QCOMPARE(r.attemptedCount, 5);
        QCOMPARE(r.failedCount, 0);
        QCOMPARE(*f.secrets->peek(Key), sessionOf(B));
    }

    void purgeRemovesOwnerAndCountsFailures()
    {
        Fixture f;
        QVERIFY(f.storage.storeValue(sessionOf(A), Key));
        f.secrets->put("supabase.session", "not json"); // ownerless value under a scoped key fails
        f.legacy.set("supabase.auth.token", sessionOf(A));
        f.secrets->put(Key + "-code-verifier", "v");
        const auto r = f.storage.purge(A, {Key, "supabase.auth.token", "supabase.session"},
                                       {Key + "-code-verifier", "supabase.auth.token-code-verifier"});
        QCOMPARE(r.attemptedCount, 5);
        QCOMPARE(r.failedCount, 1);
        QVERIFY(!f.secrets->peek(Key));
        QVERIFY(!f.secrets->peek(Key + "-code-verifier"));
        QVERIFY(!f.legacy.contains("supabase.auth.token"));
        QVERIFY(f.secrets->peek("supabase.session"));
    }

    void liveWrites_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<bool>("harness");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("allowed with 1") << QStringList{"XCTestConfigurationFilePath=x", "PACTED_TEST_ALLOW_LIVE_WRITES=1"} << false << false;
        QTest::newRow("true is not 1") << QStringList{"XCTestConfigurationFilePath=x", "PACTED_TEST_ALLOW_LIVE_WRITES=true"} << false << true;
        QTest::newRow("ordinary process") << QStringList{"HOME=/x"} << false << false;
        QTest::newRow("test without allow") << QStringList{"XCTestConfigurationFilePath=x"} << false << true;
        QTest::newRow("empty env, harness") << QStringList{} << true << true;
        QTest::newRow("empty env, no harness") << QStringList{} << false << false;
    }
    void liveWrites()
    {
        QFETCH(QStringList, env);
        QFETCH(bool, harness);
        QFETCH(bool, blocked);
        QHash<QString, QString> e;
        for (const QString &kv : env)
            e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        QCOMPARE(liveWritesBlocked(e, harness), blocked);
    }

    void testProcessUsesItsOwnService()
    {
        QVERIFY(isTestProcess());
        QCOMPARE(authKeychainService(), QString("app.pacted.auth.session.xctest"));
        QVERIFY(liveWritesBlockedInThisProcess());
    }

    void keychainWithoutDaemonIsTheDegradedPath()
    {
        // Without a reachable secret service every call fails with a status, and
        // the storage serves the session from memory.
        if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("a session bus is present; the real secret service may answer");
        auto keychain = std::make_shared<KeychainSecretStore>(authKeychainService());
        auto read = keychain->read(Key);
        QVERIFY(!read);
        QVERIFY(read.error().status != 0);
        SecureAuthLocalStorage storage(keychain, &SettingsStore::suite("auth-legacy-test"),
                                       std::make_shared<AuthPersistenceOwnerFence>(),
                                       std::make_shared<LocalAuthStorageBackstop>());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("auth credential write refused .*status=-?\\d+"));
        QVERIFY(!storage.storeValue(sessionOf(A), Key));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("auth credential read refused .*"));
        QCOMPARE(**storage.value(Key), sessionOf(A));
        QVERIFY(storage.backstop().health().isDegraded());
    }
};

QTEST_GUILESS_MAIN(AuthStorageTest)
#include "tst_session_authstorage.moc"
