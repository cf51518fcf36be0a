// Crash loop: a child copy of this test binary enqueues durable writes and flushes them
// while the parent kills it with SIGKILL at random moments. After every kill the parent
// checks that each write the child was told is stored is either delivered or still in the
// journal, and that a sign-out discard killed half-way leaves the old journal in place.

#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/WriteQueue/WriteQueue.h"
#include "tests/support/ScriptedWriteTransport.h"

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
        if (co_await queue->enqueueDurable(w))
            appendID(ackedPath, id);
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

int runChild(const QString &mode, const QString &root)
{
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

    QProcess *startChild(const QString &mode, const QString &root)
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMode), mode);
        env.insert(QString::fromLatin1(kChildRoot), root);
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
        QElapsedTimer budget;
        budget.start();
        int iterations = 0;
        int acknowledged = 0;
        while (iterations < 200 || (iterations < 400 && acknowledged == 0)) {
            if (budget.elapsed() > 25'000 && iterations >= 200)
                break;
            QProcess *child = startChild(QStringLiteral("run"), root);
            QVERIFY(child->waitForStarted(5000));
            QThread::msleep(rng->bounded(5, 60));
            ::kill(pid_t(child->processId()), SIGKILL);
            QVERIFY(child->waitForFinished(5000));
            delete child;
            ++iterations;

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
        qInfo("%d kills, %d acknowledged writes", iterations, acknowledged);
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
        return runChild(QString::fromLatin1(mode), QString::fromLocal8Bit(qgetenv(kChildRoot)));
    }
    QCoreApplication app(argc, argv);
    WriteQueueCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_writequeue_crash.moc"
