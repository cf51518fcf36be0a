// Kills a child process that appends to a journal, at random points, and checks after each
// kill that reopening the journal replays every acknowledged record and nothing is lost.
// Some children tear one of their writes and kill themselves, so later children find a torn
// tail to cut. The test binary is its own child:
// "--append-child <file> <first> [count] [tag] [tear]" (tear: the nth journal write is torn).
// PACTED_CRASH_LOOP_KILLS sets the number of children (200 by default).

#include "PactedKit/Storage/DurableNDJSONJournal.h"
#include "tests/support/TearingFileSystem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace pacted;

namespace {

struct Entry {
    std::string tag;
    std::int64_t seq = 0;
    std::string pad;
    nlohmann::json toJson() const { return {{"tag", tag}, {"seq", seq}, {"pad", pad}}; }
    static Entry fromJson(const nlohmann::json &j)
    {
        return Entry{j.at("tag").get<std::string>(), j.at("seq").get<std::int64_t>(), j.at("pad").get<std::string>()};
    }
};

using Journal = DurableNDJSONJournal<Entry>;

// Appends records `first`, `first`+1, ... and writes "<seq>\n" to stdout after each one the
// journal acknowledged. Runs until killed, or for `count` records when count >= 0.
int runChild(const QString &file, std::int64_t first, std::int64_t count, const std::string &tag, int tear)
{
    if (tear > 0)
        FileSystem::setShared(std::make_shared<test::TearingFileSystem>(QStringLiteral(".ndjson"), tear));
    Journal journal(file, QStringLiteral("crash-child"), DurableNDJSONTailPolicy::repairFinalFragment);
    if (!journal.replayJournal().isReadable())
        return 3;
    for (std::int64_t seq = first; count < 0 || seq < first + count; ++seq) {
        // Lines of varying length, up to a few pages, so kills land in different places.
        const std::string pad(size_t(QRandomGenerator::global()->bounded(6000)), char('a' + seq % 26));
        if (!journal.appendJournalRecord(Entry{tag, seq, pad}))
            return 4;
        const std::string ack = std::to_string(seq) + "\n";
        if (::write(STDOUT_FILENO, ack.data(), ack.size()) != ssize_t(ack.size()))
            return 5;
    }
    return 0;
}

} // namespace

class JournalCrashTest : public QObject
{
    Q_OBJECT

private slots:
    void killedAppenderLosesNothingAcknowledged()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("crash.ndjson"));
        const int iterations = test::crashLoopKills(200);
        std::int64_t next = 0;
        int killedMidRun = 0;
        int tornTails = 0;
        QElapsedTimer clock;
        clock.start();

        for (int i = 0; i < iterations; ++i) {
            // Every fourth child tears one of its first lines (never the first) and dies.
            const int tear = i % 4 == 3 ? 2 + int(QRandomGenerator::global()->bounded(4u)) : 0;
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QStringLiteral("--append-child"), file, QString::number(next), QStringLiteral("-1"),
                                QStringLiteral("k"), QString::number(tear)});
            child.start();
            QVERIFY2(child.waitForStarted(10000), "child did not start");
            // Let it acknowledge at least one record (or end), then kill it a little later.
            while (child.state() == QProcess::Running && !child.canReadLine())
                child.waitForReadyRead(50);
            QThread::usleep(QRandomGenerator::global()->bounded(4000u));
            if (child.state() == QProcess::Running) {
                ::kill(pid_t(child.processId()), SIGKILL);
                ++killedMidRun;
            }
            QVERIFY(child.waitForFinished(10000));
            QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                     qPrintable(QStringLiteral("child ended on its own with %1").arg(child.exitCode())));

            if (tear > 0) {
                QFile written(file);
                if (written.open(QIODevice::ReadOnly) && !written.readAll().endsWith('\n'))
                    ++tornTails;
            }

            std::int64_t acknowledged = next - 1;
            for (const QByteArray &ack : child.readAllStandardOutput().split('\n')) {
                if (!ack.isEmpty())
                    acknowledged = std::max<std::int64_t>(acknowledged, ack.toLongLong());
            }

            Journal journal(file, QStringLiteral("crash-parent"), DurableNDJSONTailPolicy::repairFinalFragment);
            const auto state = journal.replayJournal();
            QVERIFY2(state.isReadable(), qPrintable(QStringLiteral("iteration %1: replay not readable").arg(i)));
            // Records are 0, 1, 2, ... with no gap and no duplicate, and every acknowledged one is there.
            for (size_t k = 0; k < state.records.size(); ++k)
                QCOMPARE(state.records[k].seq, std::int64_t(k));
            QVERIFY2(std::int64_t(state.records.size()) >= acknowledged + 1,
                     qPrintable(QStringLiteral("iteration %1: %2 records, %3 acknowledged")
                                    .arg(i)
                                    .arg(state.records.size())
                                    .arg(acknowledged + 1)));
            next = std::int64_t(state.records.size());
        }
        // The rest tore a line themselves.
        QVERIFY(killedMidRun >= iterations - (iterations + 1) / 4);
        if (iterations >= 4)
            QVERIFY2(tornTails > 0, "no child left a torn tail for the next one to cut");
        // Replays clear the temp files of atomic writes that a kill interrupted.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden).size(), 0);
        QVERIFY(next >= iterations);
        qInfo("%d kills (%d torn tails), %lld records, %lld ms", iterations, tornTails, static_cast<long long>(next),
              static_cast<long long>(clock.elapsed()));
    }

    // Two processes appending to one journal at once never interleave their lines.
    void twoProcessesDoNotInterleave()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shared.ndjson"));
        constexpr int perChild = 150;
        QProcess a, b;
        for (auto [process, tag] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
            process->setProgram(QCoreApplication::applicationFilePath());
            process->setArguments({QStringLiteral("--append-child"), file, QStringLiteral("0"),
                                   QString::number(perChild), QString::fromLatin1(tag)});
            process->start();
        }
        QVERIFY(a.waitForFinished(20000));
        QVERIFY(b.waitForFinished(20000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);

        Journal journal(file, QStringLiteral("check"), DurableNDJSONTailPolicy::failClosed);
        const auto state = journal.replayJournal();
        QVERIFY(state.isReadable());
        QCOMPARE(state.records.size(), size_t(2 * perChild));
        std::int64_t nextA = 0, nextB = 0;
        for (const Entry &e : state.records) {
            std::int64_t &next = e.tag == "a" ? nextA : nextB;
            QCOMPARE(e.seq, next);
            ++next;
        }
        QCOMPARE(nextA, perChild);
        QCOMPARE(nextB, perChild);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--append-child") == 0) {
        const std::int64_t count = argc >= 5 ? std::atoll(argv[4]) : -1;
        const std::string tag = argc >= 6 ? argv[5] : "k";
        const int tear = argc >= 7 ? std::atoi(argv[6]) : 0;
        return runChild(QString::fromLocal8Bit(argv[2]), std::atoll(argv[3]), count, tag, tear);
    }
    QCoreApplication app(argc, argv);
    JournalCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storage_journal_crash.moc"
