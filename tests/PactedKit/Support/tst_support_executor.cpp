#include "PactedKit/Support/SerialExecutor.h"

#include <QtCore/QEventLoop>
#include <QtCore/QSemaphore>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <QCoro/QCoroTask>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using pacted::SerialExecutor;

class TestSupportExecutor : public QObject
{
    Q_OBJECT
private slots:
    void keepsFifoOrderUnderConcurrentPosts()
    {
        // Each poster takes a ticket and posts under one lock, so the ticket
        // order IS the order the posts returned; the jobs must run in it.
        constexpr int threads = 8;
        constexpr int perThread = 125; // 1,000 posts
        SerialExecutor exec(QStringLiteral("app.pacted.test.fifo"));
        std::mutex postLock;
        int nextTicket = 0;
        std::vector<int> ran; // touched only by the executor's jobs
        std::vector<std::thread> posters;
        std::atomic<bool> go{false};
        for (int t = 0; t < threads; ++t) {
            posters.emplace_back([&] {
                while (!go)
                    std::this_thread::yield();
                for (int i = 0; i < perThread; ++i) {
                    std::lock_guard lock(postLock);
                    const int ticket = nextTicket++;
                    exec.post([&ran, ticket] { ran.push_back(ticket); });
                }
            });
        }
        go = true;
        for (auto &p : posters)
            p.join();
        exec.waitForIdle();
        QCOMPARE(int(ran.size()), threads * perThread);
        for (int i = 0; i < int(ran.size()); ++i)
            QCOMPARE(ran[i], i);
        QCOMPARE(exec.pendingJobs(), 0);
    }

    void perThreadOrderHoldsWithoutCoordination()
    {
        constexpr int threads = 6;
        constexpr int perThread = 500;
        SerialExecutor exec(QStringLiteral("app.pacted.test.order"));
        std::vector<std::vector<int>> seen(threads);
        std::vector<std::thread> posters;
        for (int t = 0; t < threads; ++t)
            posters.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i)
                    exec.post([&seen, t, i] { seen[t].push_back(i); });
            });
        for (auto &p : posters)
            p.join();
        exec.waitForIdle();
        for (int t = 0; t < threads; ++t) {
            QCOMPARE(int(seen[t].size()), perThread);
            for (int i = 0; i < perThread; ++i)
                QCOMPARE(seen[t][i], i);
        }
    }

    void runsOneJobAtATimeOffTheMainThread()
    {
        SerialExecutor exec(QStringLiteral("app.pacted.test.serial"));
        std::atomic<int> inFlight{0};
        std::atomic<int> maxInFlight{0};
        std::atomic<int> offMain{0};
        QThread *mainThread = QThread::currentThread();
        std::vector<std::thread> posters;
        for (int t = 0; t < 4; ++t)
            posters.emplace_back([&] {
                for (int i = 0; i < 200; ++i)
                    exec.post([&] {
                        const int now = ++inFlight;
                        int seen = maxInFlight.load();
                        while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {}
                        if (QThread::currentThread() != mainThread && exec.isCurrent())
                            ++offMain;
                        std::this_thread::yield();
                        --inFlight;
                    });
            });
        for (auto &p : posters)
            p.join();
        exec.waitForIdle();
        QCOMPARE(maxInFlight.load(), 1);
        QCOMPARE(offMain.load(), 800);
        QVERIFY(!exec.isCurrent());
    }

    void countsJobsNotYetStarted()
    {
        SerialExecutor exec(QStringLiteral("app.pacted.test.pending"));
        QSemaphore entered;
        QSemaphore gate;
        exec.post([&] {
            entered.release();
            gate.acquire();
        });
        entered.acquire(); // the first job is running
        exec.post([] {});
        exec.post([] {});
        QCOMPARE(exec.pendingJobs(), 2);
        gate.release();
        exec.waitForIdle();
        QCOMPARE(exec.pendingJobs(), 0);
    }

    void labelNamesTheThread()
    {
        SerialExecutor exec(QStringLiteral("app.pacted.disk-cache"));
        QCOMPARE(exec.label(), QStringLiteral("app.pacted.disk-cache"));
        QCOMPARE(exec.submit([] { return QThread::currentThread()->objectName(); }).result(),
                 QStringLiteral("app.pacted.disk-cache"));
    }

    void submitGivesResultsAndExceptions()
    {
        SerialExecutor exec(QStringLiteral("app.pacted.test.submit"));
        QFuture<int> value = exec.submit([] { return 6 * 7; });
        QCOMPARE(value.result(), 42);

        QFuture<void> done = exec.submit([] {});
        done.waitForFinished();
        QVERIFY(done.isFinished());

        QFuture<int> failing = exec.submit([]() -> int { throw std::runtime_error("disk gone"); });
        bool threw = false;
        try {
            failing.waitForFinished();
            (void)failing.result();
        } catch (const std::runtime_error &e) {
            threw = QByteArray(e.what()) == "disk gone";
        }
        QVERIFY(threw);
        // The executor carries on after a failed job.
        QCOMPARE(exec.submit([] { return 1; }).result(), 1);
    }

    void postedJobThatThrowsDoesNotStopTheQueue()
    {
        SerialExecutor exec(QStringLiteral("app.pacted.test.throw"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("a job threw")));
        exec.post([] { throw std::runtime_error("boom"); });
        QCOMPARE(exec.submit([] { return 2; }).result(), 2);
    }

    void awaitFromCoroutineResumesOnAwaitingThread()
    {
        SerialExecutor exec(QStringLiteral("app.pacted.test.await"));
        QThread *mainThread = QThread::currentThread();
        auto task = [&]() -> QCoro::Task<std::pair<bool, bool>> {
            const bool ranElsewhere =
                co_await exec.submit([&] { return QThread::currentThread() != mainThread && exec.isCurrent(); });
            const bool resumedHere = QThread::currentThread() == mainThread;
            co_return std::make_pair(ranElsewhere, resumedHere);
        };
        const auto [ranElsewhere, resumedHere] = QCoro::waitFor(task());
        QVERIFY(ranElsewhere);
        QVERIFY(resumedHere);
    }

    void awaitPropagatesJobException()
    {
        SerialExecutor exec(QStringLiteral("app.pacted.test.awaitthrow"));
        auto task = [&]() -> QCoro::Task<QString> {
            try {
                co_await exec.submit([]() -> int { throw std::runtime_error("bad"); });
            } catch (const std::runtime_error &e) {
                co_return QString::fromUtf8(e.what());
            }
            co_return QString();
        };
        QCOMPARE(QCoro::waitFor(task()), QStringLiteral("bad"));
    }

    void onMainThreadHopsBack()
    {
        SerialExecutor exec(QStringLiteral("app.pacted.test.hop"));
        QThread *mainThread = QThread::currentThread();
        QEventLoop loop;
        bool ranOnMain = false;
        bool wasMainInJob = true;
        exec.post([&] {
            wasMainInJob = pacted::isMainThread();
            pacted::onMainThread([&] {
                ranOnMain = QThread::currentThread() == mainThread && pacted::isMainThread();
                loop.quit();
            });
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit); // guard against a hang only
        loop.exec();
        QVERIFY(ranOnMain);
        QVERIFY(!wasMainInJob);
    }

    void onMainThreadNeverRunsInline()
    {
        bool ran = false;
        pacted::onMainThread([&] { ran = true; });
        QVERIFY(!ran);
        QCoreApplication::processEvents();
        QVERIFY(ran);
    }

    void destructorRunsEveryPostedJob()
    {
        std::atomic<int> ran{0};
        {
            SerialExecutor exec(QStringLiteral("app.pacted.test.drain"));
            for (int i = 0; i < 300; ++i)
                exec.post([&ran] { ++ran; });
        }
        QCOMPARE(ran.load(), 300);
    }

    void jobsMayUseTimersOnTheExecutorThread()
    {
        SerialExecutor exec(QStringLiteral("app.pacted.test.timer"));
        QSemaphore fired;
        std::atomic<bool> onExecutor{false};
        exec.post([&] {
            QTimer::singleShot(0, [&] {
                onExecutor = exec.isCurrent();
                fired.release();
            });
        });
        fired.acquire();
        QVERIFY(onExecutor);
    }
};

QTEST_GUILESS_MAIN(TestSupportExecutor)
#include "tst_support_executor.moc"
