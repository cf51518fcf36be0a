#include "PactedKit/Support/FileSystemPowerCut.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>
#include <set>

using pacted::FileSystem;
using pacted::PowerCutFileSystem;

namespace {

void plant(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Everything under `root`, sorted: "folder/" for folders, "file=bytes" for files.
QStringList treeOf(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            out << relative + QLatin1Char('/');
        } else {
            QFile file(path);
            out << relative + QLatin1Char('=') + QString::fromLatin1(file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
        }
    }
    out.sort();
    return out;
}

// Runs one step of a scenario through the file layer: "<verb> <path> [<argument>]".
bool runStep(FileSystem &fs, const QString &root, const QString &step)
{
    const QStringList words = step.split(QLatin1Char(' '));
    const QString verb = words.value(0);
    const QString path = root + QLatin1Char('/') + words.value(1);
    const QByteArray argument = words.value(2).toLatin1();
    if (verb == QLatin1String("append")) {
        auto file = fs.open(path, FileSystem::Write | FileSystem::Append | FileSystem::Create);
        return file && fs.write(*file, argument);
    }
    if (verb == QLatin1String("appendsync"))
        return fs.appendDurably(path, argument).has_value();
    if (verb == QLatin1String("syncdir"))
        return fs.syncDirectory(path).has_value();
    if (verb == QLatin1String("remove"))
        return fs.remove(path).has_value();
    if (verb == QLatin1String("removeDurably"))
        return fs.removeDurably(path).has_value();
    if (verb == QLatin1String("rename"))
        return fs.rename(path, root + QLatin1Char('/') + QString::fromLatin1(argument)).has_value();
    if (verb == QLatin1String("mkdir"))
        return fs.makeDirectory(path).has_value();
    if (verb == QLatin1String("ensure"))
        return fs.ensureDirectory(path).has_value();
    if (verb == QLatin1String("atomic"))
        return fs.writeAtomically(path, argument).has_value();
    if (verb == QLatin1String("moveAside"))
        return fs.moveAside(path, QStringLiteral("corrupt")).has_value();
    return false;
}

// Installs a recorder on a fresh folder holding "kept" ("old") and an empty "dir".
struct Recorded
{
    QTemporaryDir dir;
    std::shared_ptr<PowerCutFileSystem> fs;
    std::shared_ptr<FileSystem> previous;

    Recorded()
    {
        plant(dir.filePath(QStringLiteral("kept")), "old");
        QDir(dir.path()).mkdir(QStringLiteral("dir"));
        fs = std::make_shared<PowerCutFileSystem>(dir.path());
        previous = FileSystem::setShared(fs);
    }
    ~Recorded() { FileSystem::setShared(previous); }
    QString path() const { return dir.path(); }
};

} // namespace

class PowerCutTest : public QObject
{
    Q_OBJECT

private slots:
    void cutKeepsOnlyWhatWasSynced_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("after");
        const QStringList untouched{QStringLiteral("dir/"), QStringLiteral("kept=old")};
        QTest::newRow("unsynced append") << QStringList{"append kept new"} << untouched;
        QTest::newRow("synced append") << QStringList{"appendsync kept new"}
                                       << QStringList{"dir/", "kept=oldnew"};
        QTest::newRow("new file, folder not synced") << QStringList{"appendsync fresh x"} << untouched;
        QTest::newRow("new file, folder synced") << QStringList{"appendsync fresh x", "syncdir ."}
                                                 << QStringList{"dir/", "fresh=x", "kept=old"};
        QTest::newRow("new name synced, its bytes not") << QStringList{"append fresh x", "syncdir ."}
                                                        << QStringList{"dir/", "fresh=", "kept=old"};
        QTest::newRow("removal, folder not synced") << QStringList{"remove kept"} << untouched;
        QTest::newRow("durable removal") << QStringList{"removeDurably kept"} << QStringList{"dir/"};
        QTest::newRow("rename, no folder synced") << QStringList{"rename kept dir/moved"} << untouched;
        QTest::newRow("rename, both folders synced") << QStringList{"rename kept dir/moved", "syncdir .", "syncdir dir"}
                                                     << QStringList{"dir/", "dir/moved=old"};
        QTest::newRow("rename, only the target folder synced")
            << QStringList{"rename kept dir/moved", "syncdir dir"}
            << QStringList{"dir/", "dir/moved=old", "kept=old"};
        QTest::newRow("new folders, parents not synced")
            << QStringList{"mkdir a", "mkdir a/b", "appendsync a/b/f x", "syncdir a/b"} << untouched;
        QTest::newRow("new folders, parents synced")
            << QStringList{"mkdir a", "mkdir a/b", "appendsync a/b/f x", "syncdir a/b", "syncdir a", "syncdir ."}
            << QStringList{"a/", "a/b/", "a/b/f=x", "dir/", "kept=old"};
        QTest::newRow("ensured folders") << QStringList{"ensure a/b/c"}
                                         << QStringList{"a/", "a/b/", "a/b/c/", "dir/", "kept=old"};
        QTest::newRow("ensured folders inside an existing one") << QStringList{"ensure dir/a/b"}
                                                                << QStringList{"dir/", "dir/a/", "dir/a/b/", "kept=old"};
        QTest::newRow("atomic replacement") << QStringList{"atomic kept new"} << QStringList{"dir/", "kept=new"};
        QTest::newRow("atomic write in ensured folders") << QStringList{"ensure x/y", "atomic x/y/f v"}
                                                         << QStringList{"dir/", "kept=old", "x/", "x/y/", "x/y/f=v"};
    }
    void cutKeepsOnlyWhatWasSynced()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, after);
        Recorded recorded;
        for (const QString &step : steps)
            QVERIFY2(runStep(*recorded.fs, recorded.path(), step), qPrintable(step));
        QVERIFY(recorded.fs->powerCut());
        QCOMPARE(treeOf(recorded.path()), after);
        // Recording starts again from the cut: a second cut changes nothing.
        QVERIFY(recorded.fs->powerCut());
        QCOMPARE(treeOf(recorded.path()), after);
    }

    void movedAsideFileStaysMoved()
    {
        Recorded recorded;
        QVERIFY(runStep(*recorded.fs, recorded.path(), QStringLiteral("moveAside kept")));
        QVERIFY(recorded.fs->powerCut());
        const QStringList tree = treeOf(recorded.path());
        QCOMPARE(tree.size(), 2);
        QCOMPARE(tree.at(0), QStringLiteral("dir/"));
        QVERIFY(tree.at(1).startsWith(QStringLiteral("kept.corrupt-")) && tree.at(1).endsWith(QStringLiteral("=old")));
    }

    void lostPowerChangesNothing()
    {
        Recorded recorded;
        FileSystem &fs = *recorded.fs;
        const QString kept = recorded.path() + QStringLiteral("/kept");
        recorded.fs->losePowerAfter(1);
        auto file = fs.open(kept, FileSystem::Write | FileSystem::Append);
        QVERIFY(file);
        const auto written = fs.write(*file, "more");
        QVERIFY(!written);
        QCOMPARE(written.error().code, EIO);
        QVERIFY(recorded.fs->hasLostPower());
        QVERIFY(!fs.removeDurably(kept));
        QVERIFY(!fs.ensureDirectory(recorded.path() + QStringLiteral("/late")));
        file->close();
        QCOMPARE(treeOf(recorded.path()), (QStringList{"dir/", "kept=old"}));
        // Reads still work, and a cut brings the power back.
        QCOMPARE(fs.readAll(kept).value(), QByteArray("old"));
        QVERIFY(recorded.fs->powerCut());
        QVERIFY(!recorded.fs->hasLostPower());
        QVERIFY(fs.appendDurably(kept, "!"));
    }

    void pathsOutsideTheRootPassThrough()
    {
        QTemporaryDir outside;
        Recorded recorded;
        recorded.fs->losePowerAfter(0);
        const QString path = outside.filePath(QStringLiteral("f"));
        QVERIFY(recorded.fs->appendDurably(path, "x"));
        QCOMPARE(recorded.fs->changingCalls(), 0);
        QVERIFY(recorded.fs->powerCut());
        QVERIFY(QFile::exists(path));
    }

    // Write-back does not keep the order of pages: a later page of an unsynced write can
    // reach the disk while an earlier one does not.
    void unsyncedPagesLandOneByOne_data()
    {
        QTest::addColumn<QList<int>>("landing");
        QTest::addColumn<QByteArray>("pages"); // per page of the result: 'n' new, 'o' old, '0' zeros
        QTest::newRow("none") << QList<int>{} << QByteArray("o");
        QTest::newRow("all") << QList<int>{0, 1, 2} << QByteArray("nnn");
        QTest::newRow("only the last") << QList<int>{2} << QByteArray("o0n");
        QTest::newRow("first and last") << QList<int>{0, 2} << QByteArray("n0n");
        QTest::newRow("only the first") << QList<int>{0} << QByteArray("n00");
    }
    void unsyncedPagesLandOneByOne()
    {
        QFETCH(QList<int>, landing);
        QFETCH(QByteArray, pages);
        constexpr qint64 page = PowerCutFileSystem::kPageSize;
        Recorded recorded;
        const QString path = recorded.path() + QStringLiteral("/big");
        const QByteArray old(page, 'o');
        QVERIFY(recorded.fs->appendDurably(path, old));
        QVERIFY(recorded.fs->syncDirectory(recorded.path()));
        // Three pages of new bytes over the synced one, never synced.
        {
            auto file = recorded.fs->open(path, FileSystem::Write | FileSystem::Truncate);
            QVERIFY(file);
            QVERIFY(recorded.fs->write(*file, QByteArray(3 * page - 10, 'n')));
        }
        QStringList asked;
        PowerCutFileSystem::CutOptions options;
        options.pageLands = [&](const QString &at, qint64 index) {
            asked << QStringLiteral("%1#%2").arg(QFileInfo(at).fileName()).arg(index);
            return landing.contains(int(index));
        };
        QVERIFY(recorded.fs->powerCut(options));
        QCOMPARE(asked, (QStringList{"big#0", "big#1", "big#2"}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QByteArray expected;
        for (char kind : pages)
            expected += QByteArray(page, kind == '0' ? '\0' : kind);
        if (pages.size() == 3)
            expected.chop(10);
        QCOMPARE(bytes, expected);
    }
};

QTEST_GUILESS_MAIN(PowerCutTest)
#include "tst_support_powercut.moc"
