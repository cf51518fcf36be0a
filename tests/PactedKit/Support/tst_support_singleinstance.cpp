#include "PactedKit/Support/Paths.h"
#include "PactedKit/Support/SingleInstance.h"
#include "tests/support/TempHome.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtTest/QTest>

#include <cstdio>
#include <unistd.h>

using pacted::SingleInstanceError;
using pacted::SingleInstanceGuard;

namespace {

const char kChildFlag[] = "--single-instance-child";

// The child side: this same test binary started with kChildFlag and a mode.
//   try    take the guard, print the outcome, exit 0 (held) or 3 (refused)
//   hold   take the guard, print "held", keep it until stdin closes
//   crash  take the guard, print "held", die without releasing it
int childMain(const QByteArray &mode)
{
    SingleInstanceGuard guard; // default path, under PACTED_HOME from the parent
    auto acquired = guard.acquire();
    if (!acquired) {
        std::printf("refused %d %s\n", int(acquired.error().kind), qPrintable(acquired.error().description()));
        std::fflush(stdout);
        return 3;
    }
    std::printf("held\n");
    std::fflush(stdout);
    if (mode == "crash")
        ::_exit(0); // no destructors: the lock file stays behind
    if (mode == "hold") {
        char buffer[64];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
    }
    return 0;
}

} // namespace

class TestSupportSingleInstance : public QObject
{
    Q_OBJECT

    std::unique_ptr<pacted::test::TempHome> m_home;

    QProcess *startChild(const QString &mode)
    {
        auto *child = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PACTED_HOME"), m_home->path());
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag), mode});
        return child;
    }

    static QByteArray firstLine(QProcess *child)
    {
        while (!child->canReadLine() && child->waitForReadyRead(20000)) {
        }
        return child->readLine().trimmed();
    }

private slots:
    void init() { m_home = std::make_unique<pacted::test::TempHome>(); }
    void cleanup() { m_home.reset(); }

    void secondProcessIsRefusedWithAClearError()
    {
        SingleInstanceGuard guard;
        QCOMPARE(guard.lockPath(), pacted::Paths::applicationSupport() + QStringLiteral("/Pacted.lock"));
        QVERIFY(guard.acquire());
        QVERIFY(guard.isHeld());

        QProcess *child = startChild(QStringLiteral("try"));
        const QByteArray line = firstLine(child);
        QVERIFY(child->waitForFinished(20000));
        QCOMPARE(child->exitCode(), 3);
        QVERIFY2(line.startsWith("refused " + QByteArray::number(int(SingleInstanceError::Kind::AlreadyRunning))),
                 line.constData());
        QVERIFY2(line.contains("Pacted is already running (process " + QByteArray::number(QCoreApplication::applicationPid()) + ")."),
                 line.constData());
    }

    void guardIsFreeAgainAfterTheHolderLetsGo()
    {
        QProcess *child = startChild(QStringLiteral("hold"));
        QCOMPARE(firstLine(child), QByteArray("held"));

        SingleInstanceGuard guard;
        auto refused = guard.acquire();
        QVERIFY(!refused);
        QCOMPARE(refused.error().kind, SingleInstanceError::Kind::AlreadyRunning);
        QCOMPARE(refused.error().ownerPid, child->processId());

        child->closeWriteChannel();
        QVERIFY(child->waitForFinished(20000));
        QCOMPARE(child->exitCode(), 0);
        QVERIFY(guard.acquire());
        guard.release();
        QVERIFY(!guard.isHeld());
    }

    void lockOfACrashedProcessIsTakenOver()
    {
        QProcess *child = startChild(QStringLiteral("crash"));
        QCOMPARE(firstLine(child), QByteArray("held"));
        QVERIFY(child->waitForFinished(20000));
        QVERIFY(QFile::exists(pacted::Paths::applicationSupport() + QStringLiteral("/Pacted.lock")));
        SingleInstanceGuard guard;
        auto taken = guard.acquire();
        QVERIFY2(taken, taken ? "" : qPrintable(taken.error().description()));
    }

    void lockThatCannotBeCreatedIsUnavailableNotRunning()
    {
        // The "folder" is a plain file: the lock can never be created.
        const QString notAFolder = m_home->filePath(QStringLiteral("plain-file"));
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        SingleInstanceGuard guard(notAFolder + QStringLiteral("/Pacted.lock"));
        auto result = guard.acquire();
        QVERIFY(!result);
        QCOMPARE(result.error().kind, SingleInstanceError::Kind::Unavailable);
        QVERIFY(result.error().description().contains(QStringLiteral("could not lock")));
        QVERIFY(!guard.isHeld());
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == kChildFlag) {
        QCoreApplication app(argc, argv);
        return childMain(QByteArray(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestSupportSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_support_singleinstance.moc"
