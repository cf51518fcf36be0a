#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/WriteJournal.h"
#include "tests/support/DeepJson.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TempHome.h"

#include <QtCore/QFile>
#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

PendingWrite makeWrite(const QString &table = QStringLiteral("subtasks"), json payload = json{{"v", 1}})
{
    return PendingWrite::make(QUuid::createUuid(), table, WriteOp::insert, {}, {}, {}, std::move(payload));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray lineOf(const WriteJournalEntry &e) { return *e.line(); }

} // namespace

class WriteQueueJournalTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    int m_counter = 0;

    std::shared_ptr<WriteJournal> open(std::optional<WriteJournal::TestHooks> hooks = {})
    {
        return WriteJournal::open(QStringLiteral("writequeue_T%1").arg(++m_counter), m_home->path(), std::move(hooks));
    }

private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup()
    {
        WriteJournal::queue().waitForIdle();
        m_home.reset();
    }

    void lineFormat()
    {
        const auto w = makeWrite();
        const auto line = lineOf(WriteJournalEntry::done({w.id}));
        QCOMPARE(line, QByteArray("{\"done\":{\"_0\":[\"") + wire::uuidText(w.id).toLatin1() + "\"]}}\n");
        QVERIFY(!WriteJournalEntry::fromJson(json::parse(R"({"add":{"_0":{}},"done":{"_0":[]}})")));
        QVERIFY(!WriteJournalEntry::fromJson(json::parse(R"({"other":{"_0":[]}})")));
    }

    void pathIsUnderPactedFolder()
    {
        const auto j = open();
        QCOMPARE(j->path(), m_home->path() + QStringLiteral("/Pacted/") + j->name() + QStringLiteral(".journal"));
        const QUuid user = QUuid::fromString(QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));
        QCOMPARE(WriteJournal::journalName(user), QStringLiteral("writequeue_AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
    }

    void foldAddDoneRejected()
    {
        const auto a = makeWrite(), b = makeWrite();
        auto a2 = a;
        a2.payload = json{{"v", 2}};
        QByteArray bytes = lineOf(WriteJournalEntry::add(a)) + lineOf(WriteJournalEntry::add(b)) + "\n"
            + lineOf(WriteJournalEntry::add(a2));
        auto r = WriteJournal::foldLines(bytes, std::nullopt);
        QVERIFY(r.integrityVerified);
        QCOMPARE(r.writes.size(), size_t(2));
        QCOMPARE(r.writes[0].id, a.id); // a re-add keeps its place
        QCOMPARE(*r.writes[0].payload, json({{"v", 2}}));

        bytes += lineOf(WriteJournalEntry::done({a.id}));
        r = WriteJournal::foldLines(bytes, std::nullopt);
        QCOMPARE(r.writes.size(), size_t(1));
        QCOMPARE(r.writes[0].id, b.id);

        // A done line prunes the order list: added again, the write is listed once, last.
        bytes += lineOf(WriteJournalEntry::add(a));
        r = WriteJournal::foldLines(bytes, std::nullopt);
        QCOMPARE(r.writes.size(), size_t(2));
        QCOMPARE(r.writes[1].id, a.id);

        auto c = makeWrite();
        c.supersededTaskFields = std::set<QString>{QStringLiteral("title")};
        bytes += lineOf(WriteJournalEntry::add(c))
            + lineOf(WriteJournalEntry::rejection(RejectedWrite::make(makeWrite() = c, QStringLiteral("no"), QDateTime::currentDateTimeUtc())));
        r = WriteJournal::foldLines(bytes, std::nullopt);
        QCOMPARE(r.rejected.size(), size_t(1));
        QVERIFY(r.rejected[0].supersededFields->count(QStringLiteral("title")));
        QVERIFY(std::none_of(r.writes.begin(), r.writes.end(), [&](const PendingWrite &w) { return w.id == c.id; }));

        bytes += lineOf(WriteJournalEntry::done({c.id}));
        QVERIFY(WriteJournal::foldLines(bytes, std::nullopt).rejected.empty());
    }

    // Replay reads numbers as they were written: integers stay integers, doubles doubles.
    void foldKeepsNumberKinds()
    {
        json payload = json::object();
        payload["int"] = 2;
        payload["negative"] = -3;
        payload["double"] = 2.0;
        payload["large"] = 18446744073709551615ull;
        payload["nested"] = json{{"list", json::array({1, 1.5})}};
        const auto w = makeWrite(QStringLiteral("subtasks"), payload);
        const auto r = WriteJournal::foldLines(lineOf(WriteJournalEntry::add(w)), std::nullopt);
        QCOMPARE(r.writes.size(), size_t(1));
        const json &back = *r.writes[0].payload;
        QCOMPARE(QByteArray::fromStdString(back.dump()), QByteArray::fromStdString(payload.dump()));
        QVERIFY(back["int"].is_number_integer() && back["negative"].is_number_integer());
        QVERIFY(back["large"].is_number_unsigned());
        QVERIFY(back["double"].is_number_float() && back["nested"]["list"][1].is_number_float());
        QVERIFY(back["nested"]["list"][0].is_number_integer());
    }

    // A line holding a value nested deeper than anything written (a corrupted or planted
    // file) is skipped like a line that is not JSON; the lines around it replay.
    void aLineNestedTooDeepIsSkipped_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("kept");
        QTest::newRow("shallow") << 10 << true;
        QTest::newRow("30,000 levels") << 30'000 << false;
    }

    void aLineNestedTooDeepIsSkipped()
    {
        QFETCH(int, levels);
        QFETCH(bool, kept);
        const auto a = makeWrite(), deep = makeWrite(), b = makeWrite();
        QByteArray middle = lineOf(WriteJournalEntry::add(deep));
        QVERIFY(middle.contains("{\"v\":1}"));
        middle.replace("{\"v\":1}", test::nestedObjects(levels));
        const QByteArray bytes = lineOf(WriteJournalEntry::add(a)) + middle + lineOf(WriteJournalEntry::add(b));
        const auto r = WriteJournal::foldLines(bytes, std::nullopt);
        QCOMPARE(r.integrityVerified, kept);
        QCOMPARE(r.writes.size(), size_t(kept ? 3 : 2));
        QCOMPARE(r.writes.front().id, a.id);
        QCOMPARE(r.writes.back().id, b.id);
    }

    void tornTailIsReportedThenRepairedBeforeAppend()
    {
        const auto j = open();
        const auto a = makeWrite(), b = makeWrite();
        QVERIFY(j->appendAndFlush(WriteJournalEntry::add(a)).result());
        QByteArray bytes = readFile(j->path());
        bytes += lineOf(WriteJournalEntry::add(b)).left(20); // crash in the middle of a line
        writeFile(j->path(), bytes);

        // The next start opens the journal afresh.
        const auto reopened = WriteJournal::open(j->name(), m_home->path());
        auto r = reopened->replay(std::nullopt);
        QVERIFY(!r.integrityVerified);
        QCOMPARE(r.writes.size(), size_t(1));

        const auto c = makeWrite();
        QVERIFY(reopened->appendAndFlush(WriteJournalEntry::add(c)).result());
        r = reopened->replay(std::nullopt);
        QVERIFY(r.integrityVerified); // the fragment is gone, c was not glued to it
        QCOMPARE(r.writes.size(), size_t(2));
        QCOMPARE(r.writes[1].id, c.id);
    }

    void missingEmptyAndUnreadableFiles()
    {
        const auto j = open();
        auto r = j->replay(std::nullopt);
        QVERIFY(r.integrityVerified && r.writes.empty());
        writeFile(j->path(), QByteArray());
        QVERIFY(j->replay(std::nullopt).integrityVerified);
        auto fs = test::FaultyFileSystem::install();
        (*fs)->failAll(test::FaultyFileSystem::Op::Read);
        r = j->replay(std::nullopt);
        QVERIFY(!r.integrityVerified);
    }

    void durableAppendHooks()
    {
        WriteJournal::TestHooks failing;
        failing.failDurableAppend = true;
        const auto j = open(failing);
        QVERIFY(!j->appendAndFlush(WriteJournalEntry::add(makeWrite())).result());
        QVERIFY(!QFile::exists(j->path()));
        QVERIFY(!j->rewrite({makeWrite()}, {}).result());

        WriteJournal::TestHooks lost;
        lost.suppressDurableAcknowledgment = true;
        const auto k = open(lost);
        const auto a = makeWrite(), b = makeWrite();
        QVERIFY(!k->appendAndFlush(WriteJournalEntry::add(a)).result());
        QVERIFY(k->appendAndFlush(WriteJournalEntry::add(b)).result());
        QCOMPARE(k->replay(std::nullopt).writes.size(), size_t(2));
    }

    void failedFsyncLeavesNothingHalfDone()
    {
        const auto j = open();
        const auto a = makeWrite();
        QVERIFY(j->appendAndFlush(WriteJournalEntry::add(a)).result());
        auto fs = test::FaultyFileSystem::install();
        (*fs)->failNth(test::FaultyFileSystem::Op::Sync, 1);
        QVERIFY(!j->appendAndFlush(WriteJournalEntry::add(makeWrite())).result());
        (*fs)->failNth(test::FaultyFileSystem::Op::Write, 1, test::FaultyFileSystem::Fault::Tear);
        QVERIFY(!j->appendAndFlush(WriteJournalEntry::add(makeWrite())).result());
        const auto r = j->replay(std::nullopt);
        QVERIFY(r.integrityVerified);
        QCOMPARE(r.writes.size(), size_t(1));
    }

    void compactAndRewriteReplaceAtomically()
    {
        const auto j = open();
        for (int i = 0; i < 3; ++i)
            j->append(WriteJournalEntry::add(makeWrite()));
        const auto keep = makeWrite();
        const auto refused = RejectedWrite::make(makeWrite(), QStringLiteral("x"), QDateTime::currentDateTimeUtc());
        j->compact({keep}, {refused});
        auto r = j->replay(std::nullopt);
        QCOMPARE(r.writes.size(), size_t(1));
        QCOMPARE(r.rejected.size(), size_t(1));
        // A failed rename keeps the old file whole.
        auto fs = test::FaultyFileSystem::install();
        (*fs)->failNth(test::FaultyFileSystem::Op::Rename, 1);
        QVERIFY(!j->rewrite({}, {}).result());
        QCOMPARE(j->replay(std::nullopt).writes.size(), size_t(1));
        QVERIFY(j->rewrite({}, {}).result());
        QCOMPARE(readFile(j->path()), QByteArray());
    }

    void signOutDiscard()
    {
        WriteJournal::TestHooks hooks;
        QString seen;
        hooks.beforeSignOutDiscard = [&seen](const QString &path) { seen = path; };
        const auto j = open(hooks);
        QVERIFY(j->discardForSignOut().result()); // no file yet: an empty journal
        QVERIFY(QFile::exists(j->path()));
        QCOMPARE(seen, j->path());
        QVERIFY(j->appendAndFlush(WriteJournalEntry::add(makeWrite())).result());
        QVERIFY(j->discardForSignOut().result());
        QCOMPARE(readFile(j->path()), QByteArray());
        QVERIFY(!QFile::exists(j->path() + QStringLiteral(".signout-recovery")));
    }

    void interruptedDiscardRestoresAtReplay()
    {
        const auto j = open();
        const auto a = makeWrite();
        QVERIFY(j->appendAndFlush(WriteJournalEntry::add(a)).result());
        const QByteArray before = readFile(j->path());
        // A process that died after the recovery copy and the new contents were written.
        writeFile(j->path() + QStringLiteral(".signout-recovery"), before);
        writeFile(j->path(), QByteArray());
        const auto r = j->replay(std::nullopt);
        QCOMPARE(r.writes.size(), size_t(1));
        QCOMPARE(readFile(j->path()), before);
        QVERIFY(!QFile::exists(j->path() + QStringLiteral(".signout-recovery")));
    }

    void invalidation()
    {
        const auto j = open();
        QVERIFY(j->appendAndFlush(WriteJournalEntry::add(makeWrite())).result());
        QVERIFY(WriteJournal::invalidatePermanently(j->name(), m_home->path()).result());
        QVERIFY(!QFile::exists(j->path()));
        QVERIFY(!j->appendAndFlush(WriteJournalEntry::add(makeWrite())).result());
        j->append(WriteJournalEntry::add(makeWrite()));
        QVERIFY(!j->discardForSignOut().result());
        const auto later = WriteJournal::open(j->name(), m_home->path());
        const auto r = later->replay(std::nullopt);
        QVERIFY(r.integrityVerified && r.writes.empty());
        QVERIFY(!QFile::exists(j->path()));

        WriteJournal::TestHooks hooks;
        const auto k = open();
        QVERIFY(k->appendAndFlush(WriteJournalEntry::add(makeWrite())).result());
        hooks.removalFailurePaths = {k->path()};
        QVERIFY(!WriteJournal::invalidatePermanently(k->name(), m_home->path(), hooks).result());
    }

    void legacyJournalIsCopied()
    {
        const QString name = QStringLiteral("writequeue_LEGACY");
        QVERIFY(QDir().mkpath(m_home->path() + QStringLiteral("/Ondrel")));
        const QString legacy = m_home->path() + QStringLiteral("/Ondrel/") + name + QStringLiteral(".journal");
        writeFile(legacy, lineOf(WriteJournalEntry::add(makeWrite())));
        const auto j = WriteJournal::open(name, m_home->path());
        QCOMPARE(j->replay(std::nullopt).writes.size(), size_t(1));
        QVERIFY(QFile::exists(legacy));
        QCOMPARE(FileSystem::shared().permissions(j->path()).value(), 0600);
    }
};

QTEST_GUILESS_MAIN(WriteQueueJournalTest)
#include "tst_writequeue_journal.moc"
