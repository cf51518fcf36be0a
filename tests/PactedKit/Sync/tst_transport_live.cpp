// Live row requests against the local service: writes enqueued in the write queue reach
// the service's tables and settle; refusals come back with the service's real codes.

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Sync/LiveRowRequests.h"
#include "PactedKit/Sync/RowWriteTransport.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

class TransportLiveTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<LocalServiceFixture> service;
    QString userID; // upper-case text
    QUuid user;

    QString newID() { return wire::uuidText(QUuid::createUuid()); }

    nlohmann::json taskRow(const QString &id, const char *title)
    {
        return {{"id", id.toStdString()}, {"user_id", userID.toStdString()}, {"title", title}};
    }

    PendingWrite taskInsert(const QString &id, const char *title)
    {
        return PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::insert, std::nullopt,
                                  std::nullopt, std::nullopt, taskRow(id, title), QDateTime::currentDateTimeUtc());
    }

    WriteSendResult send(const PendingWrite &write) { return QCoro::waitFor(liveSend(PlannedOp::single(write))); }

private slots:
    void initTestCase() { qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1"); }

    void init()
    {
        home = std::make_unique<test::TempHome>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(false);
        const auto session = service->control().signIn(QStringLiteral("ada@example.com"));
        QVERIFY(!session.refreshToken.isEmpty());
        const auto signedIn =
            QCoro::waitFor(Supa::client().auth().refreshSession(QString::fromUtf8(session.refreshToken)));
        QVERIFY(signedIn.has_value());
        user = *wire::parseUuid(session.userId);
        userID = wire::uuidText(user);
    }

    void cleanup()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        home.reset();
    }

    void aTaskEnqueuedInTheQueueReachesTheServiceAndSettles()
    {
        auto queue = std::make_unique<WriteQueue>(std::make_shared<RowWriteTransport>());
        queue->restoreFromJournal(user);
        const QString id = newID();
        const auto write = taskInsert(id, "Call the plumber");
        queue->enqueue(write);
        const auto settled = QCoro::waitFor(queue->awaitSettled({write.id}, 10));
        QVERIFY(settled.settledCleanly());
        QTRY_VERIFY_WITH_TIMEOUT(queue->pending().empty(), 5000);
        const auto rows = service->control().rows(QStringLiteral("tasks"));
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(QString::fromStdString(rows[0]["title"].get<std::string>()), QStringLiteral("Call the plumber"));
        QCOMPARE(QString::fromStdString(rows[0]["id"].get<std::string>()).toUpper(), id);
    }

    void aFencedTestProcessMakesNoRequest_data()
    {
        QTest::addColumn<QByteArray>("allow");
        QTest::newRow("unset") << QByteArray();
        QTest::newRow("true") << QByteArray("true");
        QTest::newRow("0") << QByteArray("0");
    }

    void aFencedTestProcessMakesNoRequest()
    {
        QFETCH(QByteArray, allow);
        if (allow.isNull())
            qunsetenv("PACTED_TEST_ALLOW_LIVE_WRITES");
        else
            qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", allow);
        const auto answer = send(taskInsert(newID(), "fenced"));
        qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1");
        QVERIFY(!answer);
        QVERIFY(isSendError<TestProcessLiveWriteBlockedError>(answer.error()));
        QCOMPARE(service->control().journal(QStringLiteral("/rest/v1/")).size(), 0u);
    }

    void aConditionalUpdateCarriesItsExpectationsAndAnEmptyAnswerIsAConflict()
    {
        const QString id = newID();
        QVERIFY(send(taskInsert(id, "first")));
        auto write = PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::update,
                                        WriteMatch{{QStringLiteral("id"), id}},
                                        nlohmann::json{{"title", "first"}, {"why", nullptr}}, std::nullopt,
                                        nlohmann::json{{"title", "second"}});
        QVERIFY(send(write));
        const auto patch = service->control().journal(QStringLiteral("/rest/v1/tasks")).back();
        QCOMPARE(patch["method"], "PATCH");
        const std::string query = patch["query"].dump();
        QVERIFY2(query.find("\"select\",\"id\"") != std::string::npos, query.c_str());
        QVERIFY2(query.find("is.null") != std::string::npos, query.c_str());
        // The title is no longer "first": the same update now finds no row.
        const auto again = send(write);
        QVERIFY(!again);
        QVERIFY(isSendError<ConditionalWriteConflictError>(again.error()));
        // An expectation that is a number cannot be expressed: no request.
        const auto before = service->control().journal().size();
        write.expectedMatch = nlohmann::json{{"est_minutes", 5}};
        const auto number = send(write);
        QVERIFY(!number && isSendError<ConditionalWriteConflictError>(number.error()));
        QCOMPARE(service->control().journal().size(), before);
    }

    void realRefusalsAreSortedByTheTransport()
    {
        RowWriteTransport transport;
        const QString id = newID();
        const auto first = taskInsert(id, "one");
        const auto duplicate = taskInsert(id, "two");
        auto orphan = PendingWrite::make(QUuid::createUuid(), QStringLiteral("subtasks"), WriteOp::insert, std::nullopt,
                                         std::nullopt, std::nullopt,
                                         nlohmann::json{{"id", newID().toStdString()},
                                                        {"user_id", userID.toStdString()},
                                                        {"task_id", newID().toStdString()},
                                                        {"title", "orphan"}});
        WritePlan plan;
        plan[QStringLiteral("tasks")] = {PlannedOp::single(first), PlannedOp::single(duplicate)};
        plan[QStringLiteral("subtasks")] = {PlannedOp::single(orphan)};
        const auto outcome = QCoro::waitFor(transport.sendPass(plan, {}, {}));
        QVERIFY(outcome.completed.contains(first.id));
        QCOMPARE(outcome.dropped.count(duplicate.id), 1u);
        QCOMPARE(outcome.dropped.at(duplicate.id), QStringLiteral("PostgrestError · code=23505"));
        QCOMPARE(outcome.foreignKeyRefused.size(), 1u);
        QCOMPARE(outcome.foreignKeyRefused[0].covers, std::vector<QUuid>{orphan.id});
        QVERIFY(!PactedApiErrorLog::shared().entries().isEmpty());
        QCOMPARE(PactedApiErrorLog::shared().entries().back().path.startsWith(QStringLiteral("/rest/v1/")), true);
    }

    void anOutageIsRetriedNotDropped()
    {
        RowWriteTransport transport;
        const auto write = taskInsert(newID(), "during an outage");
        service->control().failNth("POST", QStringLiteral("/rest/v1/tasks"), 1, 503,
                                   {{"code", "PGRST002"}, {"message", "Could not query the database"}});
        WritePlan plan;
        plan[QStringLiteral("tasks")] = {PlannedOp::single(write)};
        const auto outcome = QCoro::waitFor(transport.sendPass(plan, {}, {}));
        QVERIFY(outcome.dropped.empty());
        QVERIFY(outcome.failed);
        const auto retried = QCoro::waitFor(transport.sendPass(plan, {}, {}));
        QVERIFY(retried.completed.contains(write.id));
    }

    void aNoteInsertRefusedAsDuplicateSettlesAgainstTheStoredRow()
    {
        const QString id = newID();
        const nlohmann::json row = {{"id", id.toStdString()}, {"user_id", userID.toStdString()}, {"title", "Plan"}};
        auto write = PendingWrite::make(QUuid::createUuid(), QStringLiteral("notes"), WriteOp::insert, std::nullopt,
                                        std::nullopt, std::nullopt, row, QDateTime::currentDateTimeUtc());
        QVERIFY(send(write));
        // The same row again: the stored row already holds it.
        const auto before = service->control().journal(QStringLiteral("/rest/v1/notes")).size();
        QVERIFY(send(write));
        QCOMPARE(service->control().journal(QStringLiteral("/rest/v1/notes")).size(), before + 2); // POST + GET
        // Our own recent insert with another title: brought up to date by one PATCH.
        write.payload = nlohmann::json{{"id", id.toStdString()}, {"user_id", userID.toStdString()}, {"title", "Plan B"}};
        QVERIFY(send(write));
        const auto rows = service->control().rows(QStringLiteral("notes"));
        QCOMPARE(rows[0]["title"], "Plan B");
        // A replayed receipt may not overwrite: the refusal stands.
        write.replaysReceipt = true;
        write.payload = nlohmann::json{{"id", id.toStdString()}, {"user_id", userID.toStdString()}, {"title", "Plan C"}};
        QVERIFY(!send(write));
    }
};

QTEST_GUILESS_MAIN(TransportLiveTest)
#include "tst_transport_live.moc"
