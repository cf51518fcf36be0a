#include "PactedKit/Support/Clock.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <QCoro/QCoroTask>

using pacted::Clock;
using pacted::ManualClock;
using pacted::TimerHandle;

class TestSupportClock : public QObject
{
    Q_OBJECT
private slots:
    void manualClockStartsAtAFixedMoment()
    {
        ManualClock clock;
        QCOMPARE(clock.now(), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
        QCOMPARE(clock.now().timeSpec(), Qt::UTC);
        QCOMPARE(clock.monotonic(), qint64(0));
        clock.advance(1500);
        QCOMPARE(clock.nowMs(), QDateTime(QDate(2026, 1, 1), QTime(0, 0, 1, 500), Qt::UTC).toMSecsSinceEpoch());
        QCOMPARE(clock.monotonic(), qint64(1500));
    }

    void wallChangeLeavesMonotonicAndTimersAlone()
    {
        ManualClock clock;
        int fired = 0;
        clock.schedule(100, nullptr, [&] { ++fired; });
        clock.setNow(QDateTime(QDate(2020, 5, 5), QTime(12, 0), Qt::UTC));
        QCOMPARE(clock.monotonic(), qint64(0));
        QCOMPARE(fired, 0);
        clock.advance(100);
        QCOMPARE(fired, 1);
        QCOMPARE(clock.now(), QDateTime(QDate(2020, 5, 5), QTime(12, 0, 0, 100), Qt::UTC));
    }

    void timersFireInDueOrderAtTheirDueTime()
    {
        ManualClock clock;
        QList<std::pair<QString, qint64>> log;
        auto record = [&](const QString &name) {
            return [&log, &clock, name] { log.append({name, clock.monotonic()}); };
        };
        clock.schedule(300, nullptr, record(QStringLiteral("c")));
        clock.schedule(100, nullptr, record(QStringLiteral("a")));
        clock.schedule(200, nullptr, record(QStringLiteral("b1")));
        clock.schedule(200, nullptr, record(QStringLiteral("b2"))); // tie: scheduling order
        clock.schedule(1000, nullptr, record(QStringLiteral("late")));

        clock.advance(99);
        QVERIFY(log.isEmpty());
        clock.advance(201); // to 300: a, b1, b2, c
        const QList<std::pair<QString, qint64>> expected{{QStringLiteral("a"), 100},
                                                          {QStringLiteral("b1"), 200},
                                                          {QStringLiteral("b2"), 200},
                                                          {QStringLiteral("c"), 300}};
        QCOMPARE(log, expected);
        QCOMPARE(clock.monotonic(), qint64(300));
        QCOMPARE(clock.pendingTimers(), 1);
        QCOMPARE(clock.nextDue(), qint64(1000));
    }

    void timersScheduledWhileFiringFireInTheSameAdvance()
    {
        ManualClock clock;
        QList<qint64> at;
        // A repeating poll, as a debounce or back-off would build it.
        std::function<void()> tick = [&] {
            at.append(clock.monotonic());
            if (at.size() < 10)
                clock.schedule(100, nullptr, tick);
        };
        clock.schedule(100, nullptr, tick);
        clock.advance(350);
        QCOMPARE(at, (QList<qint64>{100, 200, 300}));
        clock.advance(10000);
        QCOMPARE(at.size(), 10);
        QCOMPARE(at.last(), qint64(1000));
    }

    void advanceFromATimerNeverMovesTimeBack()
    {
        ManualClock clock;
        QList<qint64> at;
        clock.schedule(10, nullptr, [&] { clock.advance(1000); }); // to 1010
        clock.schedule(20, nullptr, [&] { at.append(clock.monotonic()); });
        clock.schedule(2000, nullptr, [&] { at.append(clock.monotonic()); });
        const QDateTime start = clock.now();
        clock.advance(100);
        QCOMPARE(at, QList<qint64>{20}); // fired, at its due time, inside the nested advance
        QCOMPARE(clock.monotonic(), qint64(1010));
        QCOMPARE(start.msecsTo(clock.now()), qint64(1010));
        clock.advance(990);
        QCOMPARE(at, (QList<qint64>{20, 2000}));
    }

    void cancelledAndOrphanedTimersNeverFire()
    {
        ManualClock clock;
        int fired = 0;
        TimerHandle cancelled = clock.schedule(10, nullptr, [&] { fired += 1; });
        auto context = std::make_unique<QObject>();
        TimerHandle orphan = clock.schedule(10, context.get(), [&] { fired += 10; });
        TimerHandle kept = clock.schedule(10, nullptr, [&] { fired += 100; });
        QVERIFY(cancelled.isActive());
        cancelled.cancel();
        context.reset();
        QVERIFY(!cancelled.isActive());
        QCOMPARE(clock.pendingTimers(), 1);
        clock.advance(10);
        QCOMPARE(fired, 100);
        QVERIFY(!kept.isActive()); // fired
        kept.cancel();             // harmless after firing
        QVERIFY(!TimerHandle().isActive());
    }

    void timerCancelledByAnEarlierOneDoesNotFire()
    {
        ManualClock clock;
        bool secondFired = false;
        TimerHandle second;
        clock.schedule(5, nullptr, [&] { second.cancel(); });
        second = clock.schedule(5, nullptr, [&] { secondFired = true; });
        clock.advance(5);
        QVERIFY(!secondFired);
    }

    void sleepForWaitsForVirtualTime()
    {
        ManualClock clock;
        bool done = false;
        auto sleeper = [&]() -> QCoro::Task<void> {
            co_await pacted::sleepFor(clock, 5000);
            done = true;
        };
        auto task = sleeper();
        QVERIFY(!done);
        clock.advance(4999);
        QVERIFY(!done);
        clock.advance(1);
        QVERIFY(done);
        QVERIFY(task.isReady());
    }

    void systemClockTimerFiresOnItsContext()
    {
        Clock &clock = Clock::system();
        QCOMPARE(clock.now().timeSpec(), Qt::UTC);
        const qint64 before = clock.monotonic();
        QEventLoop loop;
        bool cancelledFired = false;
        bool firedHere = false;
        TimerHandle cancelled = clock.schedule(0, &loop, [&] { cancelledFired = true; });
        cancelled.cancel();
        clock.schedule(5, &loop, [&] {
            firedHere = QThread::currentThread() == thread();
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit); // hang guard only
        loop.exec();
        QVERIFY(firedHere);
        QVERIFY(!cancelledFired);
        QVERIFY(clock.monotonic() >= before);
    }

    void systemClockDropsTimerOfDestroyedContext()
    {
        bool fired = false;
        {
            QObject context;
            Clock::system().schedule(0, &context, [&] { fired = true; });
        }
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(!fired);
    }

    void sleepForOnSystemClockResumesOnSameThread()
    {
        auto sleeper = [&]() -> QCoro::Task<bool> {
            QThread *before = QThread::currentThread();
            co_await pacted::sleepFor(Clock::system(), 1);
            co_return QThread::currentThread() == before;
        };
        QVERIFY(QCoro::waitFor(sleeper()));
    }
};

QTEST_GUILESS_MAIN(TestSupportClock)
#include "tst_support_clock.moc"
