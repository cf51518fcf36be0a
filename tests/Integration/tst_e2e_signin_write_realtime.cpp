// One path through the whole sync stack against the local service: sign in with
// an e-mailed code through the session manager, subscribe to the account's task
// changes, write a task through the write queue and its transport, then find the
// row in the table and hear its change on the channel.

#include "PactedKit/Backend/Realtime.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Sync/RowWriteTransport.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

class EndToEndTest : public QObject
{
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
        service->configureKit(false);
    }

    void cleanup()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        home.reset();
    }

    void aTaskWrittenAfterCodeSignInIsStoredAndHeard()
    {
        AuthManager manager;
        QVERIFY(QCoro::waitFor(manager.sendCode(QStringLiteral("ada@example.com"))));
        const auto code = service->control().otpCode(QStringLiteral("ada@example.com"));
        QVERIFY(code);
        QVERIFY(QCoro::waitFor(manager.verifyCode(QStringLiteral("ada@example.com"), *code)));
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), AuthManager::Phase::signedIn, 5000);
        QVERIFY(manager.userID());
        const QUuid user = *manager.userID();

        auto &client = Supa::client();
        const QString topic = QStringLiteral("pacted-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        backend::RealtimeChannel *channel = client.realtime().channel(topic);
        backend::PostgresChangeFilter filter;
        filter.table = QStringLiteral("tasks");
        channel->onPostgresChanges(filter);
        QSignalSpy changes(channel, &backend::RealtimeChannel::postgresChange);
        const auto joined = QCoro::waitFor(channel->subscribe());
        QVERIFY2(joined.has_value(), "the account's channel joined");

        WriteQueue queue(std::make_shared<RowWriteTransport>());
        queue.restoreFromJournal(user);
        const QString taskID = wire::uuidText(QUuid::createUuid());
        const nlohmann::json row = {{"id", taskID.toStdString()},
                                    {"user_id", wire::uuidText(user).toStdString()},
                                    {"title", "Renew the passport"}};
        const auto write = PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::insert,
                                              std::nullopt, std::nullopt, std::nullopt, row,
                                              QDateTime::currentDateTimeUtc());
        queue.enqueue(write);
        const auto settled = QCoro::waitFor(queue.awaitSettled({write.id}, 10));
        QVERIFY(settled.settledCleanly());

        const auto stored = service->control().rows(QStringLiteral("tasks"));
        QCOMPARE(stored.size(), 1u);
        QCOMPARE(QString::fromStdString(stored[0]["id"].get<std::string>()).toUpper(), taskID);
        QCOMPARE(stored[0]["title"], "Renew the passport");

        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, 5000);
        const auto change = changes.at(0).at(0).value<backend::PostgresChange>();
        QCOMPARE(change.table, QStringLiteral("tasks"));
        QVERIFY(change.type == backend::PostgresChangeType::Insert);
        QCOMPARE(QString::fromStdString(change.record["id"].get<std::string>()).toUpper(), taskID);
    }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_e2e_signin_write_realtime.moc"
