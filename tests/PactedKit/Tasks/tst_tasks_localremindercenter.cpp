#include "PactedKit/Records/Task.h"
#include "PactedKit/Tasks/LocalReminderCenter.h"
#include "PactedKit/Tasks/TaskReminder.h"
#include "PactedKit/Tasks/TaskReminderScheduler.h"

#include <QCoro/QCoroTask>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace pacted;

namespace {

struct RecordingPresenter : ReminderPresenter
{
    bool available = true;
    quint32 nextId = 1;
    std::vector<QString> shown;
    std::vector<quint32> closed;
    bool isAvailable() const override { return available; }
    std::optional<quint32> show(const TaskReminderRequest &request) override
    {
        shown.push_back(request.identifier);
        return nextId++;
    }
    void close(quint32 id) override { closed.push_back(id); }
};

TaskReminderRequest request(const QString &id, double interval)
{
    TaskReminderRequest r;
    r.identifier = id;
    r.interval = interval;
    return r;
}

} // namespace

class TestTasksLocalReminderCenter : public QObject
{
    Q_OBJECT
private slots:
    void ringsAtItsTime()
    {
        RecordingPresenter presenter;
        ManualClock clock;
        LocalReminderCenter center(presenter, clock);
        QCoro::waitFor(center.add(request(QStringLiteral("b"), 150)));
        QCoro::waitFor(center.add(request(QStringLiteral("a"), 90.5)));
        clock.advance(90'000);
        QVERIFY(presenter.shown.empty());
        clock.advance(500);
        QCOMPARE(presenter.shown, std::vector<QString>{QStringLiteral("a")});
        QCOMPARE(QCoro::waitFor(center.pendingRequests()).size(), size_t(1));
        QCOMPARE(QCoro::waitFor(center.deliveredRequests()).front().identifier, QStringLiteral("a"));
        clock.advance(60'000);
        QCOMPARE(presenter.shown.size(), size_t(2));
    }
    void catchesUpAfterSleep()
    {
        RecordingPresenter presenter;
        ManualClock clock;
        LocalReminderCenter center(presenter, clock);
        QCoro::waitFor(center.add(request(QStringLiteral("a"), 3600)));
        // The machine sleeps: the wall clock moves, the timers do not.
        clock.setNow(clock.now().addSecs(7200));
        QVERIFY(presenter.shown.empty());
        clock.advance(LocalReminderCenter::tickMs);
        QCOMPARE(presenter.shown.size(), size_t(1));
        // And on wake at once.
        QCoro::waitFor(center.add(request(QStringLiteral("b"), 600)));
        clock.setNow(clock.now().addSecs(900));
        center.checkNow();
        QCOMPARE(presenter.shown.size(), size_t(2));
    }
    void withdrawalsAndClicks()
    {
        RecordingPresenter presenter;
        ManualClock clock;
        LocalReminderCenter center(presenter, clock);
        QSignalSpy clicks(&center, &LocalReminderCenter::reminderActivated);
        QCoro::waitFor(center.add(request(QStringLiteral("a"), 10)));
        QCoro::waitFor(center.add(request(QStringLiteral("b"), 10)));
        center.removePendingRequests({QStringLiteral("b")});
        clock.advance(10'000);
        QCOMPARE(presenter.shown, std::vector<QString>{QStringLiteral("a")});
        center.notificationActivated(1);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.front().front().value<TaskReminderRequest>().identifier, QStringLiteral("a"));
        center.removeDeliveredNotifications({QStringLiteral("a")});
        QCOMPARE(presenter.closed, std::vector<quint32>{1});
        QVERIFY(QCoro::waitFor(center.deliveredRequests()).empty());
    }
    void authorization()
    {
        RecordingPresenter presenter;
        ManualClock clock;
        LocalReminderCenter center(presenter, clock);
        QCOMPARE(center.authorizationStatus(), 0);
        QVERIFY(!QCoro::waitFor(center.remindersAuthorized()));
        center.setOptIn(true);
        QCOMPARE(center.authorizationStatus(), 2);
        QVERIFY(QCoro::waitFor(center.remindersAuthorized()));
        presenter.available = false;
        QCOMPARE(center.authorizationStatus(), 1);
        center.setOptIn(false);
        presenter.available = true;
        QCOMPARE(center.authorizationStatus(), 1);
    }
    void schedulerDrivesTheCenter()
    {
        RecordingPresenter presenter;
        ManualClock clock;
        LocalReminderCenter center(presenter, clock);
        center.setOptIn(true);
        const QUuid owner = QUuid::createUuid();
        TaskItem task;
        task.id = QUuid::createUuid();
        task.userId = owner;
        task.title = QStringLiteral("Stretch");
        task.remindAt = TaskReminderFormat::timestamp(clock.now().addSecs(300));
        auto provider = [owner]() -> QCoro::Task<std::optional<QUuid>> { co_return owner; };
        QCoro::waitFor(TaskReminderScheduler::sync({task}, owner, clock.now(), center, provider, clock));
        clock.advance(300'000);
        QCOMPARE(presenter.shown, std::vector<QString>{TaskReminderScheduler::requestIdentifier(task.id)});
    }
};

QTEST_GUILESS_MAIN(TestTasksLocalReminderCenter)
#include "tst_tasks_localremindercenter.moc"
