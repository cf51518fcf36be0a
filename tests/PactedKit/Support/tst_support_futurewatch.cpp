#include "PactedKit/Support/FutureWatch.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QPromise>
#include <QtCore/QSemaphore>
#include <QtTest/QtTest>

#include <memory>

using namespace pacted;

class SupportFutureWatchTest : public QObject {
    Q_OBJECT

private slots:
    void runsOnTheContextThreadWithTheResult()
    {
        QObject context;
        int seen = 0;
        QThread *thread = nullptr;
        whenFinished(&context, QtConcurrent::run([] { return 42; }), [&](int value) {
            seen = value;
            thread = QThread::currentThread();
        });
        QTRY_COMPARE(seen, 42);
        QCOMPARE(thread, context.thread());
    }

    // The work outlives its owner: the continuation is dropped, nothing touches the dead owner.
    void aContextDestroyedMidFlightDropsTheContinuation()
    {
        QSemaphore release;
        bool called = false;
        auto context = std::make_unique<QObject>();
        auto work = QtConcurrent::run([&release] { release.acquire(); });
        whenFinished(context.get(), work, [&called] { called = true; });
        context.reset();
        release.release();
        work.waitForFinished();
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QVERIFY(!called);
    }

    void aCancelledFutureCallsNothing()
    {
        QObject context;
        QPromise<int> promise;
        bool called = false;
        whenFinished(&context, promise.future(), [&called](int) { called = true; });
        promise.start();
        promise.future().cancel();
        promise.finish();
        QTest::qWait(20);
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(SupportFutureWatchTest)
#include "tst_support_futurewatch.moc"
