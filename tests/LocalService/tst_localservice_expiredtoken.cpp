// An access token that expires while writes wait in the queue: the service refuses it as
// current PostgREST does (401, "PGRST303", "JWT expired"), and the kit refreshes the
// session and sends the write again instead of dropping it.

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Sync/RowWriteTransport.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

class LocalServiceExpiredTokenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;

    test::LocalServiceControl &control() { return kit->service.control(); }

private slots:
    void initTestCase() { qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1"); }

    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
    }

    void cleanup() { kit.reset(); }

    void aQueuedWriteWithAnExpiredTokenIsDeliveredAfterTheRefresh_data()
    {
        QTest::addColumn<bool>("clientRefreshFails");
        // The client's own refresh-and-resend on a 401 delivers it; when that refresh does
        // not get through, the queue refreshes the session and sends the write again.
        QTest::newRow("the client refreshes") << false;
        QTest::newRow("the queue refreshes") << true;
    }

    void aQueuedWriteWithAnExpiredTokenIsDeliveredAfterTheRefresh()
    {
        QFETCH(bool, clientRefreshFails);
        // The service's clock moves past the token's lifetime (an hour); the kit's does not,
        // so the kit sends the token it holds.
        control().advanceClock(3601 * 1000);
        control().clearJournal();
        if (clientRefreshFails)
            control().failNth("POST", QStringLiteral("/auth/v1/token"), 1, 503, {{"msg", "unavailable"}});

        WriteQueue queue(std::make_shared<RowWriteTransport>());
        queue.sessionRefresher = []() -> QCoro::Task<bool> {
            const auto refreshed = co_await Supa::client().auth().refreshSession();
            co_return refreshed.has_value();
        };
        queue.restoreFromJournal(kit->user);
        const QString id = wire::uuidText(QUuid::createUuid());
        const nlohmann::json row = {{"id", id.toStdString()}, {"user_id", kit->uid()}, {"title", "Expired"}};
        const auto write = PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::insert, std::nullopt, std::nullopt,
                                              std::nullopt, row, QDateTime::currentDateTimeUtc());
        queue.enqueue(write);
        const auto settled = QCoro::waitFor(queue.awaitSettled({write.id}, 20));
        QVERIFY(settled.settledCleanly());
        const auto rows = control().rows(QStringLiteral("tasks"));
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0]["title"], "Expired");

        // On the wire: the write refused for its expired token, a refresh, the write again.
        const auto writes = control().journal(QStringLiteral("/rest/v1/tasks"));
        QVERIFY(writes.size() >= 2);
        QCOMPARE(writes[0]["status"], 401);
        QCOMPARE(writes.back()["status"], 201);
        const auto refreshes = control().journal(QStringLiteral("/auth/v1/token"));
        QCOMPARE(refreshes.size(), clientRefreshFails ? 2u : 1u);
        QCOMPARE(refreshes.back()["status"], 200);
    }

    void theServiceTellsAnExpiredTokenFromABadOne_data()
    {
        QTest::addColumn<bool>("expired");
        QTest::addColumn<QString>("code");
        QTest::newRow("expired") << true << QStringLiteral("PGRST303");
        QTest::newRow("bad signature") << false << QStringLiteral("PGRST301");
    }

    void theServiceTellsAnExpiredTokenFromABadOne()
    {
        QFETCH(bool, expired);
        QFETCH(QString, code);
        auto session = control().signIn(QStringLiteral("bob@example.com"));
        QByteArray token = session.accessToken;
        if (expired)
            control().advanceClock(3601 * 1000);
        else
            token[token.size() - 3] = token[token.size() - 3] == 'A' ? 'B' : 'A';
        const auto answer = kit->service.send("GET", QStringLiteral("/rest/v1/tasks"), {}, token);
        QCOMPARE(answer.status, 401);
        QCOMPARE(answer.json()["code"], code.toStdString());
    }
};

QTEST_GUILESS_MAIN(LocalServiceExpiredTokenTest)
#include "tst_localservice_expiredtoken.moc"
