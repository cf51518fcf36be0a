#include "PactedKit/Records/Task.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Tasks/LocalReminderCenter.h"
#include "PactedKit/Tasks/SystemReminderPresenter.h"
#include "PactedKit/Tasks/TaskReminder.h"
#include "PactedKit/Tasks/TaskReminderScheduler.h"
#include "Platform/Notifications/FreedesktopNotificationPresenter.h"
#include "tests/Platform/Notifications/NotifyBusFixture.h"

#include <QCoro/QCoroTask>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::test;

namespace {

using Presenter = FreedesktopNotificationPresenter;

TaskReminderRequest reminder(const QString &taskTitle, double interval = 60)
{
    const QUuid task = QUuid::createUuid();
    const auto content = TaskReminderContent::make(taskTitle);
    TaskReminderRequest r;
    r.identifier = TaskReminderScheduler::requestIdentifier(task);
    r.title = content.title;
    r.body = content.body;
    r.userInfo.insert(TaskReminderScheduler::ownerUserInfoKey,
                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    r.userInfo.insert(TaskReminderScheduler::taskUserInfoKey, task.toString(QUuid::WithoutBraces).toUpper());
    r.interval = interval;
    return r;
}

// The whole chain on a private bus: centre -> reminder presenter ->
// freedesktop presenter -> notification server.
struct Chain
{
    explicit Chain(bool serverPresent = true)
        : serverConnection(bus.connect()), server(serverConnection)
    {
        if (serverPresent)
            server.registerName();
        system = std::make_unique<Presenter>(bus.connect());
        reminders = std::make_unique<SystemReminderPresenter>(*system);
        center = std::make_unique<LocalReminderCenter>(*reminders, clock);
        reminders->routeActivations(*center);
        center->setOptIn(true);
    }
    // Adds the reminder and lets it ring; the server's id for it.
    std::optional<quint32> ring(const TaskReminderRequest &request)
    {
        const size_t before = server.issuedIds.size();
        if (!QCoro::waitFor(center->add(request)))
            return std::nullopt;
        clock.advance(qint64(request.interval * 1000));
        if (!QTest::qWaitFor([&] { return server.issuedIds.size() > before; }))
            return std::nullopt;
        return server.issuedIds.back();
    }

    PrivateBus bus;
    QDBusConnection serverConnection;
    FakeNotificationServer server;
    ManualClock clock;
    std::unique_ptr<Presenter> system;
    std::unique_ptr<SystemReminderPresenter> reminders;
    std::unique_ptr<LocalReminderCenter> center;
};

} // namespace

class TestNotifyReminders : public QObject
{
    Q_OBJECT
private slots:
    void reminderNotification_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("defaultSound");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("shownBody");
        QTest::addColumn<bool>("silent");
        QTest::newRow("task reminder: no title") << QString() << QStringLiteral("Buy milk") << true
                                                 << QStringLiteral("Buy milk") << QString() << false;
        QTest::newRow("titled") << QStringLiteral("Call") << QStringLiteral("Ann") << true
                                << QStringLiteral("Call") << QStringLiteral("Ann") << false;
        QTest::newRow("without sound") << QString() << QStringLiteral("x") << false << QStringLiteral("x")
                                       << QString() << true;
    }
    void reminderNotification()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, defaultSound);
        QFETCH(QString, summary);
        QFETCH(QString, shownBody);
        QFETCH(bool, silent);
        TaskReminderRequest r = reminder(QString());
        r.title = title;
        r.body = body;
        r.defaultSound = defaultSound;
        const SystemNotification n = SystemReminderPresenter::notification(r);
        QCOMPARE(n.summary, summary);
        QCOMPARE(n.body, shownBody);
        QCOMPARE(n.actions, (std::vector<SystemNotification::Action>{
                                {QStringLiteral("default"), SystemReminderPresenter::openActionLabel}}));
        QCOMPARE(n.sound == SystemNotification::Sound::silent, silent);
    }

    void dueReminderIsShownOnTheServer()
    {
        Chain chain;
        const auto request = reminder(QStringLiteral("  Water the plants"), 90);
        QVERIFY(QCoro::waitFor(chain.center->add(request)));
        chain.clock.advance(89'000);
        QCOMPARE(chain.server.notifyCalls.size(), size_t(0));
        chain.clock.advance(1'000);
        QTRY_COMPARE(chain.server.notifyCalls.size(), size_t(1));

        const QList<QVariant> args = chain.server.notifyCalls.front().arguments();
        QCOMPARE(args.value(0).toString(), QStringLiteral("Pacted"));
        QCOMPARE(args.value(3).toString(), QStringLiteral("  Water the plants"));
        QCOMPARE(args.value(4).toString(), QString());
        QCOMPARE(args.value(5).toStringList(), (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
        const QVariantMap hints = FakeNotificationServer::hints(chain.server.notifyCalls.front());
        QCOMPARE(hints.value(QStringLiteral("urgency")).value<uchar>(), uchar(1));
        QVERIFY(!hints.contains(QStringLiteral("suppress-sound")));
        QCOMPARE(QCoro::waitFor(chain.center->deliveredRequests()).front(), request);
    }

    void blankTaskTitleShowsTheFixedLine()
    {
        Chain chain;
        QVERIFY(chain.ring(reminder(QStringLiteral(" \n "))));
        QCOMPARE(chain.server.notifyCalls.front().arguments().value(3).toString(),
                 QStringLiteral("A task you set a reminder for"));
    }

    void clickOpensTheReminder_data()
    {
        QTest::addColumn<QString>("actionKey");
        QTest::addColumn<bool>("activates");
        QTest::newRow("click") << QStringLiteral("default") << true;
        QTest::newRow("other action") << QStringLiteral("snooze") << false;
    }
    void clickOpensTheReminder()
    {
        QFETCH(QString, actionKey);
        QFETCH(bool, activates);
        Chain chain;
        QSignalSpy activated(chain.center.get(), &LocalReminderCenter::reminderActivated);
        QSignalSpy actions(chain.system.get(), &SystemNotificationPresenter::actionInvoked);
        const auto first = reminder(QStringLiteral("First"));
        const auto second = reminder(QStringLiteral("Second"));
        const auto firstId = chain.ring(first);
        const auto secondId = chain.ring(second);
        QVERIFY(firstId && secondId);

        chain.server.emitActionInvoked(*secondId, actionKey);
        QTRY_COMPARE(actions.size(), 1);
        QCOMPARE(activated.size(), activates ? 1 : 0);
        if (activates) {
            const auto request = activated.at(0).at(0).value<TaskReminderRequest>();
            QCOMPARE(request, second);
            QCOMPARE(request.userInfo.value(TaskReminderScheduler::taskUserInfoKey),
                     second.userInfo.value(TaskReminderScheduler::taskUserInfoKey));
        }
    }

    void cancellingClosesTheNotification()
    {
        Chain chain;
        const auto kept = reminder(QStringLiteral("Kept"));
        const auto gone = reminder(QStringLiteral("Gone"));
        const auto keptId = chain.ring(kept);
        const auto goneId = chain.ring(gone);
        QVERIFY(keptId && goneId);
        // The presenter holds both ids once a click on each comes through.
        QSignalSpy actions(chain.system.get(), &SystemNotificationPresenter::actionInvoked);
        chain.server.emitActionInvoked(*goneId, QStringLiteral("probe"));
        QTRY_COMPARE(actions.size(), 1);

        // Cancelling the task's reminder (the task was completed or deleted).
        TaskReminderScheduler::cancel(QUuid(gone.userInfo.value(TaskReminderScheduler::taskUserInfoKey).toString()),
                                      *chain.center);
        QTRY_COMPARE(chain.server.closeCalls, std::vector<quint32>{*goneId});
        const auto delivered = QCoro::waitFor(chain.center->deliveredRequests());
        QCOMPARE(delivered, std::vector<TaskReminderRequest>{kept});
    }

    void cancelledBeforeRingingNeverShows()
    {
        Chain chain;
        const auto task = QUuid::createUuid();
        auto request = reminder(QStringLiteral("Later"));
        request.identifier = TaskReminderScheduler::requestIdentifier(task);
        QVERIFY(QCoro::waitFor(chain.center->add(request)));
        TaskReminderScheduler::cancel(task, *chain.center);
        chain.clock.advance(120'000);
        QVERIFY(chain.ring(reminder(QStringLiteral("Other"))));
        QCOMPARE(chain.server.notifyCalls.size(), size_t(1));
        QCOMPARE(chain.server.notifyCalls.front().arguments().value(3).toString(), QStringLiteral("Other"));
    }

    void permissionFollowsTheServer_data()
    {
        QTest::addColumn<bool>("serverPresent");
        QTest::addColumn<int>("optIn"); // -1 not asked, 0 no, 1 yes
        QTest::addColumn<int>("authorization");
        QTest::addColumn<int>("delivery");
        QTest::newRow("no server, opted in") << false << 1 << int(TaskReminderAuthorization::denied)
                                             << int(TaskReminderDelivery::off);
        QTest::newRow("no server, not asked") << false << -1 << int(TaskReminderAuthorization::denied)
                                              << int(TaskReminderDelivery::off);
        QTest::newRow("server, opted in") << true << 1 << int(TaskReminderAuthorization::allowed)
                                          << int(TaskReminderDelivery::rings);
        QTest::newRow("server, not asked") << true << -1 << int(TaskReminderAuthorization::notAsked)
                                           << int(TaskReminderDelivery::notAsked);
        QTest::newRow("server, declined") << true << 0 << int(TaskReminderAuthorization::denied)
                                          << int(TaskReminderDelivery::off);
    }
    void permissionFollowsTheServer()
    {
        QFETCH(bool, serverPresent);
        QFETCH(int, optIn);
        QFETCH(int, authorization);
        QFETCH(int, delivery);
        Chain chain(serverPresent);
        chain.center->setOptIn(optIn < 0 ? std::nullopt : std::optional<bool>(optIn == 1));
        const auto status = taskReminderAuthorization(chain.center->authorizationStatus());
        QCOMPARE(int(status), authorization);
        QCOMPARE(QCoro::waitFor(chain.center->remindersAuthorized()),
                 status == TaskReminderAuthorization::allowed);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-01T10:00:00Z"), Qt::ISODate);
        QCOMPARE(int(TaskReminderDeliveries::make(status, QStringLiteral("2025-03-01T12:00:00Z"), false, now)),
                 delivery);
        if (!serverPresent)
            QCOMPARE(NotificationPermissionCopy::status(status), QStringLiteral("Off in system settings"));
    }

    void schedulerFollowsTheServer_data()
    {
        QTest::addColumn<bool>("serverPresent");
        QTest::newRow("server") << true;
        QTest::newRow("no server") << false;
    }
    void schedulerFollowsTheServer()
    {
        QFETCH(bool, serverPresent);
        Chain chain(serverPresent);
        const QUuid owner = QUuid::createUuid();
        TaskItem task;
        task.id = QUuid::createUuid();
        task.userId = owner;
        task.title = QStringLiteral("Buy milk");
        task.remindAt = QStringLiteral("2025-03-01T12:00:00Z");
        chain.clock.setNow(QDateTime::fromString(QStringLiteral("2025-03-01T10:00:00Z"), Qt::ISODate));
        QCoro::waitFor(TaskReminderScheduler::sync(
            {task}, owner, chain.clock.now(), *chain.center,
            [owner]() -> QCoro::Task<std::optional<QUuid>> { co_return owner; }, chain.clock));
        const auto pending = QCoro::waitFor(chain.center->pendingRequests());
        QCOMPARE(pending.size(), size_t(serverPresent ? 1 : 0));
        if (serverPresent)
            QCOMPARE(pending.front().identifier, TaskReminderScheduler::requestIdentifier(task.id));
    }
};

QTEST_GUILESS_MAIN(TestNotifyReminders)
#include "tst_notify_reminders.moc"
