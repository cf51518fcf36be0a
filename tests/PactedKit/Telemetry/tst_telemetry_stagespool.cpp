#include "PactedKit/ServiceAPI/CaptureAPIEvents.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Clock.h"
#include "Platform/Keychain/SecretStore.h"
#include "tests/support/LocalServiceFixture.h"
#include "PactedKit/Telemetry/HabitBuilderStageSpool.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPromise>
#include <QtTest/QtTest>

#include <QCoro/QCoroFuture>

using namespace pacted;
using Stage = HabitBuilderClientStage;
using Outcome = HabitBuilderStageDeliveryDiagnostics::Outcome;

namespace {

const QUuid ownerA = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid ownerB = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));
const QDateTime now0(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

HabitBuilderJourney journey(int n = 1)
{
    return HabitBuilderJourney{QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))),
                               HabitBuilderDoorway::plan, std::nullopt};
}

HabitBuilderStageEnvelope envelope(const QUuid &owner, Stage stage, const QDateTime &at = now0, int j = 1)
{
    return HabitBuilderStageEnvelope{QUuid::createUuid(), owner, journey(j), stage, at};
}

QByteArray add(const HabitBuilderStageEnvelope &e) { return HabitBuilderStageJournalEntry{e}.encoded() + '\n'; }
QByteArray ack(const QUuid &owner, const QUuid &id)
{
    return HabitBuilderStageJournalEntry{HabitBuilderStageJournalEntry::Acknowledge{owner, {id}}}.encoded() + '\n';
}

// The service: answers each stage at once (accepting or failing), or holds it.
struct ScriptedFunnel {
    bool accept = true;
    int sent = 0;
    std::shared_ptr<QPromise<void>> hold;
    QCoro::Task<bool> send()
    {
        ++sent;
        if (hold) {
            QFuture<void> released = hold->future();
            co_await released;
        }
        co_return accept;
    }
    HabitBuilderStageSpool::Transport transport()
    {
        return [this](Stage, HabitBuilderJourney, HabitBuilderStageLease) { return send(); };
    }
};

HabitBuilderStageLease lease(const QUuid &owner)
{
    return HabitBuilderStageLease{owner, []() -> QCoro::Task<bool> { co_return true; }};
}

} // namespace

class StageSpoolTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;
    QList<QPair<Stage, Outcome>> m_outcomes;

    QString path() const { return QDir(m_home->applicationSupport()).filePath("habit-builder-stages.journal"); }
    void write(const QByteArray &bytes)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        m_outcomes.clear();
        HabitBuilderStageDeliveryDiagnostics::setObserver([this](Stage s, Outcome o) { m_outcomes.append({s, o}); });
    }
    void cleanup()
    {
        HabitBuilderStageDeliveryDiagnostics::setObserver({});
        m_home.reset();
    }

    void replayKeepsEveryReadableLine_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<int>("queued");
        const auto a = envelope(ownerA, Stage::shown), b = envelope(ownerA, Stage::opened, now0, 2);
        QTest::newRow("add, add, acknowledge A") << add(a) + add(b) + ack(ownerA, a.id) << 1;
        QTest::newRow("acknowledge by another owner") << add(a) + ack(ownerB, a.id) << 1;
        QTest::newRow("acknowledge of an unknown id") << add(a) + ack(ownerA, QUuid::createUuid()) << 1;
        QTest::newRow("junk line between") << add(a) + "garbage\n" + add(b) << 2;
        QTest::newRow("two-key line between") << add(a) + "{\"add\":{},\"acknowledge\":{}}\n" + add(b) << 2;
        QTest::newRow("last line without line feed") << add(a) + add(b).chopped(1) << 2;
    }
    void replayKeepsEveryReadableLine()
    {
        QFETCH(QByteArray, journal);
        QFETCH(int, queued);
        QCOMPARE(HabitBuilderStageSpool::rebuildQueue(journal).size(), queued);
    }

    void retention()
    {
        QList<HabitBuilderStageEnvelope> q{envelope(ownerA, Stage::shown, now0.addSecs(-HabitBuilderStageSpool::retentionSeconds)),
                                           envelope(ownerA, Stage::shown, now0.addSecs(-HabitBuilderStageSpool::retentionSeconds - 1))};
        QCOMPARE(HabitBuilderStageSpool::prune(q, now0).size(), 1);
        QCOMPARE(q.size(), 1);
        QList<HabitBuilderStageEnvelope> full;
        for (int i = 0; i < 257; ++i)
            full.append(envelope(ownerA, Stage::shown, now0, i));
        const auto dropped = HabitBuilderStageSpool::prune(full, now0);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(full.size(), 256);
    }

    void aRepeatedStageIsJournaledOnce()
    {
        ManualClock clock(now0);
        ScriptedFunnel funnel;
        funnel.accept = false;
        HabitBuilderStageSpool spool(path(), funnel.transport(), clock);
        auto first = QCoro::waitFor(spool.record(Stage::shown, journey(), lease(ownerA)));
        auto second = QCoro::waitFor(spool.record(Stage::shown, journey(), lease(ownerA)));
        QCOMPARE(first.value(), HabitBuilderStageDeliveryStatus::queuedForRetry);
        QCOMPARE(second.value(), HabitBuilderStageDeliveryStatus::queuedForRetry);
        QCOMPARE(spool.queue().size(), 1);
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count("\"add\""), 1);
        funnel.accept = true;
        QCOMPARE(QCoro::waitFor(spool.record(Stage::shown, journey(), lease(ownerA))).value(),
                 HabitBuilderStageDeliveryStatus::delivered);
        QVERIFY(spool.queue().isEmpty());
        QCOMPARE(m_outcomes.last(), qMakePair(Stage::shown, Outcome::delivered));
    }

    void anotherOwnersStagesWait()
    {
        ManualClock clock(now0);
        ScriptedFunnel funnel;
        write(add(envelope(ownerA, Stage::shown)));
        HabitBuilderStageSpool spool(path(), funnel.transport(), clock);
        QCoro::waitFor(spool.flush(lease(ownerB)));
        QCOMPARE(funnel.sent, 0);
        QCOMPARE(spool.queue().size(), 1);
        QCoro::waitFor(spool.flush(lease(ownerA)));
        QCOMPARE(funnel.sent, 1);
        QVERIFY(spool.queue().isEmpty());
    }

    void forgettingAnOwnerDuringASendAcknowledgesNothing()
    {
        ManualClock clock(now0);
        ScriptedFunnel funnel;
        funnel.hold = std::make_shared<QPromise<void>>();
        funnel.hold->start();
        HabitBuilderStageSpool spool(path(), funnel.transport(), clock);
        auto recording = spool.record(Stage::opened, journey(), lease(ownerA));
        QTRY_COMPARE(funnel.sent, 1);
        QVERIFY(QCoro::waitFor(spool.invalidateOwner(ownerA)));
        funnel.hold->finish();
        QCoro::waitFor(std::move(recording));
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("acknowledge"));
        funnel.hold.reset();
        const auto refused = QCoro::waitFor(spool.record(Stage::shown, journey(), lease(ownerA)));
        QCOMPARE(refused.error(), HabitBuilderStageDeliveryError::accountChanged);
        QCOMPARE(m_outcomes.last(), qMakePair(Stage::shown, Outcome::ownerInvalidated));
    }

    void aStageReachesTheLocalService()
    {
        qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1");
        test::LocalServiceFixture service;
        QVERIFY(service.isRunning());
        service.configureKit(true);
        auto secrets = std::make_shared<InMemorySecretStore>();
        Supa::setSecretStoreForTesting(secrets);
        const auto session = service.control().signIn("ada@example.com");
        nlohmann::json stored = session.raw;
        stored["expires_at"] = QDateTime::currentSecsSinceEpoch() + 3600;
        secrets->put(Supa::storageKey(), QByteArray::fromStdString(stored.dump()));

        HabitBuilderStageSpool spool(path(), serviceHabitBuilderStageTransport(), Clock::system());
        const auto signedIn = signedInHabitBuilderLease();
        QVERIFY(signedIn);
        const auto result = QCoro::waitFor(spool.record(Stage::proposalRendered, journey(7), *signedIn));
        QCOMPARE(result.value(), HabitBuilderStageDeliveryStatus::delivered);
        const auto rows = service.control().rows("habit_builder_funnel_stages");
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0]["stage"], "proposal_rendered");
        QCOMPARE(rows[0]["doorway"], "plan");
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void anUnreadableJournalRefusesEveryRecord()
    {
        ManualClock clock(now0);
        ScriptedFunnel funnel;
        QDir().mkpath(path()); // a folder where the journal should be
        HabitBuilderStageSpool spool(path(), funnel.transport(), clock);
        const auto result = QCoro::waitFor(spool.record(Stage::shown, journey(), lease(ownerA)));
        QCOMPARE(result.error(), HabitBuilderStageDeliveryError::persistenceFailed);
        QVERIFY(!QCoro::waitFor(spool.invalidateOwner(ownerA)));
    }
};

QTEST_GUILESS_MAIN(StageSpoolTest)
#include "tst_telemetry_stagespool.moc"
