#include "PactedKit/Storage/DurableNDJSONJournal.h"
#include "PactedKit/Storage/JournalCheckpoint.h"
#include "tests/PactedKit/Storage/StorageFaultyFileSystem.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <map>
#include <sys/stat.h>

using namespace pacted;
using pacted::test::ScopedFaultyFileSystem;
using pacted::test::StorageFaultyFileSystem;

namespace {

struct Item {
    int n = 0;
    QString text;
    bool operator==(const Item &) const = default;

    nlohmann::json toJson() const { return {{"n", n}, {"text", text.toStdString()}}; }
    static std::optional<Item> fromJson(const nlohmann::json &j)
    {
        if (!j.is_object() || !j.contains("n") || !j["n"].is_number_integer())
            return std::nullopt;
        Item item;
        item.n = j["n"].get<int>();
        if (j.contains("text") && j["text"].is_string())
            item.text = QString::fromStdString(j["text"].get<std::string>());
        return item;
    }
};

struct RawItem {
    std::string bytes;
    nlohmann::json toJson() const { return {{"raw", bytes}}; }
    static RawItem fromJson(const nlohmann::json &j) { return RawItem{j.at("raw").get<std::string>()}; }
};

using Journal = DurableNDJSONJournal<Item>;
using State = Journal::ReplayState;

QByteArray line(int n, const QString &text = QStringLiteral("x"))
{
    return QByteArray::fromStdString(Item{n, text}.toJson().dump()) + '\n';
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

std::vector<Item> items(std::initializer_list<int> ns)
{
    std::vector<Item> out;
    for (int n : ns)
        out.push_back(Item{n, QStringLiteral("x")});
    return out;
}

std::optional<JournalCheckpoint> checkpointOnDisk(const Journal &j)
{
    return JournalCheckpoint::decode(readFile(j.checkpointURL()));
}

int mode(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

} // namespace

class JournalTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path(const QString &name = QStringLiteral("j.ndjson")) const { return m_dir.filePath(name); }

private slots:
    void init()
    {
        for (const QString &entry : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_dir.filePath(entry));
    }

    void absentFileReplaysEmptyAndFirstAppendCreatesIt()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QCOMPARE(j.replayJournal(), State::readable({}));
        QVERIFY(!QFile::exists(j.fileURL()));
        QVERIFY(!QFile::exists(j.checkpointURL()));

        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("a")}));
        QCOMPARE(readFile(j.fileURL()), line(1, QStringLiteral("a")));
        const auto cp = checkpointOnDisk(j);
        QVERIFY(cp);
        QCOMPARE(cp->validatedOffset, std::uint64_t(line(1, QStringLiteral("a")).size()));
        QCOMPARE(mode(j.fileURL()), 0600);
        QCOMPARE(mode(j.checkpointURL()), 0600);
        QCOMPARE(mode(j.lockURL()), 0600);
        // No temp file is left behind by the atomic writes.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")).size(), 0);
    }

    void emptyFileGetsZeroCheckpoint()
    {
        writeFile(path(), {});
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::failClosed);
        QCOMPARE(j.replayJournal(), State::readable({}));
        const auto cp = checkpointOnDisk(j);
        QVERIFY(cp);
        QCOMPARE(cp->validatedOffset, 0u);
        QCOMPARE(cp->tailByteCount, 0u);
        QCOMPARE(cp->tailDigest, 14695981039346656037ull);

        // A fresh instance validates it without reading a byte of the journal.
        Journal again(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::failClosed);
        QVERIFY(again.appendJournalRecord(Item{1, QStringLiteral("x")}));
        QCOMPARE(again.readStats().fullFileReads, 0);
        QCOMPARE(again.readStats().suffixReads, 1); // only the read that builds the next checkpoint
    }

    void appendAfterCleanReplayReadsOnlyTheCheckpointWindow()
    {
        writeFile(path(), line(1) + line(2));
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QCOMPARE(j.replayJournal(), State::readable(items({1, 2})));
        const auto before = j.readStats();
        QCOMPARE(before.fullFileReads, 1);
        QVERIFY(j.appendJournalRecord(Item{3, QStringLiteral("x")}));
        const auto after = j.readStats();
        QCOMPARE(after.fullFileReads, 1);
        QCOMPARE(after.suffixReads - before.suffixReads, 2); // validation + next checkpoint
        QVERIFY(after.suffixBytesRead - before.suffixBytesRead <= 1024);
        QCOMPARE(j.replayJournal(), State::readable(items({1, 2, 3})));
    }

    // The cost of an append stays flat as the file grows.
    void appendCostDoesNotGrowWithTheFile()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        std::vector<Item> many;
        const QString filler(200, QLatin1Char('y'));
        for (int i = 0; i < 3000; ++i)
            many.push_back(Item{i, filler});
        QVERIFY(j.rewriteJournal(many));
        QVERIFY(QFileInfo(j.fileURL()).size() > 600 * 1000);

        Journal reopened(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QCOMPARE(reopened.replayJournal().records.size(), many.size());
        const auto base = reopened.readStats();
        for (int i = 0; i < 50; ++i)
            QVERIFY(reopened.appendJournalRecord(Item{3000 + i, filler}));
        const auto end = reopened.readStats();
        QCOMPARE(end.fullFileReads, base.fullFileReads);
        QVERIFY(end.suffixBytesRead - base.suffixBytesRead <= 50 * 1024);

        // A fresh instance with no replay at all reads the checkpoint file, not the journal.
        Journal cold(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(cold.appendJournalRecord(Item{9999, filler}));
        QCOMPARE(cold.readStats().fullFileReads, 0);
        QVERIFY(cold.readStats().suffixBytesRead <= 1024);
    }

    void unterminatedLastLine_data()
    {
        QTest::addColumn<int>("policy");
        QTest::newRow("repair") << int(DurableNDJSONTailPolicy::repairFinalFragment);
        QTest::newRow("failClosed") << int(DurableNDJSONTailPolicy::failClosed);
    }
    void unterminatedLastLine()
    {
        QFETCH(int, policy);
        QByteArray bytes = line(1) + line(2);
        bytes.chop(1);
        writeFile(path(), bytes);
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy(policy));
        QCOMPARE(j.replayJournal(), State::readable(items({1, 2})));
        QVERIFY(!QFile::exists(j.checkpointURL()));
        const bool appended = j.appendJournalRecord(Item{3, QStringLiteral("x")});
        if (DurableNDJSONTailPolicy(policy) == DurableNDJSONTailPolicy::repairFinalFragment) {
            QVERIFY(appended);
            QCOMPARE(readFile(path()), line(1) + line(2) + line(3));
        } else {
            QVERIFY(!appended);
            QCOMPARE(readFile(path()), bytes);
        }
    }

    // A fragment without its line feed, or a last line that lost an earlier page to a power
    // cut (zeros; the line was never acknowledged): a torn tail either way, not a corruption.
    void tornFragment_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<QByteArray>("tail");
        QByteArray lostPage = line(3, QString(3000, QLatin1Char('t')));
        lostPage.replace(2, 1000, QByteArray(1000, '\0'));
        for (const auto &[name, policy] : {std::pair{"repair", DurableNDJSONTailPolicy::repairFinalFragment},
                                           std::pair{"failClosed", DurableNDJSONTailPolicy::failClosed}}) {
            QTest::addRow("%s, fragment", name) << int(policy) << QByteArray("{\"n\":3,\"te");
            QTest::addRow("%s, last line with a lost page", name) << int(policy) << lostPage;
        }
    }
    void tornFragment()
    {
        QFETCH(int, policy);
        QFETCH(QByteArray, tail);
        const QByteArray bytes = line(1) + line(2) + tail;
        writeFile(path(), bytes);
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy(policy));
        QCOMPARE(j.replayJournal(), State::readable(items({1, 2})));
        QVERIFY(!QFile::exists(j.checkpointURL()));
        const bool appended = j.appendJournalRecord(Item{4, QStringLiteral("x")});
        if (DurableNDJSONTailPolicy(policy) == DurableNDJSONTailPolicy::repairFinalFragment) {
            QVERIFY(appended);
            QCOMPARE(readFile(path()), line(1) + line(2) + line(4));
        } else {
            QVERIFY(!appended);
            QCOMPARE(readFile(path()), bytes);
        }
    }

    // An acknowledged line that a valid checkpoint vouches for stays a corruption when it is
    // damaged later, even as the last line.
    void acknowledgedLastLineDamagedLaterIsCorrupt()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("x")}));
        QVERIFY(j.appendJournalRecord(Item{2, QString(2000, QLatin1Char('t'))}));
        QByteArray bytes = readFile(path());
        // Zeros early in the long line, before the bytes the checkpoint's digest covers.
        bytes.replace(line(1).size() + 2, 100, QByteArray(100, '\0'));
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(bytes), bytes.size());
        f.close();
        Journal fresh(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QCOMPARE(fresh.replayJournal(), State::corrupt());
        QCOMPARE(readFile(path()), bytes);
    }

    // A torn tail written after a checkpoint is found from the checkpoint on, without a whole read.
    void tornTailAfterCheckpointIsRepairedFromTheSuffix()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("x")}));
        QFile f(path());
        QVERIFY(f.open(QIODevice::Append));
        f.write("{\"n\":2,");
        f.close();
        QVERIFY(j.appendJournalRecord(Item{3, QStringLiteral("x")}));
        QCOMPARE(j.readStats().fullFileReads, 0);
        QCOMPARE(readFile(path()), line(1) + line(3));
    }

    void corruptContent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("two feeds in a row") << (line(1) + "\n" + line(2));
        QTest::newRow("feed first") << ("\n" + line(1));
        QTest::newRow("bad middle line") << (line(1) + "{not json}\n" + line(2));
        QTest::newRow("wrong record shape") << (line(1) + "{\"m\":1}\n" + line(2));
        QTest::newRow("middle line with a page of zeros") << (line(1) + "{\"n\":" + QByteArray(8, '\0') + "}\n" + line(2));
    }
    void corruptContent()
    {
        QFETCH(QByteArray, bytes);
        writeFile(path(), bytes);
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QCOMPARE(j.replayJournal(), State::corrupt());
        QVERIFY(!QFile::exists(j.checkpointURL()));
        QVERIFY(!j.appendJournalRecord(Item{9, QStringLiteral("x")}));
        bool called = false;
        QVERIFY(!j.transformJournal([&](std::vector<Item> r) {
            called = true;
            return r;
        }));
        QVERIFY(!called);
        QCOMPARE(readFile(path()), bytes);
    }

    void carriageReturnIsPartOfTheLine()
    {
        writeFile(path(), QByteArray("{\"n\":1}\r\n"));
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        // JSON allows trailing whitespace, so the record decodes with its carriage return.
        QCOMPARE(j.replayJournal().records.size(), 1u);
    }

    void replacedFileInvalidatesCheckpoint()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("x")}));
        // Same bytes, new inode.
        const QByteArray bytes = readFile(path());
        writeFile(path(QStringLiteral("copy")), bytes);
        QVERIFY(::rename(QFile::encodeName(path(QStringLiteral("copy"))).constData(),
                         QFile::encodeName(path()).constData()) == 0);
        Journal fresh(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(fresh.appendJournalRecord(Item{2, QStringLiteral("x")}));
        QCOMPARE(fresh.readStats().fullFileReads, 1);
        QCOMPARE(fresh.replayJournal(), State::readable(items({1, 2})));
    }

    void linesAppendedBehindTheJournalsBackAreValidated()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("x")}));
        QFile f(path());
        QVERIFY(f.open(QIODevice::Append));
        f.write(line(2));
        f.close();
        const auto before = j.readStats();
        QVERIFY(j.appendJournalRecord(Item{3, QStringLiteral("x")}));
        QCOMPARE(j.readStats().fullFileReads, before.fullFileReads);
        QCOMPARE(j.replayJournal(), State::readable(items({1, 2, 3})));

        // A bad line behind the checkpoint makes the append refuse.
        QVERIFY(f.open(QIODevice::Append));
        f.write("garbage\n");
        f.close();
        QVERIFY(!j.appendJournalRecord(Item{4, QStringLiteral("x")}));
    }

    void rewriteAndTransform()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::failClosed);
        QVERIFY(j.rewriteJournal({}));
        QCOMPARE(readFile(path()), QByteArray());
        QCOMPARE(checkpointOnDisk(j)->validatedOffset, 0u);

        QVERIFY(j.rewriteJournal(items({1, 2, 3})));
        QVERIFY(j.transformJournal([](std::vector<Item> r) {
            r.erase(r.begin());
            return r;
        }));
        QCOMPARE(readFile(path()), line(2) + line(3));
        // The rewrite's checkpoint covers the new content: the next append reads no whole file.
        Journal fresh(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::failClosed);
        QVERIFY(fresh.appendJournalRecord(Item{4, QStringLiteral("x")}));
        QCOMPARE(fresh.readStats().fullFileReads, 0);
    }

    void encodingFailureWritesNothing()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("x")}));
        const QByteArray before = readFile(path());
        // Bytes that are not UTF-8 make the JSON encoder fail.
        DurableNDJSONJournal<RawItem> raw(path(), QStringLiteral("raw"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(!raw.appendJournalRecord(RawItem{std::string("\xff\xfe")}));
        QVERIFY(!raw.rewriteJournal({RawItem{"ok"}, RawItem{std::string("\xff")}}));
        QCOMPARE(readFile(path()), before);
    }

    // ---- fault injection

    void failedSyncReportsFalseAndTheNextAppendRecovers()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("x")}));
        ScopedFaultyFileSystem fs;
        fs->add({StorageFaultyFileSystem::Op::sync, QStringLiteral("j.ndjson"), 1, EIO});
        QVERIFY(!j.appendJournalRecord(Item{2, QStringLiteral("x")}));
        QVERIFY(j.appendJournalRecord(Item{3, QStringLiteral("x")}));
        // The unsynced line may well be in the file; nothing that was acknowledged is lost.
        const auto records = j.replayJournal().records;
        QVERIFY(records.front() == items({1}).front());
        QVERIFY(records.back() == items({3}).front());
    }

    void tornWriteIsCutByTheNextAppend()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("x")}));
        ScopedFaultyFileSystem fs;
        fs->add({StorageFaultyFileSystem::Op::write, QStringLiteral("j.ndjson"), 1, ENOSPC, 5});
        QVERIFY(!j.appendJournalRecord(Item{2, QStringLiteral("x")}));
        QCOMPARE(readFile(path()), line(1) + line(2).left(5));
        QCOMPARE(j.replayJournal(), State::readable(items({1})));
        QVERIFY(j.appendJournalRecord(Item{3, QStringLiteral("x")}));
        QCOMPARE(readFile(path()), line(1) + line(3));
    }

    void diskFullUnderFailClosedLeavesTheTornBytes()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::failClosed);
        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("x")}));
        {
            ScopedFaultyFileSystem fs;
            fs->add({StorageFaultyFileSystem::Op::write, QStringLiteral("j.ndjson"), 1, ENOSPC, 3});
            QVERIFY(!j.appendJournalRecord(Item{2, QStringLiteral("x")}));
        }
        const QByteArray torn = readFile(path());
        QVERIFY(!j.appendJournalRecord(Item{3, QStringLiteral("x")}));
        QCOMPARE(readFile(path()), torn);
        // Only a rewrite makes the file clean again.
        QVERIFY(j.rewriteJournal(j.replayJournal().records));
        QVERIFY(j.appendJournalRecord(Item{3, QStringLiteral("x")}));
        QCOMPARE(j.replayJournal(), State::readable(items({1, 3})));
    }

    void failedCheckpointWriteLeavesTheLineReplayable()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("x")}));
        ScopedFaultyFileSystem fs;
        bool lineSynced = false;
        bool checkpointAfterLine = true;
        fs->observe = [&](StorageFaultyFileSystem::Op op, const QString &p) {
            if (op == StorageFaultyFileSystem::Op::sync && p == path())
                lineSynced = true;
            if (op == StorageFaultyFileSystem::Op::write && p.endsWith(QStringLiteral(".checkpoint")) && !lineSynced)
                checkpointAfterLine = false;
        };
        fs->add({StorageFaultyFileSystem::Op::write, QStringLiteral(".checkpoint"), 1, EIO});
        QVERIFY(!j.appendJournalRecord(Item{2, QStringLiteral("x")}));
        QVERIFY(checkpointAfterLine);
        QVERIFY(!j.file().cachedCheckpoint());
        // The stale checkpoint on disk does not cover line 2; the next append validates it.
        QVERIFY(j.appendJournalRecord(Item{3, QStringLiteral("x")}));
        QCOMPARE(j.replayJournal(), State::readable(items({1, 2, 3})));
    }

    void failedRewriteKeepsTheOldFile()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.rewriteJournal(items({1, 2})));
        const QByteArray before = readFile(path());
        ScopedFaultyFileSystem fs;
        fs->add({StorageFaultyFileSystem::Op::rename, QStringLiteral("j.ndjson"), 1, EIO});
        QVERIFY(!j.rewriteJournal(items({3})));
        QCOMPARE(readFile(path()), before);
        fs->add({StorageFaultyFileSystem::Op::sync, QStringLiteral(".j.ndjson.tmp"), 1, EIO});
        QVERIFY(!j.transformJournal([](std::vector<Item>) { return items({7}); }));
        QCOMPARE(readFile(path()), before);
    }

    void unreadableFileReplaysUnreadable()
    {
        writeFile(path(), line(1));
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        ScopedFaultyFileSystem fs;
        fs->add({StorageFaultyFileSystem::Op::readAll, QStringLiteral("j.ndjson"), 1, EIO});
        QCOMPARE(j.replayJournal(), State::unreadable());
        QCOMPARE(j.replayJournal(), State::readable(items({1})));
    }

    // The file lock is held while the line is written, so another process cannot interleave.
    void appendHoldsTheFileLock()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("x")}));
        ScopedFaultyFileSystem fs;
        int lockedDuringWrite = 0;
        int writes = 0;
        fs->observe = [&](StorageFaultyFileSystem::Op op, const QString &p) {
            if (op != StorageFaultyFileSystem::Op::write || p != path())
                return;
            ++writes;
            auto probe = FileSystem().tryLockExclusive(j.lockURL());
            if (!probe && probe.error().kind == FileError::Kind::Locked)
                ++lockedDuringWrite;
        };
        QVERIFY(j.appendJournalRecord(Item{2, QStringLiteral("x")}));
        QCOMPARE(writes, 1);
        QCOMPARE(lockedDuringWrite, 1);
        // And released afterwards.
        QVERIFY(FileSystem().tryLockExclusive(j.lockURL()).has_value());
    }

    // ---- checkpoint format

    void checkpointNumbersAreExactUnsigned64()
    {
        JournalCheckpoint cp;
        cp.device = 18446744073709551615ull;
        cp.inode = 9007199254740993ull; // 2^53 + 1
        cp.validatedOffset = 10000;
        cp.tailByteCount = 512;
        cp.tailDigest = 18446744073709551557ull;
        const QByteArray encoded = cp.encode();
        QVERIFY(!encoded.endsWith('\n'));
        QVERIFY(encoded.contains("18446744073709551557"));
        QVERIFY(encoded.contains("9007199254740993"));
        QCOMPARE(JournalCheckpoint::decode(encoded), cp);
    }

    void checkpointDecodingRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        const QByteArray ok = R"("device":1,"inode":2,"validatedOffset":3,"tailByteCount":3,"tailDigest":4)";
        QTest::newRow("old schema") << ("{\"schema\":\"pacted.ndjson-checkpoint/1\"," + ok + "}");
        QTest::newRow("negative")
            << QByteArray(R"({"schema":"pacted.ndjson-checkpoint/2","device":-1,"inode":2,"validatedOffset":3,"tailByteCount":3,"tailDigest":4})");
        QTest::newRow("fraction")
            << QByteArray(R"({"schema":"pacted.ndjson-checkpoint/2","device":1.5,"inode":2,"validatedOffset":3,"tailByteCount":3,"tailDigest":4})");
        QTest::newRow("whole float")
            << QByteArray(R"({"schema":"pacted.ndjson-checkpoint/2","device":1.0,"inode":2,"validatedOffset":3,"tailByteCount":3,"tailDigest":4})");
        QTest::newRow("missing key")
            << QByteArray(R"({"schema":"pacted.ndjson-checkpoint/2","inode":2,"validatedOffset":3,"tailByteCount":3,"tailDigest":4})");
        QTest::newRow("too large")
            << QByteArray(R"({"schema":"pacted.ndjson-checkpoint/2","device":18446744073709551616,"inode":2,"validatedOffset":3,"tailByteCount":3,"tailDigest":4})");
        QTest::newRow("not json") << QByteArray("nope");
        JournalCheckpoint cp;
        cp.device = 1;
        cp.inode = 2;
        cp.validatedOffset = 3;
        cp.tailByteCount = 3;
        cp.tailDigest = 4;
        QByteArray changed = cp.encode();
        changed.replace("\"validatedOffset\":3", "\"validatedOffset\":7");
        QTest::newRow("a number changed without its own digest") << changed;
        QByteArray undigested = cp.encode();
        undigested.replace(",\"digest\":" + QByteArray::number(quint64(cp.ownDigest())), "");
        undigested.replace("\"digest\":" + QByteArray::number(quint64(cp.ownDigest())) + ",", "");
        QTest::newRow("own digest missing") << undigested;
    }
    void checkpointDecodingRejects()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!JournalCheckpoint::decode(json));
    }

    void checkpointTailWindow()
    {
        QByteArray small(300, 'a');
        small[299] = '\n';
        const auto s = JournalCheckpoint::fromTail(300, 1, 2, small);
        QCOMPARE(s.tailByteCount, 300u);
        QCOMPARE(s.tailDigest, fnv1a64(small));

        QByteArray big;
        for (int i = 0; i < 10000; ++i)
            big.append(char('a' + i % 26));
        const auto b = JournalCheckpoint::fromTail(10000, 1, 2, big);
        QCOMPARE(b.tailByteCount, 512u);
        QCOMPARE(b.tailDigest, fnv1a64(QByteArrayView(big).sliced(9488, 512)));
        QCOMPARE(fnv1a64(QByteArrayView()), kFnv1a64OffsetBasis);
        // Known FNV-1a 64 vector: "a" -> 0xaf63dc4c8601ec8c.
        QCOMPARE(fnv1a64(QByteArrayView("a")), 0xaf63dc4c8601ec8cull);
    }

    void checkpointWithWrongTailCountIsRejected()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.rewriteJournal(items({1, 2})));
        auto cp = *checkpointOnDisk(j);
        // Same digest over the same bytes, but a count that is not min(offset, 512).
        cp.tailByteCount = cp.validatedOffset - 1;
        cp.tailDigest = fnv1a64(QByteArrayView(readFile(path())).last(qsizetype(cp.tailByteCount)));
        writeFile(j.checkpointURL(), cp.encode());
        Journal fresh(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(fresh.appendJournalRecord(Item{3, QStringLiteral("x")}));
        QCOMPARE(fresh.readStats().fullFileReads, 1);
    }

    // A checkpoint that passes its own checks but does not end on a line feed, or lies past
    // the end of the file, is not trusted: the next append reads the whole file.
    void checkpointRefusedByTheFile_data()
    {
        QTest::addColumn<int>("offsetShift");
        QTest::newRow("inside the last line") << -3;
        QTest::newRow("past the end") << 10;
    }
    void checkpointRefusedByTheFile()
    {
        QFETCH(int, offsetShift);
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.rewriteJournal(items({1, 2})));
        const QByteArray bytes = readFile(path()) + QByteArray(qMax(0, offsetShift), 'z');
        const auto good = *checkpointOnDisk(j);
        const std::uint64_t offset = good.validatedOffset + offsetShift;
        const auto cp = JournalCheckpoint::fromTail(offset, good.device, good.inode, QByteArrayView(bytes).first(qsizetype(offset)));
        writeFile(j.checkpointURL(), cp.encode());
        Journal fresh(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(fresh.appendJournalRecord(Item{3, QStringLiteral("x")}));
        QCOMPARE(fresh.readStats().fullFileReads, 1);
        QCOMPARE(fresh.replayJournal(), State::readable(items({1, 2, 3})));
    }

    // Durability needs the line's own sync only, and the lock file, the journal and the
    // checkpoint stay open: a steady append syncs once and opens and renames nothing.
    void steadyAppendSyncsOnceAndOpensNothing()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.appendJournalRecord(Item{1, QStringLiteral("x")}));
        QVERIFY(j.appendJournalRecord(Item{2, QStringLiteral("x")}));
        ScopedFaultyFileSystem fs;
        std::map<StorageFaultyFileSystem::Op, int> calls;
        fs->observe = [&](StorageFaultyFileSystem::Op op, const QString &) { ++calls[op]; };
        for (int n = 3; n <= 7; ++n)
            QVERIFY(j.appendJournalRecord(Item{n, QStringLiteral("x")}));
        QCOMPARE(calls[StorageFaultyFileSystem::Op::sync], 5);
        QCOMPARE(calls[StorageFaultyFileSystem::Op::open], 0);
        QCOMPARE(calls[StorageFaultyFileSystem::Op::rename], 0);
        QCOMPARE(calls[StorageFaultyFileSystem::Op::write], 10); // each line and its checkpoint
        QCOMPARE(j.replayJournal(), State::readable(items({1, 2, 3, 4, 5, 6, 7})));
    }

    void changedTailInvalidatesCheckpoint()
    {
        Journal j(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(j.rewriteJournal(items({1, 2})));
        QByteArray bytes = readFile(path());
        bytes[bytes.size() - 4] = 'y'; // the last "x" becomes "y": inside the digest window, same length
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write(bytes);
        f.close();
        Journal fresh(path(), QStringLiteral("test"), DurableNDJSONTailPolicy::repairFinalFragment);
        QVERIFY(fresh.appendJournalRecord(Item{3, QStringLiteral("x")}));
        QCOMPARE(fresh.readStats().fullFileReads, 1);
    }
};

QTEST_GUILESS_MAIN(JournalTest)
#include "tst_storage_journal.moc"
