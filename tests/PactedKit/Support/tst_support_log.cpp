#include "PactedKit/Support/Log.h"

#include <QtCore/QMutex>
#include <QtTest/QTest>

#include <thread>
#include <vector>

using pacted::Logger;

namespace {

struct Captured
{
    QtMsgType type;
    QString category;
    QString message;
};

QMutex capturedMutex;
QList<Captured> captured;
QtMessageHandler previousHandler = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&capturedMutex);
    captured.append({type, QString::fromUtf8(context.category), message});
}

} // namespace

class TestSupportLog : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        captured.clear();
        previousHandler = qInstallMessageHandler(capture);
    }
    void cleanup() { qInstallMessageHandler(previousHandler); }

    void namesTheCategoryFromSubsystemAndCategory()
    {
        Logger log("app.pacted.sync", "writequeue");
        QCOMPARE(QByteArray(log.category().categoryName()), QByteArray("app.pacted.sync.writequeue"));
        QCOMPARE(log.name(), QStringLiteral("app.pacted.sync.writequeue"));
    }

    void oneCategoryPerNameForTheWholeProcess()
    {
        const QLoggingCategory *first = nullptr;
        {
            Logger a("app.pacted.auth", "storage");
            first = &a.category();
        }
        Logger b("app.pacted.auth", "storage");
        QCOMPARE(&b.category(), first); // outlives the Logger that made it
        QVERIFY(&Logger("app.pacted.auth", "session").category() != first);

        std::vector<const QLoggingCategory *> seen(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&seen, i] { seen[i] = &Logger("app.pacted.race", "same").category(); });
        for (auto &t : threads)
            t.join();
        for (const auto *c : seen)
            QCOMPARE(c, seen.front());
    }

    void levelsReachTheCategory_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("type");
        QTest::newRow("info") << 0 << int(QtInfoMsg);
        QTest::newRow("notice") << 1 << int(QtInfoMsg);
        QTest::newRow("warning") << 2 << int(QtWarningMsg);
        QTest::newRow("error") << 3 << int(QtCriticalMsg);
        QTest::newRow("fault") << 4 << int(QtCriticalMsg);
    }
    void levelsReachTheCategory()
    {
        QFETCH(int, level);
        QFETCH(int, type);
        Logger log("app.pacted.test", "levels");
        const QString text = QStringLiteral("replayed 3 entries \"quoted\"");
        switch (level) {
        case 0: log.info(text); break;
        case 1: log.notice(text); break;
        case 2: log.warning(text); break;
        case 3: log.error(text); break;
        case 4: log.fault(text); break;
        }
        QCOMPARE(captured.size(), 1);
        QCOMPARE(int(captured.first().type), type);
        QCOMPARE(captured.first().category, QStringLiteral("app.pacted.test.levels"));
        QCOMPARE(captured.first().message, text); // written as is, not re-quoted
    }

    void rulesSwitchLevelsOffPerCategory()
    {
        // Outside "app.pacted" so the test environment's own rules
        // (QT_LOGGING_RULES, which win over setFilterRules) leave them alone.
        Logger quiet("tests.logger", "quiet");
        Logger loud("tests.logger", "loud");
        QLoggingCategory::setFilterRules(QStringLiteral("tests.logger.quiet.debug=false\n"
                                                        "tests.logger.quiet.info=false\n"
                                                        "tests.logger.loud.debug=true"));
        quiet.debug(QStringLiteral("d"));
        quiet.info(QStringLiteral("i"));
        quiet.warning(QStringLiteral("w"));
        loud.debug(QStringLiteral("d"));
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(captured.size(), 2);
        QCOMPARE(captured.at(0).message, QStringLiteral("w"));
        QCOMPARE(captured.at(1).category, QStringLiteral("tests.logger.loud"));
        QCOMPARE(int(captured.at(1).type), int(QtDebugMsg));
    }
};

QTEST_GUILESS_MAIN(TestSupportLog)
#include "tst_support_log.moc"
