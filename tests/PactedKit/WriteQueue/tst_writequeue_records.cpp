#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/TaskWriteProjection.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

const QUuid kUser = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
const QUuid kTask = QUuid::fromString(QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));

std::string text(const QUuid &id) { return wire::toUtf8(wire::uuidText(id)); }

PendingWrite taskUpdate(json payload)
{
    payload["id"] = text(kTask);
    payload["user_id"] = text(kUser);
    return PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::update,
                              WriteMatch{{QStringLiteral("id"), wire::uuidText(kTask)}}, std::nullopt, std::nullopt,
                              payload);
}

} // namespace

class WriteQueueRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void opRawValues()
    {
        QCOMPARE(writeOpRawValue(WriteOp::remove), QStringLiteral("delete"));
        QCOMPARE(writeOpFromRawValue(QStringLiteral("task_delete_hold")), std::optional(WriteOp::taskDeleteHold));
        QVERIFY(!writeOpFromRawValue(QStringLiteral("Insert")));
        QVERIFY(!writeOpFromRawValue(QStringLiteral("remove")));
    }

    void minimalWriteRoundTripsWithExactlyThreeKeys()
    {
        const json in = {{"id", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"}, {"table", "tasks"}, {"op", "delete"}, {"extra", 1}};
        const auto w = PendingWrite::fromJson(in);
        QVERIFY(w);
        QVERIFY(!w->match && !w->payload && !w->queuedAt && !w->heldForUndo && !w->foreignKeyRefusals);
        const json out = w->toJson();
        QCOMPARE(out.size(), size_t(3));
        QCOMPARE(out["id"].get<std::string>(), std::string("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
    }

    void writeDecodingFailures_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("no id") << QByteArray(R"({"table":"t","op":"insert"})");
        QTest::newRow("no table") << QByteArray(R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","op":"insert"})");
        QTest::newRow("no op") << QByteArray(R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","table":"t"})");
        QTest::newRow("capital op") << QByteArray(R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","table":"t","op":"Insert"})");
        QTest::newRow("match not text") << QByteArray(R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","table":"t","op":"insert","match":{"id":1}})");
    }
    void writeDecodingFailures()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!PendingWrite::fromJson(json::parse(text.toStdString())));
    }

    void payloadNumbersKeepTheirKind()
    {
        const json in = json::parse(R"({"id":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","table":"t","op":"insert",)"
                                    R"("payload":{"a":2,"b":2.0,"c":18446744073709551615,"d":-3}})");
        const auto w = PendingWrite::fromJson(in);
        QVERIFY(w);
        const std::string out = w->toJson()["payload"].dump();
        QCOMPARE(QString::fromStdString(out), QStringLiteral(R"({"a":2,"b":2.0,"c":18446744073709551615,"d":-3})"));
    }

    void fullWriteRoundTrips()
    {
        PendingWrite w = taskUpdate({{"title", "x"}, {"n", 1.5}});
        w.queuedAt = QDateTime::fromMSecsSinceEpoch(1780000000123, Qt::UTC);
        w.supersededTaskFields = std::set<QString>{QStringLiteral("title")};
        w.supersededTaskOperation = false;
        w.foreignKeyRefusals = 3;
        w.heldForUndo = true;
        w.replaysReceipt = true;
        w.expectedMatch = json{{"done", false}};
        w.onConflict = QStringLiteral("id");
        const auto back = PendingWrite::fromJson(json::parse(w.toJson().dump()));
        QVERIFY(back);
        QVERIFY(*back == w);
    }

    void rejectedRequiresDroppedAt()
    {
        RejectedWrite r = RejectedWrite::make(taskUpdate({}), QStringLiteral("x"), QDateTime::currentDateTimeUtc());
        json j = r.toJson();
        QVERIFY(RejectedWrite::fromJson(j));
        QVERIFY(!RejectedWrite::fromJson(j).value().retryWriteID);
        j.erase("droppedAt");
        QVERIFY(!RejectedWrite::fromJson(j));
    }

    void failureCode_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("expected");
        QTest::newRow("recorded wins") << "PostgrestError · code=23505" << "23503" << "23503";
        QTest::newRow("trailing code") << "refused · code=23503" << QString() << "23503";
        QTest::newRow("no code") << "refused" << QString() << QString();
        QTest::newRow("space after") << "code= 23503" << QString() << QString();
        QTest::newRow("middle dot ends") << "code=PGRST204·x" << QString() << "PGRST204";
        QTest::newRow("underscore kept") << "code=a_b-c" << QString() << "a_b";
    }
    void failureCode()
    {
        QFETCH(QString, reason);
        QFETCH(QString, recorded);
        QFETCH(QString, expected);
        RejectedWrite r = RejectedWrite::make(taskUpdate({}), reason, QDateTime::currentDateTimeUtc());
        if (!recorded.isNull())
            r.recordedFailureCode = recorded;
        QCOMPARE(r.failureCode().value_or(QString()), expected);
    }

    void parentRace()
    {
        PendingWrite insert = taskUpdate({});
        insert.op = WriteOp::insert;
        RejectedWrite r = RejectedWrite::make(insert, QStringLiteral("x code=23503"), QDateTime::currentDateTimeUtc());
        QVERIFY(r.isParentRaceRejection());
        r.write.foreignKeyRevivedAt = QDateTime::currentDateTimeUtc();
        QVERIFY(!r.isParentRaceRejection());
        RejectedWrite update = RejectedWrite::make(taskUpdate({}), QStringLiteral("code=23503"), QDateTime::currentDateTimeUtc());
        QVERIFY(!update.isParentRaceRejection());
    }

    void recordIDAndTitle()
    {
        PendingWrite w = PendingWrite::make(QUuid::createUuid(), QStringLiteral("notes"), WriteOp::update,
                                            WriteMatch{{QStringLiteral("id"), QStringLiteral("nope")}}, {}, {},
                                            json{{"id", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"}, {"title", "  "},
                                                 {"name", " Plan \n"}});
        QCOMPARE(w.recordID(), std::optional(kTask));
        QCOMPARE(w.displayTitle(), std::optional(QStringLiteral("Plan")));
        w.payload = json{{"id", 5}, {"title", 3}, {"label", "L"}};
        QVERIFY(!w.recordID());
        QCOMPARE(w.displayTitle(), std::optional(QStringLiteral("L")));
    }

    void settleOutcome()
    {
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        QVERIFY(SettleOutcome::settled({}).settledCleanly());
        QVERIFY(!SettleOutcome::settled({a}).settledCleanly());
        QVERIFY(!SettleOutcome::timedOut({}).settledCleanly());
        QVERIFY(!SettleOutcome::accountChanged().settledCleanly());
        QVERIFY(SettleOutcome::timedOut({a, b}) == SettleOutcome::timedOut({b, a}));
    }

    void unsafeConsent()
    {
        PendingWrite w = PendingWrite::make(QUuid::createUuid(), QStringLiteral("profiles"), WriteOp::update, {}, {}, {},
                                            json{{"cloud_ai_consented_at", nullptr}});
        QVERIFY(isUnsafeLegacyConsentWrite(w));
        w.op = WriteOp::insert;
        QVERIFY(!isUnsafeLegacyConsentWrite(w));
        w.op = WriteOp::upsert;
        w.payload = json::object();
        QVERIFY(!isUnsafeLegacyConsentWrite(w));
    }

    // Task write projection.
    void supersedesSharedFieldsOnly()
    {
        PendingWrite older = taskUpdate({{"title", "a"}, {"notes", "n"}});
        const PendingWrite newer = taskUpdate({{"title", "b"}});
        TaskWriteProjection::markPendingSuperseded(older, newer, kUser);
        QCOMPARE(older.supersededTaskFields, std::optional(std::set<QString>{QStringLiteral("title")}));
        QVERIFY(!older.supersededTaskOperation.value_or(false));
    }

    void supersedesOperation_data()
    {
        QTest::addColumn<int>("olderOp");
        QTest::addColumn<int>("newerOp");
        QTest::addColumn<bool>("newerHasFields");
        QTest::addColumn<bool>("marked");
        QTest::newRow("update then delete") << int(WriteOp::update) << int(WriteOp::remove) << false << true;
        QTest::newRow("delete then update") << int(WriteOp::remove) << int(WriteOp::update) << true << true;
        QTest::newRow("delete then bare update") << int(WriteOp::remove) << int(WriteOp::update) << false << false;
        QTest::newRow("hold never") << int(WriteOp::taskDeleteHold) << int(WriteOp::remove) << false << false;
    }
    void supersedesOperation()
    {
        QFETCH(int, olderOp);
        QFETCH(int, newerOp);
        QFETCH(bool, newerHasFields);
        QFETCH(bool, marked);
        PendingWrite older = taskUpdate({{"title", "a"}});
        older.op = WriteOp(olderOp);
        PendingWrite newer = taskUpdate(newerHasFields ? json{{"title", "b"}} : json::object());
        newer.op = WriteOp(newerOp);
        TaskWriteProjection::markPendingSuperseded(older, newer, kUser);
        QCOMPARE(older.supersededTaskOperation.value_or(false), marked);
    }

    void anotherUserSupersedesNothing()
    {
        PendingWrite older = taskUpdate({{"title", "a"}});
        PendingWrite newer = taskUpdate({{"title", "b"}});
        (*newer.payload)["user_id"] = text(QUuid::createUuid());
        TaskWriteProjection::markPendingSuperseded(older, newer, kUser);
        QVERIFY(!older.supersededTaskFields);
    }

    void supersessionStillHolds()
    {
        RejectedWrite r = RejectedWrite::make(taskUpdate({{"title", "a"}}), QString(), QDateTime::currentDateTimeUtc());
        QVERIFY(TaskWriteProjection::supersessionStillHolds(r, {}, std::nullopt));
        r.supersededFields = std::set<QString>{QStringLiteral("title")};
        QVERIFY(!TaskWriteProjection::supersessionStillHolds(r, {}, std::nullopt));
        QVERIFY(!TaskWriteProjection::supersessionStillHolds(r, {}, kUser));
        QVERIFY(TaskWriteProjection::supersessionStillHolds(r, {taskUpdate({{"title", "c"}})}, kUser));
    }
};

QTEST_GUILESS_MAIN(WriteQueueRecordsTest)
#include "tst_writequeue_records.moc"
