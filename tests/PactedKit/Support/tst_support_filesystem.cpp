#include "PactedKit/Support/FileSystem.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtTest/QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using pacted::FileError;
using pacted::FileSystem;
using pacted::test::FaultyFileSystem;

Q_DECLARE_METATYPE(FaultyFileSystem::Op)
Q_DECLARE_METATYPE(FaultyFileSystem::Fault)
Q_DECLARE_METATYPE(FileError::Kind)

namespace {

int modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void plant(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

using Op = FaultyFileSystem::Op;
using Fault = FaultyFileSystem::Fault;
using Kind = FileError::Kind;

// The columns of a table of injected faults and the error each must give.
void faultColumns()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Kind>("kind");
}

void faultRow(const char *name, Op op, Fault fault, Kind kind)
{
    QTest::newRow(name) << op << fault << kind;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestSupportFileSystem : public QObject
{
    Q_OBJECT

    std::unique_ptr<pacted::test::TempHome> m_home;
    QString m_dir;

private slots:
    void init()
    {
        m_home = std::make_unique<pacted::test::TempHome>();
        m_dir = m_home->filePath(QStringLiteral("files"));
        QVERIFY(FileSystem::shared().ensureDirectory(m_dir));
    }
    void cleanup() { m_home.reset(); }

    void atomicWriteCreatesPrivateFileAndLeavesNoTemp()
    {
        const QString path = m_dir + QStringLiteral("/a.json");
        auto ok = FileSystem::shared().writeAtomically(path, "{\"v\":1}\n");
        QVERIFY2(ok, ok ? "" : qPrintable(ok.error().description()));
        QCOMPARE(contentOf(path), QByteArray("{\"v\":1}\n"));
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(entriesOf(m_dir), QStringList{QStringLiteral("a.json")});

        // Replacing a world-readable file leaves a private one.
        ::chmod(QFile::encodeName(path).constData(), 0644);
        QVERIFY(FileSystem::shared().writeAtomically(path, "{\"v\":2}\n"));
        QCOMPARE(contentOf(path), QByteArray("{\"v\":2}\n"));
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(entriesOf(m_dir), QStringList{QStringLiteral("a.json")});
    }

    void interruptedAtomicWriteKeepsOldFile_data()
    {
        faultColumns();
        faultRow("temp cannot be created", Op::Open, Fault::Error, Kind::Io);
        faultRow("write fails", Op::Write, Fault::Error, Kind::Io);
        faultRow("torn write", Op::Write, Fault::Tear, Kind::Io);
        faultRow("disk full", Op::Write, Fault::DiskFull, Kind::DiskFull);
        faultRow("fsync fails", Op::Sync, Fault::Error, Kind::Io);
        faultRow("rename fails", Op::Rename, Fault::Error, Kind::Io);
    }
    void interruptedAtomicWriteKeepsOldFile()
    {
        QFETCH(Op, op);
        QFETCH(Fault, fault);
        QFETCH(Kind, kind);
        const QString path = m_dir + QStringLiteral("/state.json");
        const QByteArray old = QByteArray("{\"old\":true}\n");
        QVERIFY(FileSystem::shared().writeAtomically(path, old));

        auto fs = FaultyFileSystem::install();
        (*fs)->failNth(op, 1, fault);
        const QByteArray fresh = QByteArray(100000, 'n') + '\n';
        auto result = FileSystem::shared().writeAtomically(path, fresh);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, kind);
        QCOMPARE(contentOf(path), old);
        QCOMPARE(entriesOf(m_dir), QStringList{QStringLiteral("state.json")});

        // The next write, with the fault gone, goes through.
        QVERIFY(FileSystem::shared().writeAtomically(path, fresh));
        QCOMPARE(contentOf(path), fresh);
    }

    void atomicWriteSyncsBeforeAndAfterTheRename()
    {
        const QString path = m_dir + QStringLiteral("/order.json");
        auto fs = FaultyFileSystem::install();
        QStringList steps;
        (*fs)->observe = [&](Op op, const QString &p) {
            const QString where = p == m_dir ? QStringLiteral("folder")
                                  : p == path ? QStringLiteral("target")
                                              : QStringLiteral("temp");
            steps << QString::fromLatin1(FaultyFileSystem::opName(op)) + QLatin1Char(' ') + where;
        };
        QVERIFY(FileSystem::shared().writeAtomically(path, "{}"));
        QCOMPARE(steps, (QStringList{QStringLiteral("open temp"), QStringLiteral("write temp"),
                                     QStringLiteral("fsync temp"), QStringLiteral("rename target"),
                                     QStringLiteral("open folder"), QStringLiteral("fsync folder")}));
    }

    void injectedErrnoGivesItsKind()
    {
        const QString path = m_dir + QStringLiteral("/ro.json");
        auto fs = FaultyFileSystem::install();
        (*fs)->setErrorCode(EROFS);
        (*fs)->failNth(Op::Open, 1);
        auto result = FileSystem::shared().writeAtomically(path, "{}");
        QVERIFY(!result);
        QCOMPARE(result.error().kind, Kind::PermissionDenied);
        QCOMPARE(result.error().code, EROFS);
        QCOMPARE((*fs)->calls(Op::Open), 1);
    }

    void failedFolderSyncIsReportedAfterRename()
    {
        // Once the rename happened the new bytes are in place, but the caller
        // must still hear that durability was not confirmed.
        const QString path = m_dir + QStringLiteral("/s.json");
        auto fs = FaultyFileSystem::install();
        (*fs)->failNth(FaultyFileSystem::Op::Sync, 2);
        QVERIFY(!FileSystem::shared().writeAtomically(path, "x"));
        QCOMPARE(contentOf(path), QByteArray("x"));
    }

    void appendDurablyAppendsWholeLines()
    {
        const QString path = m_dir + QStringLiteral("/j.ndjson");
        QVERIFY(FileSystem::shared().appendDurably(path, "{\"n\":1}\n"));
        QVERIFY(FileSystem::shared().appendDurably(path, "{\"n\":2}\n"));
        QCOMPARE(contentOf(path), QByteArray("{\"n\":1}\n{\"n\":2}\n"));
        QCOMPARE(modeOf(path), 0600);
    }

    void failedAppendLeavesNoPartialLine_data()
    {
        faultColumns();
        faultRow("torn write", Op::Write, Fault::Tear, Kind::Io);
        faultRow("disk full", Op::Write, Fault::DiskFull, Kind::DiskFull);
        faultRow("fsync fails", Op::Sync, Fault::Error, Kind::Io);
        faultRow("cannot open", Op::Open, Fault::Error, Kind::Io);
    }
    void failedAppendLeavesNoPartialLine()
    {
        QFETCH(Op, op);
        QFETCH(Fault, fault);
        QFETCH(Kind, kind);
        const QString path = m_dir + QStringLiteral("/j.ndjson");
        QVERIFY(FileSystem::shared().appendDurably(path, "{\"n\":1}\n"));
        {
            auto fs = FaultyFileSystem::install();
            (*fs)->failNth(op, 1, fault);
            auto result = FileSystem::shared().appendDurably(path, "{\"n\":2}\n");
            QVERIFY(!result); // never reported as written
            QCOMPARE(result.error().kind, kind);
        }
        QCOMPARE(contentOf(path), QByteArray("{\"n\":1}\n"));
        QVERIFY(FileSystem::shared().appendDurably(path, "{\"n\":3}\n"));
        QCOMPARE(contentOf(path), QByteArray("{\"n\":1}\n{\"n\":3}\n"));
    }

    void tornAppendIsRepaired()
    {
        // As after a crash mid-append: the partial line could not be taken back.
        const QString path = m_dir + QStringLiteral("/j.ndjson");
        QVERIFY(FileSystem::shared().appendDurably(path, "{\"n\":1}\n"));
        {
            auto fs = FaultyFileSystem::install();
            (*fs)->failNth(FaultyFileSystem::Op::Write, 1, FaultyFileSystem::Fault::Tear, 4);
            (*fs)->failNth(FaultyFileSystem::Op::Truncate, 1);
            QVERIFY(!FileSystem::shared().appendDurably(path, "{\"n\":2}\n"));
        }
        QCOMPARE(contentOf(path), QByteArray("{\"n\":1}\n{\"n\"")); // torn tail on disk
        auto removed = FileSystem::shared().repairTornTail(path);
        QVERIFY(removed);
        QCOMPARE(*removed, qint64(4));
        QVERIFY(FileSystem::shared().appendDurably(path, "{\"n\":3}\n"));
        QCOMPARE(contentOf(path), QByteArray("{\"n\":1}\n{\"n\":3}\n"));
    }

    void repairTornTail_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("repaired");
        QTest::addColumn<qint64>("removed");
        QTest::newRow("clean") << QByteArray("a\nb\n") << QByteArray("a\nb\n") << qint64(0);
        QTest::newRow("empty") << QByteArray() << QByteArray() << qint64(0);
        QTest::newRow("torn tail") << QByteArray("a\nbc") << QByteArray("a\n") << qint64(2);
        QTest::newRow("only a torn line") << QByteArray("abc") << QByteArray() << qint64(3);
        const QByteArray longTail(20000, 'x'); // longer than one scan block
        QTest::newRow("long torn tail") << (QByteArray("first\n") + longTail) << QByteArray("first\n")
                                        << qint64(longTail.size());
        QTest::newRow("long clean line") << (longTail + '\n') << (longTail + '\n') << qint64(0);
    }
    void repairTornTail()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, repaired);
        QFETCH(qint64, removed);
        const QString path = m_dir + QStringLiteral("/t.ndjson");
        plant(path, content);
        auto result = FileSystem::shared().repairTornTail(path);
        QVERIFY(result);
        QCOMPARE(*result, removed);
        QCOMPARE(contentOf(path), repaired);
    }

    void repairOfMissingFileIsNothing()
    {
        auto result = FileSystem::shared().repairTornTail(m_dir + QStringLiteral("/none"));
        QVERIFY(result);
        QCOMPARE(*result, qint64(0));
    }

    void readAllReportsMissingFile()
    {
        auto missing = FileSystem::shared().readAll(m_dir + QStringLiteral("/none"));
        QVERIFY(!missing);
        QCOMPARE(missing.error().kind, FileError::Kind::NotFound);
        QVERIFY(missing.error().description().contains(QStringLiteral("none")));
    }

    void ensureDirectoryCreatesPrivateFolders()
    {
        const QString deep = m_dir + QStringLiteral("/a/b/c");
        QVERIFY(FileSystem::shared().ensureDirectory(deep));
        QVERIFY(QFileInfo(deep).isDir());
        QCOMPARE(modeOf(m_dir + QStringLiteral("/a")), 0700);
        QCOMPARE(modeOf(deep), 0700);
        QVERIFY(FileSystem::shared().ensureDirectory(deep)); // again: fine

        plant(m_dir + QStringLiteral("/file"), "x");
        QVERIFY(!FileSystem::shared().ensureDirectory(m_dir + QStringLiteral("/file")));
        QVERIFY(!FileSystem::shared().ensureDirectory(m_dir + QStringLiteral("/file/sub")));
    }

    void moveAsideKeepsTheBytes()
    {
        const QString path = m_dir + QStringLiteral("/bad.json");
        plant(path, "{{{");
        auto aside = FileSystem::shared().moveAside(path, QStringLiteral("corrupt"));
        QVERIFY(aside);
        QVERIFY(!QFile::exists(path));
        QVERIFY(aside->startsWith(path + QStringLiteral(".corrupt-")));
        QCOMPARE(contentOf(*aside), QByteArray("{{{"));
        // A second one in the same millisecond gets its own name.
        plant(path, "[[[");
        auto second = FileSystem::shared().moveAside(path, QStringLiteral("corrupt"));
        QVERIFY(second);
        QVERIFY(*second != *aside);
        QCOMPARE(contentOf(*aside), QByteArray("{{{"));
    }

    void exclusiveLockExcludesOthers()
    {
        const QString path = m_dir + QStringLiteral("/j.lock");
        auto held = FileSystem::shared().lockExclusive(path);
        QVERIFY(held);
        QVERIFY(held->isLocked());
        auto second = FileSystem::shared().tryLockExclusive(path);
        QVERIFY(!second);
        QCOMPARE(second.error().kind, FileError::Kind::Locked);

        // A blocked waiter gets the lock only after the holder lets go.
        std::atomic<bool> released{false};
        std::atomic<bool> sawReleased{false};
        std::atomic<bool> acquired{false};
        std::thread waiter([&] {
            auto lock = FileSystem::shared().lockExclusive(path);
            sawReleased = released.load();
            acquired = bool(lock);
        });
        QVERIFY(!FileSystem::shared().tryLockExclusive(path));
        released = true;
        held->unlock();
        waiter.join();
        QVERIFY(acquired);
        QVERIFY(sawReleased);
        QVERIFY(FileSystem::shared().tryLockExclusive(path)); // waiter's lock went with it
    }

    void errnoMapsToKinds_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<FileError::Kind>("kind");
        QTest::newRow("ENOENT") << ENOENT << FileError::Kind::NotFound;
        QTest::newRow("EACCES") << EACCES << FileError::Kind::PermissionDenied;
        QTest::newRow("EROFS") << EROFS << FileError::Kind::PermissionDenied;
        QTest::newRow("ENOSPC") << ENOSPC << FileError::Kind::DiskFull;
        QTest::newRow("EDQUOT") << EDQUOT << FileError::Kind::DiskFull;
        QTest::newRow("EIO") << EIO << FileError::Kind::Io;
    }
    void errnoMapsToKinds()
    {
        QFETCH(int, code);
        QFETCH(FileError::Kind, kind);
        QCOMPARE(FileError::fromErrno(code, QStringLiteral("write"), QStringLiteral("/x")).kind, kind);
    }
};

QTEST_GUILESS_MAIN(TestSupportFileSystem)
#include "tst_support_filesystem.moc"
