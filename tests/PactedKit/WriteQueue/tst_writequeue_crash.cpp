// Crash loop: a child copy of this test binary enqueues durable writes and flushes them
// while the parent kills it with SIGKILL at random moments after its first acknowledgement
// (so the loop holds at any machine speed); every fourth child instead tears one of its
// journal writes and kills itself, leaving a torn tail for the next one. After every kill the
// parent checks that each write the child was told is stored is either delivered or still in
// the journal, and that a sign-out discard killed half-way leaves the old journal in place.
// PACTED_CRASH_LOOP_KILLS sets the number of children (200 by default).

#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "tests/support/ScriptedWriteTransport.h"
#include "tests/support/TearingFileSystem.h"

#include <QCoro/QCoroTask>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <csignal>
#include <unistd.h>

using namespace pacted;
using json = nlohmann::json;

namespace {

const char *kChildMode = "PACTED_WRITEQUEUE_CRASH_CHILD";
const char *kChildRoot = "PACTED_WRITEQUEUE_CRASH_ROOT";
const char *kChildTear = "PACTED_WRITEQUEUE_CRASH_TEAR";
const QUuid kUser = QUuid::fromString(QStringLiteral("0A0A0A0A-1B1B-2C2C-3D3D-4E4E4E4E4E4E"));

QSet<QUuid> readIDs(const QString &path)
{
    QSet<QUuid> ids;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ids;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (auto id = wire::parseUuid(QString::fromLatin1(line.trimmed())))
            ids.insert(*id);
    return ids;
}

void appendID(const QString &path, const QUuid &id)
{
    (void)FileSystem::shared().appendDurably(path, wire::uuidText(id).toLatin1() + '\n');
}

QCoro::Task<void> enqueueForever(WriteQueue *queue, QString ackedPath)
{
    for (;;) {
        const QUuid id = QUuid::createUuid();
        auto w = PendingWrite::make(id, QStringLiteral("subtasks"), WriteOp::insert, {}, {}, {},
                                    json{{"id", wire::toUtf8(wire::uuidText(id))}, {"n", 1}, {"x", 2.0}});
        if (co_await queue->enqueueDurable(w)) {
            appendID(ackedPath, id);
            // Tells the parent that an acknowledgement happened.
            if (::write(STDOUT_FILENO, "a\n", 2) != 2)
                QCoreApplication::exit(5);
        }
        // Some ordinary writes too: they may be lost before their line is written, but
        // must never disturb the durable ones.
        queue->enqueue(PendingWrite::make(QUuid::createUuid(), QStringLiteral("goals"), WriteOp::update,
                                          WriteMatch{{QStringLiteral("id"), wire::uuidText(id)}}, {}, {},
                                          json{{"t", 1}}));
    }
}

PendingWrite noteInsert()
{
    const QUuid id = QUuid::createUuid();
    json payload = json::object();
    payload["id"] = wire::toUtf8(wire::uuidText(id));
    return PendingWrite::make(id, QStringLiteral("notes"), WriteOp::insert, {}, {}, {}, payload);
}

QCoro::Task<void> enqueueThenDiscard(WriteQueue *queue)
{
    for (int i = 0; i < 5; ++i)
        co_await queue->enqueueDurable(noteInsert());
    co_await queue->discardUnsyncedForSignOut(kUser, nullptr, 1, false);
    QCoreApplication::exit(3); // not reached: the hook kills the process
}

int runChild(const QString &mode, const QString &root, int tear)
{
    if (tear > 0)
        FileSystem::setShared(std::make_shared<test::TearingFileSystem>(QStringLiteral(".journal"), tear));
    const QString delivered = root + QStringLiteral("/delivered");
    auto transport = std::make_shared<test::ScriptedWriteTransport>();
    // The service: a row counts as stored once its id is on disk here.
    transport->script = [delivered](const WritePlan &groups, WriteTransport::Outcome &o, const QSet<QUuid> &) {
        for (const auto &[table, ops] : groups)
            for (const auto &op : ops)
                for (const auto &id : op.covers) {
                    appendID(delivered, id);
                    o.completed.insert(id);
                }
        return false;
    };
    std::optional<WriteJournal::TestHooks> hooks;
    if (mode == QLatin1String("discard")) {
        hooks = WriteJournal::TestHooks{};
        hooks->beforeSignOutDiscard = [](const QString &) { ::kill(::getpid(), SIGKILL); };
    }
    WriteQueue queue(transport, Clock::system(), root, hooks);
    queue.restoreFromJournal(kUser);
    if (mode == QLatin1String("discard")) {
        queue.holdAutoFlush(3600);
        enqueueThenDiscard(&queue);
    } else {
        enqueueForever(&queue, root + QStringLiteral("/acked"));
    }
    return QCoreApplication::exec();
}

} // namespace

class WriteQueueCrashTest : public QObject
{
    Q_OBJECT

    QProcess *startChild(const QString &mode, const QString &root, int tear = 0)
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMode), mode);
        env.insert(QString::fromLatin1(kChildRoot), root);
        env.insert(QString::fromLatin1(kChildTear), QString::number(tear));
        p->setProcessEnvironment(env);
        p->setProgram(QCoreApplication::applicationFilePath());
        p->start();
        return p;
    }

private slots:
    void noAcknowledgedWriteIsLostAcrossKills()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        auto *rng = QRandomGenerator::global();
        const int kills = test::crashLoopKills(200);
        const QString journalPath = WriteJournal::journalPath(WriteJournal::journalName(kUser), root);
        int iterations = 0;
        int acknowledged = 0;
        int tornTails = 0;
        while (iterations < kills) {
            const int tear = iterations % 4 == 3 ? 2 + int(rng->bounded(6u)) : 0;
            QProcess *child = startChild(QStringLiteral("run"), root, tear);
            QVERIFY(child->waitForStarted(5000));
            if (tear == 0) {
                // Not before the first acknowledgement, then anywhere in the next 50 ms.
                QElapsedTimer waited;
                waited.start();
                while (child->state() == QProcess::Running && !child->canReadLine() && waited.elapsed() < 60'000)
                    child->waitForReadyRead(50);
                QVERIFY2(child->canReadLine(), "the child acknowledged nothing");
                QThread::usleep(rng->bounded(50'000u));
                ::kill(pid_t(child->processId()), SIGKILL);
            }
            QVERIFY(child->waitForFinished(60'000));
            QCOMPARE(child->exitStatus(), QProcess::CrashExit);
            delete child;
            ++iterations;
            if (tear > 0) {
                QFile written(journalPath);
                if (written.open(QIODevice::ReadOnly) && !written.readAll().endsWith('\n'))
                    ++tornTails;
            }

            const QSet<QUuid> acked = readIDs(root + QStringLiteral("/acked"));
            const QSet<QUuid> delivered = readIDs(root + QStringLiteral("/delivered"));
            auto journal = WriteJournal::open(WriteJournal::journalName(kUser), root);
            const auto replay = journal->replay(kUser);
            QSet<QUuid> pending;
            for (const auto &w : replay.writes)
                pending.insert(w.id);
            for (const auto &id : acked)
                QVERIFY2(pending.contains(id) || delivered.contains(id),
                         qPrintable(QStringLiteral("write %1 lost after kill %2").arg(wire::uuidText(id)).arg(iterations)));
            // Payload numbers survive as written.
            for (const auto &w : replay.writes)
                if (w.table == QLatin1String("subtasks"))
                    QVERIFY((*w.payload)["x"].is_number_float() && (*w.payload)["n"].is_number_integer());
            acknowledged = int(acked.size());
        }
        QVERIFY(acknowledged > 0);
        if (kills >= 4)
            QVERIFY2(tornTails > 0, "no child left a torn tail for the next one to cut");
        qInfo("%d kills (%d torn tails), %d acknowledged writes", iterations, tornTails, acknowledged);
    }

    void killInsideSignOutDiscardRestoresJournal()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess *child = startChild(QStringLiteral("discard"), dir.path());
        QVERIFY(child->waitForFinished(20000));
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);
        delete child;
        auto journal = WriteJournal::open(WriteJournal::journalName(kUser), dir.path());
        QVERIFY(QFile::exists(journal->path() + QStringLiteral(".signout-recovery")));
        const auto replay = journal->replay(kUser);
        QCOMPARE(replay.writes.size(), size_t(5));
        QVERIFY(!QFile::exists(journal->path() + QStringLiteral(".signout-recovery")));
    }
};

int main(int argc, char **argv)
{
    const QByteArray mode = qgetenv(kChildMode);
    if (!mode.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLatin1(mode), QString::fromLocal8Bit(qgetenv(kChildRoot)),
                        qEnvironmentVariableIntValue(kChildTear));
    }
    QCoreApplication app(argc, argv);
    WriteQueueCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_writequeue_crash.moc"
