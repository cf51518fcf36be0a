// Channel health, poll and rebuild rules, the sync gate and the capped read debounce.

#include "PactedKit/Sync/RealtimeGating.h"

#include <QtTest/QTest>

using namespace pacted;

class TransportRealtimeGatingTest : public QObject
{
    Q_OBJECT

    static PactedRealtimeHealth joined(double heartbeatAt)
    {
        PactedRealtimeHealth h;
        h.socketLive = true;
        h.channelJoined = true;
        h.lastHeartbeatOK = heartbeatAt;
        return h;
    }

private slots:
    void healthNeedsAFreshHeartbeat()
    {
        QVERIFY(joined(1000).isHealthy(1060));
        QVERIFY(!joined(1000).isHealthy(1060.001));
        PactedRealtimeHealth noBeat = joined(0);
        noBeat.lastHeartbeatOK.reset();
        QVERIFY(!noBeat.isHealthy(0));
        auto dropped = joined(1000);
        dropped.noteSocketStatus(false, 1010);
        QVERIFY(!dropped.isHealthy(1010));
        QCOMPARE(*dropped.lastHeartbeatOK, 1000.0);
    }

    void pollWaitsOutTheJoinGrace()
    {
        PactedRealtimeHealth h;
        QVERIFY(h.isPollDue(0));
        h.markSubscribeStarted(100);
        QVERIFY(!h.isPollDue(109.9));
        QVERIFY(h.isPollDue(110));
    }

    void rebuildRules_data()
    {
        QTest::addColumn<bool>("healthy");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<double>("timeAway"); // below 0: none
        QTest::addColumn<double>("rebuildAge"); // below 0: never rebuilt
        QTest::addColumn<bool>("expected");
        QTest::newRow("wake on healthy") << true << "wake" << -1.0 << 5.0 << true;
        QTest::newRow("foreground healthy, no time away") << true << "foreground" << -1.0 << 100.0 << false;
        QTest::newRow("foreground healthy, 19.9 s") << true << "foreground" << 19.9 << 100.0 << false;
        QTest::newRow("foreground healthy, 20 s") << true << "foreground" << 20.0 << 100.0 << true;
        QTest::newRow("foreground unhealthy") << false << "foreground" << 1.0 << 100.0 << true;
        QTest::newRow("tick, rebuilt 29 s ago") << false << "unhealthyTick" << -1.0 << 29.0 << false;
        QTest::newRow("tick, rebuilt 30 s ago") << false << "unhealthyTick" << -1.0 << 30.0 << true;
        QTest::newRow("tick, never rebuilt") << false << "unhealthyTick" << -1.0 << -1.0 << true;
        QTest::newRow("tick on healthy") << true << "unhealthyTick" << -1.0 << -1.0 << false;
    }

    void rebuildRules()
    {
        QFETCH(bool, healthy);
        QFETCH(QString, trigger);
        QFETCH(double, timeAway);
        QFETCH(double, rebuildAge);
        QFETCH(bool, expected);
        const double now = 1000;
        auto h = joined(healthy ? now - 1 : now - 100);
        if (rebuildAge >= 0)
            h.lastRebuild = now - rebuildAge;
        const auto t = realtimeTriggerFromRaw(trigger);
        QVERIFY(t);
        QCOMPARE(h.shouldRebuild(*t, now, timeAway >= 0 ? std::optional<double>(timeAway) : std::nullopt), expected);
    }

    void aTickWithinTheJoinGraceWaits()
    {
        PactedRealtimeHealth h;
        h.markSubscribeStarted(100);
        QVERIFY(!h.shouldRebuild(PactedRealtimeTrigger::unhealthyTick, 105));
        h.markRebuildStarted(100);
        QVERIFY(!h.subscribedAt);
        QVERIFY(h.shouldRebuild(PactedRealtimeTrigger::unhealthyTick, 130));
    }

    void triggerRawValuesAreExact()
    {
        QCOMPARE(realtimeTriggerFromRaw(QStringLiteral("wake")), std::optional(PactedRealtimeTrigger::wake));
        QVERIFY(!realtimeTriggerFromRaw(QStringLiteral("Wake")));
        QCOMPARE(allRealtimeTriggers().size(), 7);
        for (const auto t : allRealtimeTriggers())
            QCOMPARE(realtimeTriggerFromRaw(rawValue(t)), std::optional(t));
    }

    void gatePassesOncePerInterval()
    {
        PactedSyncGate gate(1);
        QVERIFY(gate.tryPass(10));
        QVERIFY(!gate.tryPass(10.5));
        QVERIFY(gate.tryPass(11));
        QVERIFY(!gate.tryPass(6)); // the clock went back
    }

    void debounceNeverRunsPastItsCeiling()
    {
        PactedDebounceCeiling debounce(0.6, 1.5);
        QCOMPARE(debounce.nextDelay(0), 0.6);
        QCOMPARE(debounce.nextDelay(0.5), 0.6);
        QVERIFY(qAbs(debounce.nextDelay(1.0) - 0.5) < 1e-9);
        QVERIFY(qAbs(debounce.nextDelay(1.4) - 0.1) < 1e-9);
        QCOMPARE(debounce.nextDelay(1.6), 0.0);
        debounce.reset();
        QCOMPARE(debounce.nextDelay(2.0), 0.6);
    }
};

QTEST_GUILESS_MAIN(TransportRealtimeGatingTest)
#include "tst_transport_realtimegating.moc"
