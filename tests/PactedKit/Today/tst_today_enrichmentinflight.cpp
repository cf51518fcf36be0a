// One enrichment request per task at a time, with its cooldown, the bounded memory of
// finishes, and a race for the same task won by exactly one caller.

#include "PactedKit/Today/TaskEnrichmentInFlight.h"

#include <QtConcurrent/QtConcurrent>
#include <QtTest/QTest>

#include <atomic>

using namespace pacted;

class TstTodayEnrichmentInFlight : public QObject
{
    Q_OBJECT

    const QDateTime t0 = QDateTime(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc());

private slots:
    void init() { TaskEnrichmentInFlight::shared().reset(); }

    void oneRequestPerTask()
    {
        auto &registry = TaskEnrichmentInFlight::shared();
        const QUuid task = QUuid::createUuid();
        QVERIFY(registry.begin(task, t0, 0));
        QVERIFY(!registry.begin(task, t0, 0));
        QVERIFY(registry.contains(task));
        registry.finish({task}, t0);
        QVERIFY(!registry.contains(task));
        QVERIFY(registry.begin(task, t0, 0));
        registry.finish({task}, t0);
        QVERIFY(!registry.begin(task, t0.addSecs(59), 60));
        QVERIFY(registry.begin(task, t0.addSecs(60), 60));
        const QUuid never = QUuid::createUuid();
        registry.finish({never}, t0);
        QVERIFY(!registry.begin(never, t0.addSecs(1), 60)); // its finish was recorded
    }

    void finishesAreForgottenOnlyPastTheBound()
    {
        auto &registry = TaskEnrichmentInFlight::shared();
        const QUuid old = QUuid::createUuid();
        registry.finish({old}, t0);
        std::vector<QUuid> recent;
        for (int i = 0; i < 511; ++i)
            recent.push_back(QUuid::createUuid());
        registry.finish(recent, t0.addSecs(7200)); // 512 entries: nothing dropped yet
        QVERIFY(!registry.begin(old, t0.addSecs(7201), 1e9));
        registry.finish({QUuid::createUuid()}, t0.addSecs(7200)); // 513: the old finish goes
        QVERIFY(registry.begin(old, t0.addSecs(7201), 1e9));
    }

    void raceHasOneWinner()
    {
        const QUuid task = QUuid::createUuid();
        std::atomic<int> winners{0};
        QList<int> callers(16);
        QtConcurrent::blockingMap(callers, [&](int &) {
            if (TaskEnrichmentInFlight::shared().begin(task, QDateTime::currentDateTimeUtc(), 0))
                ++winners;
        });
        QCOMPARE(winners.load(), 1);
    }

    void emptyStateTexts()
    {
        using namespace TodayModifyPlanEmpty;
        QCOMPARE(outcomeMessage(ReplanOutcome::nothingToPlan), nothingToPlanMessage);
        QCOMPARE(nothingToPlanMessage.toUtf8().count("\xC2\xB7"), 1);
        QVERIFY(outcomeMessage(ReplanOutcome::namedTaskUnavailable).contains(QStringLiteral("couldn't")));
    }
};

QTEST_GUILESS_MAIN(TstTodayEnrichmentInFlight)
#include "tst_today_enrichmentinflight.moc"
