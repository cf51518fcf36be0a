#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/WritePlanning.h"
#include "PactedKit/WriteQueue/WriteTransport.h"

#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

const QString X = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");

PendingWrite write(WriteOp op, const QString &table = QStringLiteral("tasks"), std::optional<json> payload = {},
                   std::optional<WriteMatch> match = {})
{
    return PendingWrite::make(QUuid::createUuid(), table, op, std::move(match), {}, {}, std::move(payload),
                              QDateTime::currentDateTimeUtc());
}
PendingWrite insertX(json extra = json::object())
{
    extra["id"] = wire::toUtf8(X);
    return write(WriteOp::insert, QStringLiteral("tasks"), extra);
}
PendingWrite updateX(json payload) { return write(WriteOp::update, QStringLiteral("tasks"), payload, WriteMatch{{QStringLiteral("id"), X}}); }
PendingWrite deleteX() { return write(WriteOp::remove, QStringLiteral("tasks"), {}, WriteMatch{{QStringLiteral("id"), X}}); }

std::vector<QUuid> ids(std::initializer_list<PendingWrite> writes)
{
    std::vector<QUuid> out;
    for (const auto &w : writes)
        out.push_back(w.id);
    return out;
}

} // namespace

class WriteQueuePlanningTest : public QObject
{
    Q_OBJECT

private slots:
    void insertUpdateUpdateIsOneInsert()
    {
        const auto a = insertX({{"title", "a"}}), b = updateX({{"title", "b"}}), c = updateX({{"done", true}});
        const auto out = coalesceWrites({a, b, c});
        QCOMPARE(out.operations.size(), size_t(1));
        const auto &op = out.operations[0];
        QCOMPARE(op.write.op, WriteOp::insert);
        QCOMPARE(op.write.id, a.id);
        QCOMPARE((*op.write.payload)["title"], json("b"));
        QCOMPARE((*op.write.payload)["done"], json(true));
        QCOMPARE(op.covers, ids({a, b, c}));
        QVERIFY(out.covered.isEmpty());
    }

    void insertThenDeleteSendsNothing()
    {
        const auto a = insertX(), b = updateX({{"t", 1}}), c = deleteX();
        const auto out = coalesceWrites({a, b, c});
        QVERIFY(out.operations.empty());
        QCOMPARE(out.covered, (QSet<QUuid>{a.id, b.id, c.id}));
    }

    void deleteThenUpdateStaysTwo()
    {
        const auto a = deleteX(), b = updateX({{"t", 1}}), c = updateX({{"u", 2}});
        const auto out = coalesceWrites({a, b, c});
        QCOMPARE(out.operations.size(), size_t(2));
        QCOMPARE(out.operations[1].covers, ids({b, c}));
    }

    void updateThenDeleteIsOneDelete()
    {
        const auto a = updateX({{"t", 1}}), b = deleteX();
        const auto out = coalesceWrites({a, b});
        QCOMPARE(out.operations.size(), size_t(1));
        QCOMPARE(out.operations[0].write.op, WriteOp::remove);
        QCOMPARE(out.operations[0].covers, ids({a, b}));
    }

    void nullsAcrossMerges()
    {
        auto u1 = updateX({{"title", "a"}}), u2 = updateX({{"note", nullptr}});
        auto out = coalesceWrites({u1, u2});
        QVERIFY(out.operations[0].write.payload->contains("note"));
        auto i = insertX({{"title", "a"}});
        out = coalesceWrites({i, u2});
        QVERIFY(!out.operations[0].write.payload->contains("note"));
    }

    void conditionalWritesNeverFold()
    {
        auto a = updateX({{"t", 1}}), b = updateX({{"t", 2}});
        a.expectedMatch = json{{"t", 0}};
        b.expectedMatch = json{{"t", 0}};
        QCOMPARE(coalesceWrites({a, b}).operations.size(), size_t(2));
    }

    void upsertKeys()
    {
        auto a = write(WriteOp::upsert, QStringLiteral("habit_logs"), json{{"habit_id", "h"}, {"day", 2}, {"v", 1}});
        a.onConflict = QStringLiteral("habit_id, day");
        auto b = a;
        b.id = QUuid::createUuid();
        b.onConflict = QStringLiteral("habit_id,day");
        QCOMPARE(rowKey(a), std::optional(QStringLiteral("habit_id=h&day=2")));
        QCOMPARE(coalesceWrites({a, b}).operations.size(), size_t(1));
        // 2 and 2.0 name different rows.
        (*b.payload)["day"] = 2.0;
        QVERIFY(rowKey(a) != rowKey(b));
        QCOMPARE(coalesceWrites({a, b}).operations.size(), size_t(2));
    }

    void matchKeySorted()
    {
        auto w = write(WriteOp::update, QStringLiteral("t"), json::object(),
                       WriteMatch{{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1")}});
        QCOMPARE(rowKey(w), std::optional(QStringLiteral("a=1&b=2")));
    }

    void incomingWinsKeepsEarlierTimeAndReceipt()
    {
        auto a = updateX({{"t", 1}});
        a.replaysReceipt = true;
        a.queuedAt = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
        auto b = updateX({{"u", 2}});
        b.queuedAt = QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC);
        const auto op = coalesceWrites({a, b}).operations[0];
        QCOMPARE(op.write.id, b.id);
        QCOMPARE(op.write.queuedAt, a.queuedAt);
        QVERIFY(op.write.replaysReceipt.value_or(false));
    }

    void packsInsertsWithSameKeys()
    {
        std::vector<PendingWrite> writes;
        for (int i = 0; i < 3; ++i)
            writes.push_back(write(WriteOp::insert, QStringLiteral("subtasks"),
                                   json{{"id", wire::toUtf8(wire::uuidText(QUuid::createUuid()))}, {"t", i}}));
        writes.push_back(write(WriteOp::insert, QStringLiteral("subtasks"),
                               json{{"id", wire::toUtf8(wire::uuidText(QUuid::createUuid()))}, {"t", 1}, {"x", 1}}));
        const auto plan = planSendPass(writes, {});
        const auto &ops = plan.plan.at(QStringLiteral("subtasks"));
        QCOMPARE(ops.size(), size_t(2));
        QCOMPARE(ops[0].covers.size(), size_t(3));
        QCOMPARE(ops[0].batchedPayloads->size(), size_t(2));
        // Held inserts are never packed.
        const auto held = planSendPass(writes, {writes[1].id});
        QCOMPARE(held.plan.at(QStringLiteral("subtasks")).size(), size_t(4));
    }

    void packedInsertsAreCapped()
    {
        std::vector<PendingWrite> writes;
        for (int i = 0; i < 250; ++i)
            writes.push_back(write(WriteOp::insert, QStringLiteral("subtasks"),
                                   json{{"id", wire::toUtf8(wire::uuidText(QUuid::createUuid()))}}));
        auto ops = planSendPass(writes, {}).plan.at(QStringLiteral("subtasks"));
        QCOMPARE(ops.size(), size_t(3));
        QCOMPARE(ops[0].covers.size(), size_t(kMaxBatchedInsertRows));
        // Bytes cap: rows of 300 KiB go at most three to a request.
        writes.clear();
        const std::string big(300 * 1024, 'x');
        for (int i = 0; i < 7; ++i)
            writes.push_back(write(WriteOp::insert, QStringLiteral("notes_blobs"),
                                   json{{"id", wire::toUtf8(wire::uuidText(QUuid::createUuid()))}, {"b", big}}));
        ops = planSendPass(writes, {}).plan.at(QStringLiteral("notes_blobs"));
        QCOMPARE(ops.size(), size_t(3));
        // A packed insert splits back into its rows with their own covers.
        const auto rows = ops[0].splitRows();
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(rows[1].covers, std::vector<QUuid>{writes[1].id});
        QCOMPARE(rows[1].write.payload, writes[1].payload);
    }

    void consentAndNotesNeverPacked()
    {
        std::vector<PendingWrite> writes;
        for (const char *table : {"cloud_ai_consent_mutations", "cloud_ai_consent_mutations", "notes", "notes"})
            writes.push_back(write(WriteOp::insert, QString::fromLatin1(table),
                                   json{{"id", wire::toUtf8(wire::uuidText(QUuid::createUuid()))}}));
        const auto plan = planSendPass(writes, {}).plan;
        QCOMPARE(plan.at(QStringLiteral("cloud_ai_consent_mutations")).size(), size_t(2));
        QCOMPARE(plan.at(QStringLiteral("cloud_ai_consent_mutations"))[0].write.id, writes[0].id);
        QCOMPARE(plan.at(QStringLiteral("notes")).size(), size_t(2));
    }

    void parentNoteUpdateMovesBehindChildInsert()
    {
        const QString p = QStringLiteral("99999999-8888-7777-6666-555555555555");
        auto update = write(WriteOp::update, QStringLiteral("notes"), json{{"title", "P"}}, WriteMatch{{QStringLiteral("id"), p}});
        auto child = write(WriteOp::insert, QStringLiteral("notes"),
                           json{{"id", "c"}, {"parent_note_id", wire::toUtf8(p.toLower())}});
        auto ops = planSendPass({update, child}, {}).plan.at(QStringLiteral("notes"));
        QCOMPARE(ops[0].write.id, child.id);
        QCOMPARE(ops[1].write.id, update.id);
        update.expectedMatch = json{{"v", 1}};
        ops = planSendPass({update, child}, {}).plan.at(QStringLiteral("notes"));
        QCOMPARE(ops[0].write.id, update.id);
    }

    void heldDeletionsLeftOut()
    {
        auto hold = write(WriteOp::taskDeleteHold);
        const auto plan = planSendPass({hold}, {});
        QVERIFY(plan.plan.empty());
        QVERIFY(plan.covered.isEmpty());
    }

    // Retry ledgers.
    void schemaLadder()
    {
        SchemaDeferralLadder ladder;
        QCOMPARE(ladder.advance({QStringLiteral("A")}), 30.0);
        QCOMPARE(ladder.advance({QStringLiteral("A")}), 60.0);
        QCOMPARE(ladder.advance({QStringLiteral("A"), QStringLiteral("B")}), 30.0);
        QCOMPARE(ladder.rungs[QStringLiteral("A")].current, 240.0);
        QCOMPARE(ladder.rungs[QStringLiteral("B")].current, 60.0);
        for (int i = 0; i < 10; ++i)
            ladder.advance({QStringLiteral("A")});
        QCOMPARE(ladder.rungs[QStringLiteral("A")].current, 900.0);
    }

    void foreignKeyLedger()
    {
        ForeignKeyRaceRetry ledger;
        const QUuid id = QUuid::createUuid();
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        const double expected[] = {2, 4, 8, 16, 30, 30};
        for (double d : expected) {
            QVERIFY(!ledger.registerRefusal({id}, now));
            QCOMPARE(ledger.holds[id].nextAttemptAt, now.addMSecs(qint64(d * 1000)));
        }
        QVERIFY(ledger.registerRefusal({id}, now));
        QVERIFY(ledger.holds.empty());

        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        ledger.holds[a] = {2, now, now.addSecs(-5)};
        ledger.holds[b] = {4, now, now.addSecs(-9)};
        QVERIFY(!ledger.registerRefusal({a, b}, now));
        QCOMPARE(ledger.holds[a].refusals, 5);
        QCOMPARE(ledger.holds[b].firstRefusedAt, now.addSecs(-9));
    }

    void schemaOnlyFailure()
    {
        QVERIFY(!isSchemaOnlyFailure({}, {}));
        QVERIFY(isSchemaOnlyFailure({QStringLiteral("a")}, {QStringLiteral("a"), QStringLiteral("b")}));
        QVERIFY(!isSchemaOnlyFailure({QStringLiteral("c")}, {QStringLiteral("a")}));
    }

    // Refusal classification.
    void classification()
    {
        using namespace pacted::backend;
        auto insert = write(WriteOp::insert);
        auto update = updateX({});
        HttpError conflict{409, {}, QByteArray(R"({"code":"23503"})")};
        QVERIFY(isForeignKeyRefusal(conflict, insert));
        QVERIFY(!isForeignKeyRefusal(conflict, update));
        QVERIFY(isPermanentRefusal(PostgrestError{}));
        QVERIFY(!isPermanentRefusal(HttpError{429, {}, {}}));
        QVERIFY(isPermanentRefusal(HttpError{404, {}, {}}));
        QVERIFY(!isPermanentRefusal(PostgrestError{QStringLiteral("PGRST204")}));
        auto daily = write(WriteOp::dailyNoteUpsert);
        QVERIFY(!isPermanentRefusalFor(HttpError{404, {}, {}}, daily));
        QVERIFY(isAuthRefusal(PostgrestError{QStringLiteral("PGRST301")}));
        QCOMPARE(writeErrorSummary(PostgrestError{QStringLiteral("23 50-3")}), QStringLiteral("PostgrestError · code=23503"));
        QCOMPARE(writeErrorSummary(HttpError{500, {}, {}}), QStringLiteral("HTTP 500"));
    }

    void preparePayloads()
    {
        auto p = preparePayload(json{{"source", " HealthKit "}}, QStringLiteral("weight_logs"));
        QCOMPARE(p["source"], json("healthkit"));
        QCOMPARE(preparePayload(json{{"source", 1}}, QStringLiteral("weight_logs"))["source"], json("manual"));
        p = preparePayload(json{{"fts", 1}, {"excerpt", "e"}, {"title", "t"}}, QStringLiteral("notes"));
        QCOMPARE(p, (json{{"title", "t"}}));
        QCOMPARE(preparePayload(json{{"fts", 1}}, QStringLiteral("tasks")), (json{{"fts", 1}}));
    }

    void targetRows()
    {
        auto upsert = write(WriteOp::upsert, QStringLiteral("t"), json{{"id", "ABC"}});
        upsert.onConflict = QStringLiteral("user_id,day");
        QVERIFY(!targetRowIDs(PlannedOp::single(upsert)));
        upsert.onConflict = QStringLiteral("id");
        QCOMPARE(*targetRowIDs(PlannedOp::single(upsert)), QSet<QString>{QStringLiteral("abc")});
        auto insert = write(WriteOp::insert, QStringLiteral("t"), json{{"x", 1}});
        QVERIFY(targetRowIDs(PlannedOp::single(insert))->isEmpty());
    }

    void stuckEscalation()
    {
        StuckWriteEscalation e;
        const QUuid id = QUuid::createUuid();
        for (int i = 0; i < 4; ++i)
            QVERIFY(e.record({id}, {}).isEmpty());
        QCOMPARE(e.record({id}, {}), QSet<QUuid>{id});
        QVERIFY(e.record({}, {}).isEmpty());
        QVERIFY(e.streaks.isEmpty());
    }
};

QTEST_GUILESS_MAIN(WriteQueuePlanningTest)
#include "tst_writequeue_planning.moc"
