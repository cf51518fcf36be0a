#include "PactedKit/Tasks/SmartTodoSchemaGate.h"

#include <QCoro/QCoroTimer>
#include <QtCore/QTimer>
#include <QtTest/QTest>

using namespace pacted;
using R = SmartTodoSchemaProbeResult;

namespace {

// A probe that answers once the test lets it (after one event-loop turn).
struct ScriptedProbe
{
    R answer = R::ready;
    int calls = 0;
    SmartTodoSchemaGate::Probe probe()
    {
        return [this]() -> QCoro::Task<R> {
            ++calls;
            QTimer timer;
            timer.start(0);
            co_await timer;
            co_return R(answer);
        };
    }
};

void settle(const std::shared_ptr<SmartTodoSchemaGate> &gate)
{
    QTRY_VERIFY(!gate->isProbing());
}

} // namespace

class TestTasksSchemaGate : public QObject
{
    Q_OBJECT
private slots:
    void oneProbeAtATime()
    {
        auto gate = SmartTodoSchemaGate::make();
        ScriptedProbe probe;
        int ready = 0;
        gate->probeIfNeeded(probe.probe(), [&] { ++ready; });
        gate->probeIfNeeded(probe.probe(), [&] { ++ready; });
        settle(gate);
        QCOMPARE(probe.calls, 1);
        QCOMPARE(ready, 1);
        QCOMPARE(gate->cachedReady(), std::optional<bool>(true));
        gate->probeIfNeeded(probe.probe(), [&] { ++ready; });
        QCOMPARE(probe.calls, 1);
    }
    void missingIsFinal()
    {
        auto gate = SmartTodoSchemaGate::make();
        ScriptedProbe probe{R::missing};
        int ready = 0;
        gate->probeIfNeeded(probe.probe(), [&] { ++ready; });
        settle(gate);
        QCOMPARE(gate->cachedReady(), std::optional<bool>(false));
        gate->probeIfNeeded(probe.probe());
        QCOMPARE(probe.calls, 1);
        QCOMPARE(ready, 0);
        gate->invalidate();
        QVERIFY(!gate->cachedReady());
        gate->record(true);
        QCOMPARE(gate->cachedReady(), std::optional<bool>(true));
    }
    void transientProbesAgain()
    {
        auto gate = SmartTodoSchemaGate::make();
        ScriptedProbe probe{R::transient};
        int ready = 0;
        gate->probeIfNeeded(probe.probe(), [&] { ++ready; });
        settle(gate);
        QVERIFY(!gate->cachedReady());
        gate->probeIfNeeded(probe.probe(), [&] { ++ready; });
        settle(gate);
        QCOMPARE(probe.calls, 2);
        QCOMPARE(ready, 0);
    }
    void goneGateIgnoresTheResult()
    {
        auto gate = SmartTodoSchemaGate::make();
        ScriptedProbe probe;
        int ready = 0;
        gate->probeIfNeeded(probe.probe(), [&] { ++ready; });
        gate.reset();
        QTest::qWait(20);
        QCOMPARE(ready, 0);
    }
    void classifiesFailures()
    {
        QCOMPARE(SmartTodoSchemaGate::classifyFailure(QStringLiteral("column tasks.SOURCE_NOTE_ID does not exist")), R::missing);
        QCOMPARE(SmartTodoSchemaGate::classifyFailure(QStringLiteral("PostgREST error 42703")), R::missing);
        QCOMPARE(SmartTodoSchemaGate::classifyFailure(QStringLiteral("The network connection was lost.")), R::transient);
    }
};

QTEST_GUILESS_MAIN(TestTasksSchemaGate)
#include "tst_tasks_schemagate.moc"
