#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Tasks/TaskReminderScheduler.h"

#include <QCoro/QCoroTask>
#include <QtTest/QTest>

using namespace pacted;
namespace S = pacted::TaskReminderScheduler;

namespace {

const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);

TaskItem task(const QUuid &owner, const QString &title, std::optional<QString> remindAt,
              bool done = false)
{
    TaskItem t;
    t.id = QUuid::createUuid();
    t.userId = owner;
    t.title = title;
    t.remindAt = std::move(remindAt);
    t.done = done;
    return t;
}

TaskReminderRequest tagged(const QUuid &taskId, std::optional<QUuid> owner)
{
    TaskReminderRequest r;
    r.identifier = S::requestIdentifier(taskId);
    if (owner)
        r.userInfo.insert(S::ownerUserInfoKey, wire::uuidText(*owner));
    r.interval = 60;
    return r;
}

bool hasPending(const InMemoryTaskReminderCenter &c, const QUuid &taskId)
{
    return c.pendingRequest(S::requestIdentifier(taskId)) != nullptr;
}

} // namespace

class TestTasksReminderScheduler : public QObject
{
    Q_OBJECT

    QUuid owner = QUuid::createUuid();
    std::optional<QUuid> current;
    ManualClock clock{kNow};

    S::OwnerProvider provider()
    {
        return [this]() -> QCoro::Task<std::optional<QUuid>> { co_return current; };
    }

private slots:
    void init() { current = owner; }

    void schedulesOneRequestPerOpenTaskAhead()
    {
        InMemoryTaskReminderCenter center;
        auto ahead = task(owner, QStringLiteral("Call Ana"), QStringLiteral("2026-03-01T13:00:00.500Z"));
        auto blank = task(owner, QStringLiteral("  "), QStringLiteral("2026-03-02T09:00:00Z"));
        auto done = task(owner, QStringLiteral("Done"), QStringLiteral("2026-03-02T09:00:00Z"), true);
        auto past = task(owner, QStringLiteral("Past"), QStringLiteral("2026-03-01T11:00:00Z"));
        const QUuid gone = QUuid::createUuid();
        const QUuid otherOwner = QUuid::createUuid();
        const QUuid otherTask = QUuid::createUuid();
        const QUuid untagged = QUuid::createUuid();
        center.pending = {tagged(done.id, owner), tagged(gone, owner), tagged(otherTask, otherOwner),
                          tagged(untagged, std::nullopt)};
        center.delivered = {tagged(past.id, owner)};

        QCoro::waitFor(S::sync({ahead, blank, done, past}, owner, kNow, center, provider(), clock));

        QVERIFY(hasPending(center, ahead.id));
        QVERIFY(hasPending(center, blank.id));
        QVERIFY(!hasPending(center, done.id));
        QVERIFY(!hasPending(center, past.id));
        QVERIFY(!hasPending(center, gone));
        QVERIFY(hasPending(center, otherTask));
        QVERIFY(hasPending(center, untagged));
        QVERIFY(center.delivered.empty());

        const auto *r = center.pendingRequest(S::requestIdentifier(ahead.id));
        QCOMPARE(r->identifier, QStringLiteral("pacted.task.remind.") + wire::uuidText(ahead.id));
        QVERIFY(r->title.isEmpty());
        QCOMPARE(r->body, QStringLiteral("Call Ana"));
        QCOMPARE(r->interval, 3600.5);
        QVERIFY(!r->repeats);
        QCOMPARE(r->userInfo.value(S::ownerUserInfoKey).toString(), wire::uuidText(owner));
        QCOMPARE(r->userInfo.value(S::taskUserInfoKey).toString(), wire::uuidText(ahead.id));
        QCOMPARE(center.pendingRequest(S::requestIdentifier(blank.id))->body,
                 QStringLiteral("A task you set a reminder for"));
    }
    void ownerMismatchChangesNothing()
    {
        InMemoryTaskReminderCenter center;
        auto done = task(owner, QStringLiteral("Done"), QStringLiteral("2026-03-02T09:00:00Z"), true);
        center.pending = {tagged(done.id, owner)};
        for (std::optional<QUuid> who : {std::optional<QUuid>(), std::optional(QUuid::createUuid())}) {
            current = who;
            QCoro::waitFor(S::sync({done, task(owner, QStringLiteral("x"), QStringLiteral("2026-03-02T09:00:00Z"))},
                                   owner, kNow, center, provider(), clock));
            QCOMPARE(center.pending.size(), size_t(1));
            QCOMPARE(center.addCalls, 0);
            QCOMPARE(center.removePendingCalls, 0);
        }
    }
    void otherAccountsTasksAreIgnored()
    {
        InMemoryTaskReminderCenter center;
        const QUuid other = QUuid::createUuid();
        auto theirs = task(other, QStringLiteral("Theirs"), QStringLiteral("2026-03-02T09:00:00Z"), true);
        center.pending = {tagged(theirs.id, other)};
        QCoro::waitFor(S::sync({theirs}, owner, kNow, center, provider(), clock));
        QVERIFY(hasPending(center, theirs.id));
    }
    void unauthorizedLeavesNoRequest()
    {
        InMemoryTaskReminderCenter center;
        center.authorized = false;
        auto t = task(owner, QStringLiteral("x"), QStringLiteral("2026-03-02T09:00:00Z"));
        center.pending = {tagged(t.id, owner)};
        QCoro::waitFor(S::sync({t}, owner, kNow, center, provider(), clock));
        QVERIFY(center.pending.empty());
        QCOMPARE(center.addCalls, 0);
    }
    void failedAdditionIsReported()
    {
        InMemoryTaskReminderCenter center;
        center.addFailure = TaskReminderCenterError{1, QStringLiteral("UNErrorDomain")};
        QList<QPair<QString, QMap<QString, QString>>> events;
        Analytics::setSink([&](AnalyticsEvent e, const QMap<QString, QString> &p, const QDateTime &,
                               const std::optional<QUuid> &) { events.append({rawValue(e), p}); });
        auto t = task(owner, QStringLiteral("x"), QStringLiteral("2026-03-02T09:00:00Z"));
        QCoro::waitFor(S::sync({t}, owner, kNow, center, provider(), clock));
        Analytics::setSink({});
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].first, QStringLiteral("task_reminder_schedule_failed"));
        QCOMPARE(events[0].second.value(QStringLiteral("code")), QStringLiteral("1"));
        QCOMPARE(events[0].second.value(QStringLiteral("domain")), QStringLiteral("UNErrorDomain"));
        QCOMPARE(center.addCalls, 1);
        QVERIFY(center.pending.empty());
    }
    void overlappingSyncsLeaveTheNewerRequest()
    {
        InMemoryTaskReminderCenter center;
        auto older = task(owner, QStringLiteral("Old title"), QStringLiteral("2026-03-02T09:00:00Z"));
        auto newer = older;
        newer.title = QStringLiteral("New title");
        center.holdAdds();
        auto first = S::sync({older}, owner, kNow, center, provider(), clock);
        QCOMPARE(center.heldAdds(), 1); // the older attempt is inside its addition
        auto second = S::sync({newer}, owner, kNow, center, provider(), clock);
        center.releaseAdds();
        QCoro::waitFor(first);
        QCoro::waitFor(second);
        QCOMPARE(center.pending.size(), size_t(1));
        QCOMPARE(center.pending.front().body, QStringLiteral("New title"));
        QCOMPARE(center.addCalls, 2);
    }
    void anOvertakenAttemptAddsNothing()
    {
        InMemoryTaskReminderCenter center;
        auto older = task(owner, QStringLiteral("Old title"), QStringLiteral("2026-03-02T09:00:00Z"));
        auto newer = older;
        newer.title = QStringLiteral("New title");
        center.holdAuthorization();
        auto first = S::sync({older}, owner, kNow, center, provider(), clock);
        auto second = S::sync({newer}, owner, kNow, center, provider(), clock);
        QCOMPARE(center.heldAuthorizationQueries(), 2); // both wait before acquiring
        center.releaseAuthorization();
        QCoro::waitFor(first);
        QCoro::waitFor(second);
        QCOMPARE(center.addCalls, 1);
        QCOMPARE(center.pending.size(), size_t(1));
        QCOMPARE(center.pending.front().body, QStringLiteral("New title"));
    }
    void accountSwitchDuringAdditionWithdrawsIt()
    {
        InMemoryTaskReminderCenter center;
        auto t = task(owner, QStringLiteral("x"), QStringLiteral("2026-03-02T09:00:00Z"));
        center.holdAdds();
        auto running = S::sync({t}, owner, kNow, center, provider(), clock);
        current = QUuid::createUuid();
        center.releaseAdds();
        QCoro::waitFor(running);
        QVERIFY(center.pending.empty());
    }
    void cancelDuringAdditionWithdrawsIt()
    {
        InMemoryTaskReminderCenter center;
        auto t = task(owner, QStringLiteral("x"), QStringLiteral("2026-03-02T09:00:00Z"));
        center.holdAdds();
        auto running = S::sync({t}, owner, kNow, center, provider(), clock);
        S::cancel(t.id, center);
        center.releaseAdds();
        QCoro::waitFor(running);
        QVERIFY(center.pending.empty());
    }
    void removeAllTouchesOnlyTheOwner()
    {
        InMemoryTaskReminderCenter center;
        const QUuid other = QUuid::createUuid();
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
        center.pending = {tagged(a, owner), tagged(b, other), tagged(c, std::nullopt)};
        center.delivered = {tagged(a, owner)};
        QCoro::waitFor(S::removeAll(owner, center));
        QCOMPARE(center.pending.size(), size_t(2));
        QVERIFY(!hasPending(center, a));
        QVERIFY(center.delivered.empty());
    }
    void ownerIdReading()
    {
        TaskReminderRequest r;
        QVERIFY(!S::ownerID(r));
        r.userInfo.insert(S::ownerUserInfoKey, 42);
        QVERIFY(!S::ownerID(r));
        r.userInfo.insert(S::ownerUserInfoKey, QStringLiteral("not-a-uuid"));
        QVERIFY(!S::ownerID(r));
        r.userInfo.insert(S::ownerUserInfoKey, wire::uuidText(owner).toLower());
        QCOMPARE(*S::ownerID(r), owner);
    }
};

QTEST_GUILESS_MAIN(TestTasksReminderScheduler)
#include "tst_tasks_reminderscheduler.moc"
