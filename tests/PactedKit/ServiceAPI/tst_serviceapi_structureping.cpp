#include "PactedKit/Config/FeatureFlag.h"
#include "PactedKit/ServiceAPI/NoteStructurePing.h"
#include "PactedKit/Support/Settings.h"
#include "tests/PactedKit/ServiceAPI/serviceapi_test_support.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <qcoro/qcorotimer.h>

using namespace pacted;
using namespace pacted::sessiontest;
using namespace pacted::serviceapitest;
using pacted::test::ScriptedResponse;
using json = nlohmann::json;

namespace {
const QString kPing = QStringLiteral("/svc/api/notes/structure-ping");
const QUuid kUser = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
} // namespace

class ServiceAPIStructurePingTest : public QObject, ServiceAPITestState {
    Q_OBJECT
    int m_sends = 0;
    std::vector<qint64> m_sentAt;

    NoteStructurePing::Sender counting(ManualClock &clock, int delayMs = 0)
    {
        return [this, &clock, delayMs]() -> QCoro::Task<std::optional<QUuid>> {
            ++m_sends;
            m_sentAt.push_back(clock.monotonic());
            if (delayMs > 0)
                co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
            co_return kUser;
        };
    }

private slots:
    void init()
    {
        QVERIFY(setUpService());
        m_sends = 0;
        m_sentAt.clear();
    }
    void cleanup() { tearDownService(); }

    void burstBecomesOnePing()
    {
        ManualClock clock;
        NoteStructurePing ping(counting(clock), [] { return true; }, clock);
        QSignalSpy settled(&ping, &NoteStructurePing::didSettle);
        for (int i = 0; i < 10; ++i) {
            ping.schedule();
            clock.advance(200);
        }
        QCOMPARE(m_sends, 0);
        clock.advance(1000); // 3 s after the first call
        QCOMPARE(m_sends, 1);
        QCOMPARE(m_sentAt[0], 3000);
        QCOMPARE(settled.size(), 1);
        QCOMPARE(settled[0][0].value<QUuid>(), kUser);
    }

    void minimumInterval()
    {
        ManualClock clock;
        NoteStructurePing ping(counting(clock), [] { return true; }, clock);
        ping.schedule();
        clock.advance(3000);
        ping.schedule();
        clock.advance(3000); // 3 s after the first send: dropped, not delayed
        QCOMPARE(m_sends, 1);
        clock.advance(20000);
        QCOMPARE(m_sends, 1);
        ping.schedule();
        clock.advance(3000);
        QCOMPARE(m_sends, 2);
        // Exactly the interval after the last send's start sends.
        clock.advance(19999);
        runTaskVoid(ping.fire());
        QCOMPARE(m_sends, 2);
        clock.advance(1);
        runTaskVoid(ping.fire());
        QCOMPARE(m_sends, 3);
    }

    void resetWins()
    {
        ManualClock clock;
        NoteStructurePing ping(counting(clock, 50), [] { return true; }, clock);
        QSignalSpy settled(&ping, &NoteStructurePing::didSettle);
        ping.schedule();
        clock.advance(1000);
        ping.reset();
        clock.advance(5000);
        QCOMPARE(m_sends, 0);
        ping.schedule();
        clock.advance(3000); // in flight now
        QCOMPARE(m_sends, 1);
        ping.reset();
        QTest::qWait(120);
        QCOMPARE(settled.size(), 0);
        runTaskVoid(ping.fire()); // not throttled after the reset
        QCOMPARE(m_sends, 2);
        QCOMPARE(settled.size(), 1);
    }

    void plainSenderNeverPosts()
    {
        ManualClock clock;
        int sends = 0;
        NoteStructurePing ping([&sends]() -> QCoro::Task<void> { ++sends; co_return; }, clock);
        QSignalSpy settled(&ping, &NoteStructurePing::didSettle);
        runTaskVoid(ping.fire());
        QCOMPARE(sends, 1);
        QCOMPARE(settled.size(), 0);
    }

    void routeAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("structuring");
        QTest::newRow("structuring") << QByteArray(R"({"ok":true,"structuring":true})") << true;
        QTest::newRow("ok false still counts") << QByteArray(R"({"ok":false,"structuring":true})") << true;
        QTest::newRow("not structuring") << QByteArray(R"({"ok":true,"structuring":false})") << false;
        QTest::newRow("absent") << QByteArray(R"({"ok":true})") << false;
        QTest::newRow("no ok") << QByteArray(R"({"structuring":true})") << false;
        QTest::newRow("not json") << QByteArray("<html>") << false;
    }
    void routeAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, structuring);
        m_fixture->on("POST", kPing, ScriptedResponse::text(200, body, "application/json"));
        auto r = runTask(structurePing(std::nullopt));
        QCOMPARE(r.value(), structuring);
        QCOMPARE(m_fixture->lastRequest().body, QByteArray("{}"));
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void defaultSendFollowsTheFlag()
    {
        m_fixture->on("POST", kPing, ScriptedResponse::json(200, {{"ok", true}, {"structuring", true}}));
        SettingsStore::standard().set(FeatureFlags::storageKey(FeatureFlag::notesOrganizationV1), false);
        QVERIFY(!runTask(NoteStructurePing::defaultSend()));
        QCOMPARE(m_fixture->requestCount(), 1); // still asked, without waiting for the answer's meaning
        SettingsStore::standard().set(FeatureFlags::storageKey(FeatureFlag::notesOrganizationV1), true);
        QCOMPARE(runTask(NoteStructurePing::defaultSend()), std::optional<QUuid>(personA));
        (void)Supa::storage().removeValue(Supa::storageKey());
        QVERIFY(!runTask(NoteStructurePing::defaultSend()));
        QCOMPARE(m_fixture->requestCount(), 2);
    }

private:
    static void runTaskVoid(QCoro::Task<void> task) { sessiontest::runTask(std::move(task)); }
};

QTEST_GUILESS_MAIN(ServiceAPIStructurePingTest)
#include "tst_serviceapi_structureping.moc"
