#include "PactedKit/Session/SessionTimeout.h"

#include <QtTest/QtTest>

#include <qcoro/qcorotimer.h>

using namespace pacted;
using namespace std::chrono_literals;

namespace {

template <typename T>
std::optional<T> runSync(QCoro::Task<std::optional<T>> task, int *elapsedMs = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    std::optional<T> result;
    QCoro::connect(std::move(task), QCoreApplication::instance(), [&](std::optional<T> v) {
        result = v;
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (elapsedMs)
        *elapsedMs = int(timer.elapsed());
    return result;
}

} // namespace

class TimeoutTest : public QObject {
    Q_OBJECT
private slots:
    void valueBeforeTimeout()
    {
        auto result = runSync(withSessionTimeout<int>(5, []() -> QCoro::Task<std::optional<int>> {
            co_await QCoro::sleepFor(20ms);
            co_return 7;
        }));
        QCOMPARE(result.value_or(-1), 7);
    }

    void nothingQuicklyEndsTheRace()
    {
        int elapsed = 0;
        auto result = runSync(withSessionTimeout<int>(30, []() -> QCoro::Task<std::optional<int>> {
            co_await QCoro::sleepFor(10ms);
            co_return std::nullopt;
        }), &elapsed);
        QVERIFY(!result);
        QVERIFY(elapsed < 20000); // ended by the operation, not by the 30 s time-out
    }

    void timeoutWinsAndLateResultIsDropped()
    {
        auto late = std::make_shared<bool>(false);
        auto result = runSync(withSessionTimeout<int>(0.02, [late]() -> QCoro::Task<std::optional<int>> {
            co_await QCoro::sleepFor(300ms);
            *late = true;
            co_return 9;
        }));
        QVERIFY(!result);
        QTRY_VERIFY(*late); // the loser ran to its end without disturbing anything
    }

    void zeroNegativeAndNaN_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -3.0;
        QTest::newRow("nan") << std::nan("");
    }
    void zeroNegativeAndNaN()
    {
        QFETCH(double, seconds);
        auto late = std::make_shared<bool>(false);
        auto pending = runSync(withSessionTimeout<int>(seconds, [late]() -> QCoro::Task<std::optional<int>> {
            co_await QCoro::sleepFor(200ms);
            *late = true;
            co_return 1;
        }));
        QVERIFY(!pending);
        QTRY_VERIFY(*late); // the loser runs to its end
        auto immediate = runSync(withSessionTimeout<int>(seconds, []() -> QCoro::Task<std::optional<int>> {
            co_return 5;
        }));
        QCOMPARE(immediate.value_or(-1), 5);
    }
};

QTEST_GUILESS_MAIN(TimeoutTest)
#include "tst_session_timeout.moc"
