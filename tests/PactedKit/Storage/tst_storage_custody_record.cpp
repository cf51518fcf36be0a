#include "PactedKit/Storage/NoteCustodyRecord.h"
#include "PactedKit/Storage/NoteCustodySignal.h"
#include "PactedKit/Storage/NoteLocalCustody.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

namespace {

const char *kBase = R"({"entryID":"aaaaaaaa-0000-4000-8000-000000000001","ownerID":"bbbbbbbb-0000-4000-8000-000000000002",
"noteID":"cccccccc-0000-4000-8000-000000000003","localRevision":3,
"content":{"schema":"pacted.doc/1","doc":{"type":"doc","blocks":[]}},
"routeAtCommit":{"kind":"unknown"},"committedAt":786000000.25)";

nlohmann::json line(const std::string &more = {})
{
    return nlohmann::json::parse(std::string(kBase) + more + "}");
}

NoteCustodyRecord decoded(const nlohmann::json &j)
{
    auto r = NoteCustodyRecord::fromJson(j);
    if (!r)
        qFatal("does not decode: %s", qPrintable(r.error().description()));
    return *r;
}

NoteCustodyRecord rec(const QUuid &owner, const QUuid &note, qint64 rev, NoteCustodyRecord::Kind kind,
                      std::optional<QUuid> writeID = {})
{
    NoteCustodyRecord r;
    r.entryID = QUuid::createUuid();
    r.ownerID = owner;
    r.noteID = note;
    r.localRevision = rev;
    r.kind = kind;
    r.writeID = writeID;
    return r;
}

} // namespace

class CustodyRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultsWhenKindAndSchemaAreMissing()
    {
        const auto r = decoded(line());
        QVERIFY(r.kind.is(NoteCustodyRecord::KnownKind::commit));
        QCOMPARE(r.schema, QStringLiteral("pacted.note-custody/1"));
        QVERIFY(r.isRecognized());
        QVERIFY(r.committedAt == 786000000.25);
    }

    void unknownKindIsKeptAndWrittenBack()
    {
        const auto r = decoded(line(R"(,"kind":"archived")"));
        QVERIFY(r.kind.isUnrecognized());
        QVERIFY(!r.isRecognized());
        QVERIFY(r.toJson()["kind"] == nlohmann::json("archived"));
    }

    void routes_data()
    {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<bool>("recognized");
        QTest::newRow("shared 7") << QByteArray(R"({"kind":"shared","baseRevision":7})") << true;
        QTest::newRow("private") << QByteArray(R"({"kind":"privateRow"})") << true;
        QTest::newRow("shared without base") << QByteArray(R"({"kind":"shared"})") << false;
        QTest::newRow("fractional base") << QByteArray(R"({"kind":"shared","baseRevision":7.5})") << false;
        QTest::newRow("text base") << QByteArray(R"({"kind":"shared","baseRevision":"7"})") << false;
        QTest::newRow("huge base") << QByteArray(R"({"kind":"shared","baseRevision":1e30})") << false;
        QTest::newRow("numeric kind") << QByteArray(R"({"kind":3})") << false;
        QTest::newRow("empty") << QByteArray(R"({})") << false;
        QTest::newRow("other") << QByteArray(R"({"kind":"relay","via":[1,null]})") << false;
    }
    void routes()
    {
        QFETCH(QByteArray, route);
        QFETCH(bool, recognized);
        auto j = line();
        j["routeAtCommit"] = nlohmann::json::parse(route.toStdString());
        const auto rr = decoded(j);
        QCOMPARE(rr.isRecognized(), recognized);
        // Written back as read.
        QVERIFY(rr.toJson()["routeAtCommit"] == nlohmann::json::parse(route.toStdString()));
        QVERIFY(decoded(rr.toJson()) == rr);
    }

    void unknownMembersAreKeptInOrder()
    {
        const auto r = decoded(line(R"(,"zeta":true,"note":{"a":[1,null]},"big":18446744073709551615)"));
        QCOMPARE(r.extra.size(), 3u);
        const std::string text = r.toJson().dump();
        QVERIFY(text.find(R"("note":{"a":[1,null]})") != std::string::npos);
        QVERIFY(text.find("18446744073709551615") != std::string::npos);
        QVERIFY(text.find("\"big\"") < text.find("\"note\"") && text.find("\"note\"") < text.find("\"zeta\""));
        // An extra under a known name never overrides the field.
        auto clash = r;
        clash.extra[QStringLiteral("kind")] = "held";
        QVERIFY(clash.toJson()["kind"] == nlohmann::json("commit"));
    }

    void uuidsReadAnyCaseAndWriteUpper()
    {
        auto j = line();
        j["noteID"] = "cccccccc-0000-4000-8000-00000000000a";
        const auto r = decoded(j);
        QVERIFY(r.toJson()["noteID"] == nlohmann::json("CCCCCCCC-0000-4000-8000-00000000000A"));
    }

    void nullDailyKeyIsAbsent()
    {
        const auto r = decoded(line(R"(,"dailyKey":null)"));
        QVERIFY(!r.dailyKey);
        QVERIFY(!r.toJson().contains("dailyKey"));
    }

    void invalidLines_data()
    {
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QByteArray>("set");
        QTest::newRow("no committedAt") << "committedAt" << QByteArray();
        QTest::newRow("no content") << "content" << QByteArray();
        QTest::newRow("no entryID") << "entryID" << QByteArray();
        QTest::newRow("route not object") << "" << QByteArray(R"({"routeAtCommit":"shared"})");
        QTest::newRow("kind not string") << "" << QByteArray(R"({"kind":3})");
        QTest::newRow("bad uuid") << "" << QByteArray(R"({"ownerID":"nope"})");
        QTest::newRow("fractional revision") << "" << QByteArray(R"({"localRevision":2.5})");
        QTest::newRow("bad document") << "" << QByteArray(R"({"content":{"doc":5}})");
    }
    void invalidLines()
    {
        QFETCH(QString, remove);
        QFETCH(QByteArray, set);
        auto j = line();
        if (!remove.isEmpty())
            j.erase(remove.toStdString());
        if (!set.isEmpty())
            j.update(nlohmann::json::parse(set.toStdString()));
        QVERIFY(!NoteCustodyRecord::fromJson(j));
    }

    void baseRevisionTravelsAsDouble()
    {
        auto r = decoded(line());
        r.routeAtCommit = NoteCustodyRecord::RouteAtCommit::shared((qint64(1) << 53) + 1);
        const auto back = decoded(nlohmann::json::parse(r.toJson().dump()));
        QCOMPARE(back.routeAtCommit.baseRevision, qint64(1) << 53);
    }

    // ---- signals

    void signalDeliversOnceInOrder()
    {
        auto signal = NoteCustodySignal<int>::make();
        QList<int> order;
        for (int i = 0; i < 3; ++i)
            signal->onResolved([&, i](const int &v) { order << i * 100 + v; });
        auto task = signal->value();
        signal->resolve(7);
        signal->resolve(8);
        QCOMPARE(order, (QList<int>{7, 107, 207}));
        QCOMPARE(QCoro::waitFor(std::move(task)), 7);
        QCOMPARE(QCoro::waitFor(signal->value()), 7);
        const PendingNoteCustodyCommit refused{NoteCustodySignal<NoteCustodyCommitOutcome>::resolved(NoteCustodyCommitOutcome::empty())};
        QVERIFY(!QCoro::waitFor(refused.receipt()));
    }

    void signalResolvedFromAnotherThread()
    {
        for (int round = 0; round < 50; ++round) {
            auto signal = NoteCustodySignal<int>::make();
            std::atomic<int> calls = 0;
            std::thread resolver([&] { signal->resolve(round); });
            signal->onResolved([&](const int &) { ++calls; });
            resolver.join();
            QCOMPARE(calls.load(), 1);
        }
    }

    // ---- compaction filter

    void compactionKeepsWhatReplayNeeds()
    {
        const QUuid owner = QUuid::createUuid(), other = QUuid::createUuid();
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(), d = QUuid::createUuid();
        const QUuid w1 = QUuid::createUuid(), w2 = QUuid::createUuid();
        using K = NoteCustodyRecord::KnownKind;
        std::vector<NoteCustodyRecord> records{
            rec(owner, a, 3, K::commit), rec(owner, a, 3, K::handOffIntent, w1), rec(owner, a, 3, K::handedOff, w1), // 0-2
            rec(owner, b, 2, K::handedOff, w2), rec(owner, b, 3, K::commit),                                        // 3-4
            rec(other, a, 9, K::commit),                                                                          // 5
            rec(owner, c, 5, K::commit), rec(owner, c, 5, K::dropped),                                            // 6-7
            rec(owner, d, 1, NoteCustodyRecord::Kind::unrecognized(QStringLiteral("archived"))),                   // 8
            rec(owner, c, 6, K::commit),                                                                          // 9
            rec(owner, d, 2, K::held), rec(owner, d, 2, K::handedOff, w1),                                        // 10-11
        };
        NoteCustodyCompaction keep{owner, {{c, 5}, {d, 9}}, {}};
        auto survivors = keep.survivors(records);
        QList<qsizetype> kept;
        for (const auto &s : survivors)
            kept << std::find(records.begin(), records.end(), s) - records.begin();
        // a: newest is handedOff; b: commit r3 newest, handedOff r2 kept (w2 not absent);
        // other owner gone; c <= 5 covered; unknown kind kept although covered; d's recognized ones covered.
        QCOMPARE(kept, (QList<qsizetype>{2, 3, 4, 8, 9}));

        NoteCustodyCompaction absent{owner, {}, {w2}};
        survivors = absent.survivors(records);
        kept.clear();
        for (const auto &s : survivors)
            kept << std::find(records.begin(), records.end(), s) - records.begin();
        // b's older handedOff goes once w2 is absent; c: only its newest revision stays;
        // d: held and handedOff share rank 3, the later line wins and the held one goes.
        QCOMPARE(kept, (QList<qsizetype>{2, 4, 8, 9, 11}));
    }
};

QTEST_GUILESS_MAIN(CustodyRecordTest)
#include "tst_storage_custody_record.moc"
