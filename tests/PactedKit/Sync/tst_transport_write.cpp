// The write transport's group pass and refusal sorting, with a scripted send in place
// of the live request.

#include "PactedKit/Sync/RowWriteTransport.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using backend::BackendError;
using backend::HttpError;
using backend::PostgrestError;

Q_DECLARE_METATYPE(pacted::WriteSendError)

namespace {

// Answers every send from a table of refusals by write id and records the order.
struct ScriptedSend
{
    std::map<QUuid, std::vector<WriteSendError>> refusals; // consumed front to back
    std::vector<QUuid> sent;

    WriteSend function()
    {
        return [this](PlannedOp op) -> QCoro::Task<WriteSendResult> { return answer(std::move(op)); };
    }

    QCoro::Task<WriteSendResult> answer(PlannedOp op)
    {
        sent.push_back(op.write.id);
        auto &queue = refusals[op.write.id];
        if (queue.empty())
            co_return WriteSendResult{};
        auto error = queue.front();
        if (queue.size() > 1)
            queue.erase(queue.begin());
        co_return sendFailure(error);
    }
};

QString rowID(int n) { return QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')); }

PendingWrite update(const QString &table, int row)
{
    return PendingWrite::make(QUuid::createUuid(), table, WriteOp::update, WriteMatch{{QStringLiteral("id"), rowID(row)}},
                              std::nullopt, std::nullopt, nlohmann::json{{"title", "x"}});
}

PendingWrite insert(const QString &table, int row)
{
    return PendingWrite::make(QUuid::createUuid(), table, WriteOp::insert, std::nullopt, std::nullopt, std::nullopt,
                              nlohmann::json{{"id", rowID(row).toStdString()}});
}

WritePlan planOf(const std::vector<PendingWrite> &writes)
{
    WritePlan plan;
    for (const auto &w : writes)
        plan[w.table].push_back(PlannedOp::single(w));
    return plan;
}

WriteSendError pg(const char *code, int status = 400)
{
    return BackendError(PostgrestError{QString::fromLatin1(code), QStringLiteral("m"), {}, {}, status});
}
WriteSendError http(int status, QByteArray body = {}) { return BackendError(HttpError{status, {}, std::move(body)}); }

} // namespace

class TransportWriteTest : public QObject
{
    Q_OBJECT

private slots:
    void sortsARefusedUpdate_data()
    {
        QTest::addColumn<WriteSendError>("error");
        QTest::addColumn<QString>("ending");
        QTest::newRow("HTTP 400") << http(400) << "dropped";
        QTest::newRow("HTTP 422") << http(422) << "dropped";
        QTest::newRow("HTTP 401") << http(401) << "retry";
        QTest::newRow("HTTP 408") << http(408) << "retry";
        QTest::newRow("HTTP 425") << http(425) << "retry";
        QTest::newRow("HTTP 429") << http(429) << "retry";
        QTest::newRow("HTTP 500") << http(500) << "retry";
        QTest::newRow("40001") << pg("40001") << "retry";
        QTest::newRow("23505 on an update") << pg("23505", 409) << "dropped";
        QTest::newRow("23503 on an update") << pg("23503", 409) << "dropped";
        QTest::newRow("no code") << pg("") << "dropped";
        // The service's outage answers carry codes of neither list; they are retried.
        QTest::newRow("503 PGRST002") << pg("PGRST002", 503) << "retry";
        QTest::newRow("504 PGRST003") << pg("PGRST003", 504) << "retry";
        QTest::newRow("PGRST204") << pg("PGRST204") << "schema";
        QTest::newRow("conflict") << WriteSendError(ConditionalWriteConflictError{}) << "conflicted";
        QTest::newRow("network") << WriteSendError(BackendError(backend::makeTransportError(-1009))) << "retry";
    }

    void sortsARefusedUpdate()
    {
        QFETCH(WriteSendError, error);
        QFETCH(QString, ending);
        ScriptedSend script;
        RowWriteTransport transport(script.function());
        const auto first = update(QStringLiteral("goals"), 1);
        const auto second = update(QStringLiteral("goals"), 1);
        script.refusals[first.id] = {error};
        const auto outcome = QCoro::waitFor(transport.sendPass(planOf({first, second}), {}, {}));
        if (ending == QLatin1String("dropped")) {
            QCOMPARE(outcome.dropped.count(first.id), 1u);
            QCOMPARE(outcome.dropped.at(first.id), RowWriteTransport::failureCode(error));
            QVERIFY(outcome.completed.contains(second.id)); // a dropped write blocks nothing
        } else if (ending == QLatin1String("conflicted")) {
            QVERIFY(outcome.conflicted.contains(first.id));
            QVERIFY(outcome.conflictTables.contains(QStringLiteral("goals")));
            QVERIFY(outcome.completed.contains(second.id));
        } else {
            QVERIFY(outcome.failed);
            QVERIFY(outcome.failedTables.contains(QStringLiteral("goals")));
            QVERIFY(outcome.dropped.empty());
            QCOMPARE(script.sent.size(), 1u); // the group stopped; the second stays pending
            QVERIFY(!outcome.completed.contains(second.id));
            QCOMPARE(outcome.schemaDeferredTables.contains(QStringLiteral("goals")), ending == QLatin1String("schema"));
            QCOMPARE(outcome.requiresAuthRefresh, RowWriteTransport::requiresAuthRefresh(error));
        }
    }

    void goalsTravelBeforeTasksAndChildrenWaitForTasks()
    {
        ScriptedSend script;
        RowWriteTransport transport(script.function());
        const auto goal = update(QStringLiteral("goals"), 1);
        const auto task = update(QStringLiteral("tasks"), 2);
        const auto habit = update(QStringLiteral("habits"), 3);
        const auto subtask = update(QStringLiteral("subtasks"), 4);
        const auto outcome = QCoro::waitFor(transport.sendPass(planOf({goal, task, habit, subtask}), {}, {}));
        QCOMPARE(outcome.completed.size(), 4);
        QCOMPARE(script.sent.front(), goal.id);
        QCOMPARE(script.sent.back(), subtask.id);
    }

    void aFailedTasksGroupHoldsTheChildTablesBack()
    {
        ScriptedSend script;
        RowWriteTransport transport(script.function());
        const auto task = update(QStringLiteral("tasks"), 2);
        const auto subtask = update(QStringLiteral("subtasks"), 4);
        script.refusals[task.id] = {http(503)};
        const auto outcome = QCoro::waitFor(transport.sendPass(planOf({task, subtask}), {}, {}));
        QVERIFY(outcome.failed);
        QCOMPARE(outcome.failedTables, (QSet<QString>{QStringLiteral("tasks"), QStringLiteral("subtasks")}));
        QCOMPARE(script.sent, std::vector<QUuid>{task.id});
        QVERIFY(!outcome.completed.contains(subtask.id) && !outcome.foreignKeyWaiting.contains(subtask.id));
    }

    void mutedTasksMuteTheirChildren()
    {
        ScriptedSend script;
        RowWriteTransport transport(script.function());
        const auto task = update(QStringLiteral("tasks"), 2);
        const auto comment = update(QStringLiteral("task_comments"), 5);
        const auto outcome =
            QCoro::waitFor(transport.sendPass(planOf({task, comment}), {QStringLiteral("tasks")}, {}));
        QVERIFY(script.sent.empty());
        QCOMPARE(outcome.schemaDeferredTables,
                 (QSet<QString>{QStringLiteral("tasks"), QStringLiteral("task_comments")}));
        QVERIFY(outcome.completed.isEmpty());
    }

    void aMissingParentHoldsBackLaterWritesOfTheSameRow()
    {
        ScriptedSend script;
        RowWriteTransport transport(script.function());
        const auto insertA = insert(QStringLiteral("tasks"), 1);
        const auto updateA = update(QStringLiteral("tasks"), 1);
        const auto updateB = update(QStringLiteral("tasks"), 2);
        script.refusals[insertA.id] = {http(409, R"({"code":"23503","message":"fk"})")};
        const auto outcome = QCoro::waitFor(transport.sendPass(planOf({insertA, updateA, updateB}), {}, {}));
        QCOMPARE(outcome.foreignKeyRefused.size(), 1u);
        QCOMPARE(outcome.foreignKeyRefused[0].covers, std::vector<QUuid>{insertA.id});
        QCOMPARE(outcome.foreignKeyRefused[0].reason, QStringLiteral("HTTP 409"));
        QVERIFY(outcome.foreignKeyWaiting.contains(updateA.id));
        QVERIFY(outcome.completed.contains(updateB.id));
        QCOMPARE(script.sent, (std::vector<QUuid>{insertA.id, updateB.id}));
    }

    void heldWritesAndUnkeyedHoldsStopTheGroup()
    {
        ScriptedSend script;
        RowWriteTransport transport(script.function());
        auto del = PendingWrite::make(QUuid::createUuid(), QStringLiteral("habits"), WriteOp::remove,
                                      WriteMatch{{QStringLiteral("user_id"), rowID(9)}});
        const auto later = update(QStringLiteral("habits"), 3);
        const auto outcome = QCoro::waitFor(transport.sendPass(planOf({del, later}), {}, {del.id}));
        QVERIFY(script.sent.empty());
        QCOMPARE(outcome.foreignKeyWaiting, (QSet<QUuid>{del.id, later.id}));
    }

    void aRefusedDailyNoteIsNeverDroppedAndTurnsStuckAtTheFifth()
    {
        ScriptedSend script;
        RowWriteTransport transport(script.function());
        const auto note = PendingWrite::make(QUuid::createUuid(), QStringLiteral("daily_notes"), WriteOp::dailyNoteUpsert,
                                             std::nullopt, std::nullopt, std::nullopt, nlohmann::json{{"p_day", "x"}});
        script.refusals[note.id] = {http(400)};
        for (int flush = 1; flush <= 6; ++flush) {
            const auto outcome = QCoro::waitFor(transport.sendPass(planOf({note}), {}, {}));
            QVERIFY(outcome.dropped.empty());
            QCOMPARE(outcome.stuck.contains(note.id), flush >= 5);
            QCOMPARE(outcome.permanentFailures.size(), 1u);
        }
    }

    void aDisabledIntentPausesItsTwinWithoutARequest()
    {
        ScriptedSend script;
        RowWriteTransport transport(script.function());
        const WriteMatch match{{QStringLiteral("id"), rowID(1)}, {QStringLiteral("field"), QStringLiteral("estimate")}};
        const auto first = PendingWrite::make(QUuid::createUuid(), QStringLiteral("task_person_intent"),
                                              WriteOp::taskPersonIntent, match);
        const auto second = PendingWrite::make(QUuid::createUuid(), QStringLiteral("task_person_intent"),
                                               WriteOp::taskPersonIntent, match);
        script.refusals[first.id] = {IntentFlagDisabled{}};
        const auto outcome = QCoro::waitFor(transport.sendPass(planOf({first, second}), {}, {}));
        QCOMPARE(outcome.paused, (QSet<QUuid>{first.id, second.id}));
        QCOMPARE(script.sent.size(), 1u);
    }

    void anOldWriteRefusedForTheSchemaFailsPermanently()
    {
        ScriptedSend script;
        ManualClock clock;
        RowWriteTransport transport(script.function(), clock);
        auto old = insert(QStringLiteral("notes"), 1);
        old.queuedAt = clock.now().addSecs(-25 * 3600);
        auto fresh = insert(QStringLiteral("habits"), 2);
        fresh.queuedAt = clock.now().addSecs(-3600);
        script.refusals[old.id] = {pg("PGRST204")};
        script.refusals[fresh.id] = {pg("PGRST204")};
        const auto outcome = QCoro::waitFor(transport.sendPass(planOf({old, fresh}), {}, {}));
        QCOMPARE(outcome.schemaDeferredTables, (QSet<QString>{QStringLiteral("notes"), QStringLiteral("habits")}));
        QCOMPARE(outcome.permanentFailures.size(), 1u);
        QCOMPARE(outcome.permanentFailures[0].id, old.id);
    }

    void failureCodes_data()
    {
        QTest::addColumn<WriteSendError>("error");
        QTest::addColumn<QString>("code");
        QTest::newRow("cleaned") << pg("23 505\n") << "PostgrestError · code=23505";
        QTest::newRow("blank") << pg("   ") << "PostgrestError";
        QTest::newRow("long") << pg("abcdefghijklmnopqrstuvwxyzabcdefghijklmn") << "PostgrestError · code=abcdefghijklmnopqrstuvwxyzabcdef";
        QTest::newRow("http") << http(409) << "HTTP 409";
        QTest::newRow("url") << WriteSendError(BackendError(backend::makeTransportError(-1009))) << "URLError -1009";
        QTest::newRow("conflict") << WriteSendError(ConditionalWriteConflictError{})
                                  << "Error · type=pacted::ConditionalWriteConflictError";
    }

    void failureCodes()
    {
        QFETCH(WriteSendError, error);
        QFETCH(QString, code);
        QCOMPARE(RowWriteTransport::failureCode(error), code);
    }
};

QTEST_GUILESS_MAIN(TransportWriteTest)
#include "tst_transport_write.moc"
