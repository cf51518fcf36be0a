// What the write queue tells the outside: the exact lines it writes to its log category
// and the order in which its observed fields announce their changes.

#include "PactedKit/Support/Clock.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "Platform/Reachability/Reachability.h"
#include "tests/support/ScriptedWriteTransport.h"
#include "tests/support/TempHome.h"
#include "tests/support/WriteQueueHarness.h"

#include <QCoro/QCoroTask>

#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;
using pacted::test::ScriptedWriteTransport;

namespace {

std::string text(const QUuid &id) { return wire::toUtf8(wire::uuidText(id)); }

backend::BackendError postgrestError(const QString &code)
{
    backend::PostgrestError e;
    e.code = code;
    return e;
}
backend::BackendError httpError(int status)
{
    backend::HttpError e;
    e.status = status;
    return e;
}

// Collects every message of the write-queue category as "<level> <text>" while alive.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (!s_lines || QByteArray(context.category) != "app.pacted.sync.writequeue")
            return;
        const char *level = type == QtCriticalMsg ? "error" : type == QtInfoMsg ? "default" : "other";
        s_lines->append(QString::fromLatin1(level) + QLatin1Char(' ') + message);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Runs a wait to its end without blocking the test, storing its answer.
QCoro::Task<void> storeAnswer(QCoro::Task<bool> wait, std::optional<bool> *answer)
{
    *answer = co_await std::move(wait);
}

enum class Scenario {
    unsafeConsentWrite,
    deliveredQueue,
    droppedWrite,
    restoredJournal,
    takenBackAtRestore,
    parentNeverArrives,
    plannedOpWaiting,
    plannedOpDropped,
    plannedOpRetry,
    stuckWrite,
};

} // namespace

Q_DECLARE_METATYPE(Scenario)

class WriteQueueAnnounceTest : public QObject, public test::WriteQueueHarness
{
    Q_OBJECT

    PendingWrite noteUpdate(const QUuid &row = QUuid::createUuid())
    {
        return PendingWrite::make(QUuid::createUuid(), QStringLiteral("notes"), WriteOp::update,
                                  WriteMatch{{QStringLiteral("id"), wire::uuidText(row)}}, {}, {}, json{{"t", 1}},
                                  m_clock->now());
    }

    // Lets every scheduled retry come due until the queue is empty.
    void runRetriesUntilEmpty()
    {
        for (int i = 0; i < 60 && !m_queue->pending().empty() && m_queue->retryScheduledAt(); ++i) {
            m_clock->advance(std::max<qint64>(0, m_clock->now().msecsTo(*m_queue->retryScheduledAt())));
            pump();
        }
    }

    static PlannedOp plannedInsert(const QString &table, int rows)
    {
        std::vector<PendingWrite> writes;
        for (int i = 0; i < rows; ++i) {
            const QUuid id = QUuid::createUuid();
            writes.push_back(PendingWrite::make(id, table, WriteOp::insert, {}, {}, {}, json{{"id", text(id)}}));
        }
        PlannedOp op = PlannedOp::single(writes.front());
        for (size_t i = 1; i < writes.size(); ++i)
            op.covers.push_back(writes[i].id);
        return op;
    }

    void run(Scenario scenario)
    {
        const backend::BackendError fkError = postgrestError(QStringLiteral("23503"));
        switch (scenario) {
        case Scenario::unsafeConsentWrite:
            bind();
            m_queue->enqueue(PendingWrite::make(QUuid::createUuid(), QStringLiteral("profiles"), WriteOp::update,
                                                WriteMatch{{QStringLiteral("id"), wire::uuidText(m_user)}}, {}, {},
                                                json{{"on_device_only", true}}, m_clock->now()));
            break;
        case Scenario::deliveredQueue:
            bind();
            m_queue->enqueue(noteUpdate());
            m_queue->enqueue(noteUpdate());
            pump();
            break;
        case Scenario::droppedWrite:
            bind();
            m_transport->script = droppingAll(QStringLiteral("PostgrestError · code=22P02"));
            m_queue->enqueue(noteUpdate());
            m_queue->enqueue(noteUpdate());
            pump();
            break;
        case Scenario::restoredJournal: {
            auto journal = WriteJournal::open(WriteJournal::journalName(m_user), m_home->path());
            journal->append(WriteJournalEntry::add(noteUpdate()));
            journal->append(WriteJournalEntry::add(noteUpdate()));
            journal->append(WriteJournalEntry::add(noteUpdate()));
            WriteJournal::queue().waitForIdle();
            m_queue->restoreFromJournal(m_user);
            m_queue->holdAutoFlush(60);
            pump();
            break;
        }
        case Scenario::takenBackAtRestore: {
            // Two refusals by our own schema skew and one by a parent still on its way.
            auto journal = WriteJournal::open(WriteJournal::journalName(m_user), m_home->path());
            const auto taskInsert = [&] {
                const QUuid id = QUuid::createUuid();
                return PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::insert, {}, {}, {},
                                          json{{"id", text(id)}, {"user_id", text(m_user)}}, m_clock->now());
            };
            journal->append(WriteJournalEntry::rejection(
                RejectedWrite::make(taskInsert(), QStringLiteral("PostgrestError · code=23503"), m_clock->now())));
            journal->append(WriteJournalEntry::rejection(
                RejectedWrite::make(noteUpdate(), QStringLiteral("PostgrestError · code=PGRST204"), m_clock->now())));
            journal->append(WriteJournalEntry::rejection(
                RejectedWrite::make(noteUpdate(), QStringLiteral("PostgrestError · code=42703"), m_clock->now())));
            WriteJournal::queue().waitForIdle();
            m_queue->restoreFromJournal(m_user);
            m_queue->holdAutoFlush(60);
            pump();
            break;
        }
        case Scenario::parentNeverArrives:
            bind();
            m_transport->script = [](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &held) {
                for (const auto &[t, ops] : g)
                    for (const auto &op : ops) {
                        if (held.contains(op.covers.front()))
                            o.foreignKeyWaiting.insert(op.covers.front());
                        else
                            o.foreignKeyRefused.push_back({op.covers, t, writeOpRawValue(op.write.op),
                                                           QStringLiteral("PostgrestError · code=23503")});
                    }
                return false;
            };
            m_queue->enqueue(PendingWrite::make(QUuid::createUuid(), QStringLiteral("subtasks"), WriteOp::insert, {},
                                                {}, {}, json{{"id", text(QUuid::createUuid())}}, m_clock->now()));
            pump();
            runRetriesUntilEmpty();
            break;
        case Scenario::plannedOpWaiting:
            logPlannedOpFailure(plannedInsert(QStringLiteral("subtasks"), 3), fkError, PlannedOpLogLevel::waiting);
            break;
        case Scenario::plannedOpDropped:
            logPlannedOpFailure(plannedInsert(QStringLiteral("notes"), 1),
                                httpError(422), PlannedOpLogLevel::dropped);
            break;
        case Scenario::plannedOpRetry:
            logPlannedOpRetry(plannedInsert(QStringLiteral("goals"), 2), httpError(503));
            break;
        case Scenario::stuckWrite: {
            ScriptedWriteTransport t;
            t.script = [](const WritePlan &g, WriteTransport::Outcome &o, const QSet<QUuid> &) {
                for (const auto &[table, ops] : g)
                    for (const auto &p : ops)
                        o.permanentFailures.push_back(
                            {p.write.id, table, writeOpRawValue(p.write.op), QStringLiteral("PostgrestError · code=42501")});
                return false;
            };
            WritePlan plan;
            plan[QStringLiteral("notes")] = {plannedInsert(QStringLiteral("notes"), 1)};
            for (int pass = 1; pass <= 7; ++pass)
                QCoro::waitFor(t.sendPass(plan, {}, {}));
            break;
        }
        }
    }

private slots:
    void init() { setUpQueue(); }
    void cleanup() { tearDownQueue(); }

    // ---- log texts

    void logLines_data()
    {
        const QString drained = QStringLiteral("default Queue drained · 0 pending. 'Changes waiting to sync' should clear.");
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("unsafe consent write")
            << Scenario::unsafeConsentWrite
            << QStringList{QStringLiteral("default Blocked 1 unsafe legacy cloud-AI consent write(s); ordered mutation required.")};
        QTest::newRow("delivered queue drains once") << Scenario::deliveredQueue << QStringList{drained};
        QTest::newRow("dropped writes")
            << Scenario::droppedWrite
            << QStringList{QStringLiteral("error Dropped 2 un-syncable write(s) · see preceding 'DROPPED' lines for the failing rows."),
                           drained};
        QTest::newRow("restored journal")
            << Scenario::restoredJournal
            << QStringList{QStringLiteral("default Restored 3 pending write(s) from journal · attempting sync.")};
        QTest::newRow("refusals taken back at restore")
            << Scenario::takenBackAtRestore
            << QStringList{
                   QStringLiteral("default Took back 2 rejected write(s) refused only by our own schema skew · retrying."),
                   QStringLiteral("default Took back 1 rejected write(s) refused only by a parent still on its way · "
                                  "retrying once."),
                   QStringLiteral("default Restored 3 pending write(s) from journal · attempting sync.")};
        QTest::newRow("parent never arrives")
            << Scenario::parentNeverArrives
            << QStringList{QStringLiteral("error DROPPED after waiting on parent · table=subtasks op=insert rows=1 · "
                                          "PostgrestError · code=23503"),
                           QStringLiteral("error Dropped 1 un-syncable write(s) · see preceding 'DROPPED' lines for the failing rows."),
                           drained};
        QTest::newRow("planned op waiting on parent")
            << Scenario::plannedOpWaiting
            << QStringList{QStringLiteral("default Waiting on parent · table=subtasks op=insert rows=3 · PostgrestError · code=23503")};
        QTest::newRow("planned op dropped")
            << Scenario::plannedOpDropped
            << QStringList{QStringLiteral("error DROPPED un-syncable write · table=notes op=insert rows=1 · HTTP 422")};
        QTest::newRow("planned op retried")
            << Scenario::plannedOpRetry
            << QStringList{QStringLiteral("default Retry later · table=goals op=insert · HTTP 503")};
        QTest::newRow("stuck write, reported once")
            << Scenario::stuckWrite
            << QStringList{QStringLiteral("error STUCK (pacted, not dropped) · table=notes op=insert attempts=5 · "
                                          "PostgrestError · code=42501")};
    }

    void logLines()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QStringList, expected);
        LogCapture capture;
        run(scenario);
        pump();
        QCOMPARE(capture.lines(), expected);
    }

    // ---- observation

    // Records the order in which observed fields announce their changes.
    QStringList announcements(const std::function<void()> &action)
    {
        QStringList fields;
        auto c = connect(m_queue.get(), &WriteQueue::changed, this, [&fields](const QString &f) { fields << f; });
        action();
        disconnect(c);
        return fields;
    }

    void enqueueAnnouncesListThenRevision()
    {
        bind();
        m_transport->holdSends = true;
        const quint64 revision = m_queue->intentRevision();
        // Back-off, ladder and mutes already hold their reset values: equal writes stay
        // silent, and the pass itself starts on the next turn of the event loop.
        QCOMPARE(announcements([&] { m_queue->enqueue(noteUpdate()); }),
                 (QStringList{QStringLiteral("pending"), QStringLiteral("intentRevision")}));
        QCOMPARE(m_queue->intentRevision(), revision + 1);
        QCOMPARE(announcements([&] { pump(); }), QStringList{QStringLiteral("flushing")});
        QVERIFY(m_queue->isFlushing());
        // While a pass runs, a further write only asks for another pass.
        QCOMPARE(announcements([&] {
                     m_queue->enqueue(noteUpdate());
                     pump();
                 }),
                 (QStringList{QStringLiteral("pending"), QStringLiteral("intentRevision"), QStringLiteral("flushQueued")}));
        QCOMPARE(m_queue->intentRevision(), revision + 2);
        m_transport->holdSends = false;
        m_transport->release();
    }

    void settledPassAnnouncesRemovalThenEnd()
    {
        bind();
        m_transport->holdSends = true;
        m_queue->enqueue(noteUpdate());
        pump();
        QVERIFY(m_queue->isFlushing());
        const quint64 revision = m_queue->intentRevision();
        const QStringList fields = announcements([&] {
            m_transport->holdSends = false;
            m_transport->release();
            pump();
        });
        QVERIFY(m_queue->pending().empty());
        // The delivered write leaves `pending`, then `rejected` is cleared of refusals it
        // retried (nothing here, still one change of the list), each followed by one revision;
        // fields that keep their values stay silent; the run ends last.
        QCOMPARE(fields, (QStringList{QStringLiteral("pending"), QStringLiteral("intentRevision"),
                                      QStringLiteral("rejected"), QStringLiteral("intentRevision"),
                                      QStringLiteral("flushing")}));
        QCOMPARE(m_queue->intentRevision(), revision + 2);
        QVERIFY(!m_queue->isFlushing());
    }

    void failedPassRaisesBackoffAndEnqueueResetsIt()
    {
        bind();
        m_transport->script = [](const WritePlan &groups, WriteTransport::Outcome &o, const QSet<QUuid> &) {
            o.failed = true;
            for (const auto &[t, ops] : groups)
                o.failedTables.insert(t);
            return false;
        };
        m_queue->enqueue(noteUpdate());
        pump();
        QVERIFY(m_queue->hasRetryScheduled());
        QCOMPARE(m_queue->backoff(), 2.0);
        m_transport->holdSends = true;
        const QStringList fields = announcements([&] { m_queue->enqueue(noteUpdate()); });
        QCOMPARE(fields.mid(0, 2), (QStringList{QStringLiteral("pending"), QStringLiteral("intentRevision")}));
        QVERIFY2(fields.contains(QStringLiteral("retryTask")), qPrintable(fields.join(u',')));
        QVERIFY2(fields.indexOf(QStringLiteral("retryTask")) < fields.indexOf(QStringLiteral("backoff")),
                 qPrintable(fields.join(u',')));
        QCOMPARE(m_queue->backoff(), 1.0);
        QVERIFY(!m_queue->hasRetryScheduled());
        m_transport->holdSends = false;
        m_transport->release();
    }

    // ---- the record-level settle wait

    // A wait that settles one write and then finds a newer write of the same row waits
    // again only for what is left of the first budget.
    void recordWaitChargesRepeatedWaitsToOneBudget()
    {
        bind();
        const QUuid row = QUuid::createUuid();
        m_transport->holdSends = true;
        m_queue->enqueue(noteUpdate(row));
        std::optional<bool> result;
        auto wait = storeAnswer(m_queue->awaitRecordSettled(QStringLiteral("notes"), row, 10), &result);
        QVERIFY(!result);
        m_clock->advance(6000);
        pump();
        QVERIFY(!result);
        m_queue->enqueue(noteUpdate(row)); // a newer write of the row, queued behind the pass
        m_transport->release();             // the first write is delivered; the second pass waits
        pump();
        QVERIFY(!result);
        QCOMPARE(m_queue->pending().size(), size_t(1));
        m_clock->advance(3900);
        pump();
        QVERIFY(!result); // 9.9 s of 10 spent
        m_clock->advance(200);
        pump();
        QCOMPARE(result, std::optional(false)); // a fresh budget would still have 6 s left
        m_transport->holdSends = false;
        m_transport->release();
        pump();
    }

    void recordWaitSettlesAcrossNewerWrites()
    {
        bind();
        const QUuid row = QUuid::createUuid();
        m_transport->holdSends = true;
        m_queue->enqueue(noteUpdate(row));
        std::optional<bool> result;
        auto wait = storeAnswer(m_queue->awaitRecordSettled(QStringLiteral("notes"), row, 10), &result);
        m_queue->enqueue(noteUpdate(row));
        m_transport->holdSends = false;
        m_transport->release();
        pump();
        QVERIFY(m_queue->pending().empty());
        QCOMPARE(result, std::optional(true));
    }

    void recordWaitAnswersAtOnce()
    {
        bind();
        const QUuid row = QUuid::createUuid();
        QVERIFY(QCoro::waitFor(m_queue->awaitRecordSettled(QStringLiteral("notes"), row, 0)));
        m_transport->script = droppingAll(QStringLiteral("PostgrestError · code=22P02"));
        m_queue->enqueue(noteUpdate(row));
        pump();
        QCOMPARE(m_queue->rejected().size(), size_t(1));
        // A refused write of the row answers false even while a newer write is pending.
        m_transport->holdSends = true;
        m_queue->enqueue(noteUpdate(row));
        QVERIFY(!QCoro::waitFor(m_queue->awaitRecordSettled(QStringLiteral("notes"), row, 10)));
        m_transport->holdSends = false;
        m_transport->release();
    }
};

QTEST_GUILESS_MAIN(WriteQueueAnnounceTest)
#include "tst_writequeue_announce.moc"
