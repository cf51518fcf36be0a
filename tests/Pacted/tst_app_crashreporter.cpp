#include "Pacted/App/CrashReporter.h"
#include "Pacted/App/CrashSignal.h"
#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/Support/Paths.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <csignal>
#include <stdexcept>
#include <unistd.h>

using namespace pacted;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

const QString crashText = QStringLiteral("schema=pacted.maccrash/1\nv=1.2\nb=42\nos=6.1.0\ndev=Box\npid=77\n"
                                         "launched=1700000000\napi=none\nctx.surface=notes\n--- crash ---\n"
                                         "kind=signal\nname=SIGSEGV\nsignal=11\nat=1700000090\n--- frames ---\npc=0x4a2f\n");

// Runs in a child process: installs the reporter under the given home and dies the named way.
[[noreturn]] void crashChild(const QString &home, const QString &how)
{
    Paths::setRootForTesting(home);
    MacCrashReporter::Options options;
    options.bundle = AppBundleInfo{QStringLiteral("1.2"), QStringLiteral("42")};
    MacCrashReporter::shared().install(options);
    MacDiagnosticsContext::shared().set(QStringLiteral("surface"), QStringLiteral("today"));
    MacCrashReporter::shared().refreshPreface();
    MacCrashReporter::shared().waitForPreface();
    if (how == QLatin1String("segv")) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    } else if (how == QLatin1String("overflow")) {
        struct Recurse {
            static int down(int depth)
            {
                volatile char pad[4096];
                pad[0] = char(depth);
                return down(depth + 1) + pad[0];
            }
        };
        std::printf("%d\n", Recurse::down(0));
    } else if (how == QLatin1String("throw")) {
        throw std::runtime_error("boom");
    }
    std::_Exit(3);
}

} // namespace

class CrashReporterTest : public QObject {
    Q_OBJECT
    QList<QPair<QString, QMap<QString, QString>>> m_tracked;

private slots:
    void init()
    {
        m_tracked.clear();
        Analytics::setSink([this](AnalyticsEvent e, const QMap<QString, QString> &p, const QDateTime &,
                                  const std::optional<QUuid> &) { m_tracked.append({rawValue(e), p}); });
    }
    void cleanup() { Analytics::setSink({}); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::newRow("whole") << crashText << true;
        QTest::newRow("no crash marker") << QString(crashText).remove("--- crash ---\n") << false;
        QTest::newRow("other schema") << QString(crashText).replace("maccrash/1", "maccrash/2") << false;
        QTest::newRow("unknown kind") << QString(crashText).replace("kind=signal", "kind=panic") << false;
        QTest::newRow("empty name") << QString(crashText).replace("name=SIGSEGV", "name=") << false;
        QTest::newRow("at with a space") << QString(crashText).replace("at=1700000090", "at=1700000090 ") << false;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        const auto record = MacCrashRecord::parse(text);
        QCOMPARE(record.has_value(), parses);
        if (!parses)
            return;
        QCOMPARE(record->name, QStringLiteral("SIGSEGV"));
        QCOMPARE(record->signalNumber, std::optional<qint32>(11));
        QCOMPARE(record->processID, std::optional<qint32>(77));
        QCOMPARE(record->processUptimeSeconds, std::optional<qint64>(90));
        QCOMPARE(record->occurredAt, QStringLiteral("2023-11-14T22:14:50Z"));
        QCOMPARE(record->frames, QStringList{"pc=0x4a2f"});
        QCOMPARE(record->context.value("surface"), QStringLiteral("notes"));
        QCOMPARE(MacCrashRecord::fromJson(record->toJson()), record);
        QCOMPARE(record->summaryLine(), QString::fromUtf8("SIGSEGV \u00b7 90s in \u00b7 1.2(42) \u00b7 surface=notes \u00b7 top=pc=0x4a2f"));
    }

    void parseDetails()
    {
        QString text = QStringLiteral("schema=pacted.maccrash/1\nlaunched=2000\nsignal=x\nctx.=dropped\n--- crash ---\n"
                                      "kind=uncaughtException\nname=E\nat=1000\n--- frames ---\nkey=value\n   \n");
        for (int i = 0; i < 30; ++i)
            text += QString(500, QLatin1Char('f')) + QLatin1Char('\n');
        const auto record = MacCrashRecord::parse(text);
        QVERIFY(record);
        QCOMPARE(record->processUptimeSeconds, std::optional<qint64>(0));
        QVERIFY(!record->signalNumber);
        QVERIFY(record->context.isEmpty());
        QCOMPARE(record->frames.size(), 24);
        QCOMPARE(record->frames.first(), QStringLiteral("key=value"));
        QCOMPARE(record->frames.last().size(), 200);
        QCOMPARE(record->appVersion, QStringLiteral("unknown"));
        QCOMPARE(record->summaryLine(), QString::fromUtf8("E \u00b7 0s in \u00b7 unknown(unknown) \u00b7 top=key=value"));
    }

    void cleaning()
    {
        QCOMPARE(singleLine(QStringLiteral("a\r\nb\tc\u2028d"), 200), QStringLiteral("a b c d"));
        QCOMPARE(singleLine(QString(250, QLatin1Char('x')), 200).size(), 200);
        QCOMPARE(keySafe(QString::fromUtf8("\u00e9_1 -x"), 48), QStringLiteral("_1x"));
        const QByteArray cut = MacCrashReporter::prefaceBytes(QString(4094, QLatin1Char('a')) + QString::fromUtf8("\u00e9"), 4096);
        QCOMPARE(cut.size(), 4094); // the two-byte letter would end past 4095 bytes
        QCOMPARE(MacCrashReporter::prefaceBytes(QStringLiteral("ab"), 4096), QByteArray("ab"));
    }

    void recency_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("recent");
        QTest::newRow("six days") << qint64(6 * 86400) << true;
        QTest::newRow("eight days") << qint64(8 * 86400) << false;
        QTest::newRow("59 s ahead") << qint64(-59) << true;
        QTest::newRow("two minutes ahead") << qint64(-120) << false;
    }
    void recency()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, recent);
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        MacCrashRecord record;
        record.occurredAt = MacCrashRecord::formatTimestamp(now.addSecs(-ageSeconds));
        QCOMPARE(record.isRecent(now), recent);
    }

    void prefaceAndSignature()
    {
        QMap<QString, QString> context;
        for (int i = 0; i < 13; ++i)
            context.insert(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("v"));
        const QString preface = MacCrashReporter::buildPreface(context, "none", std::nullopt, AppBundleInfo{"1.2", std::nullopt},
                                                               77, 1700000000);
        QVERIFY(preface.startsWith("schema=pacted.maccrash/1\nv=1.2\nb=unknown\nos="));
        QVERIFY(preface.contains("\npid=77\nlaunched=1700000000\napi=none\nctx.k00=v\n"));
        QCOMPARE(preface.count("ctx."), 12);
        QVERIFY(!preface.contains("backend="));
        QVERIFY(preface.endsWith('\n'));
        QCOMPARE(MacCrashReporter::prefaceSignature({}, 3, std::nullopt), QStringLiteral("3||"));
        QVERIFY(MacCrashReporter::prefaceSignature(context, 3, std::nullopt).endsWith("k12=v"));
    }

    void theSignalWriterFormat()
    {
        test::TempHome home;
        const QString temporary = home.filePath("x.tmp"), final = home.filePath("x.crash");
        QVERIFY(crash_signal_write_record(11, qPrintable(temporary), qPrintable(final), "schema=pacted.maccrash/1\n", 0xdeadbeef));
        const QByteArray text = readFile(final);
        QVERIFY(text.startsWith("schema=pacted.maccrash/1\n--- crash ---\nkind=signal\nname=SIGSEGV\nsignal=11\nat="));
        QVERIFY(text.endsWith("\n--- frames ---\npc=0xdeadbeef\n"));
        QVERIFY(!QFile::exists(temporary));
        QVERIFY(crash_signal_write_record(7, qPrintable(temporary), qPrintable(final), "", 0));
        QVERIFY(readFile(final).startsWith("--- crash ---\nkind=signal\nname=SIG7\nsignal=7\n"));
        QVERIFY(readFile(final).endsWith("--- frames ---\n"));
        // A link at the temporary path is not followed, and the record in place stays.
        QVERIFY(QFile::link(home.filePath("elsewhere"), temporary));
        const QByteArray before = readFile(final);
        QVERIFY(!crash_signal_write_record(11, qPrintable(temporary), qPrintable(final), "", 1));
        QCOMPARE(readFile(final), before);
    }

    void aCrashedProcessLeavesOneRecordAndTheNextStartReportsIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("segmentation fault") << "segv" << int(SIGSEGV) << "SIGSEGV";
        QTest::newRow("stack overflow") << "overflow" << int(SIGSEGV) << "SIGSEGV";
        QTest::newRow("uncaught exception") << "throw" << int(SIGABRT) << "std::runtime_error";
    }
    void aCrashedProcessLeavesOneRecordAndTheNextStartReportsIt()
    {
        QFETCH(QString, how);
        QFETCH(int, signal);
        QFETCH(QString, name);
        if (!CrashSignal::supportedInThisBuild())
            QSKIP("crash capture is off in sanitizer builds");
        test::TempHome home;
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PACTED_CRASH_CHILD", how);
        env.insert("PACTED_CRASH_HOME", home.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), signal);

        const QDir diagnostics(home.applicationSupport() + "/Diagnostics");
        QCOMPARE(diagnostics.entryList({"pending.crash*"}, QDir::Files), QStringList{"pending.crash"});
        const auto record = MacCrashRecord::parse(QString::fromUtf8(readFile(diagnostics.filePath("pending.crash"))));
        QVERIFY(record);
        QCOMPARE(record->name, name);
        QCOMPARE(record->build, QStringLiteral("42"));
        QCOMPARE(record->context.value("surface"), QStringLiteral("today"));

        // The next start: one ledger entry, one "crash" event, the text consumed.
        for (int start = 0; start < 2; ++start) {
            MacCrashReporter next;
            MacCrashReporter::Options options;
            options.directory = diagnostics.path();
            options.armCapture = false;
            QVERIFY(next.install(options));
            QCOMPARE(next.crashes().size(), 1);
        }
        QCOMPARE(m_tracked.size(), 1);
        QCOMPARE(m_tracked[0].first, QStringLiteral("crash"));
        QCOMPARE(m_tracked[0].second.value("name"), name);
        QCOMPARE(m_tracked[0].second.value("build"), QStringLiteral("42"));
        QVERIFY(!QFile::exists(diagnostics.filePath("pending.crash")));
        QVERIFY(QFile::exists(diagnostics.filePath("last-crash.json")));
        const auto ledger = CrashIngest(diagnostics.filePath("crash-ledger.json"), [] { return QDateTime::currentDateTimeUtc(); }).ledger();
        QCOMPARE(ledger.entries.size(), 1);
    }

    void aReplayedTextChangesNothing()
    {
        test::TempHome home;
        const QString dir = home.filePath("diag");
        QDir().mkpath(dir);
        MacCrashReporter::Options options;
        options.directory = dir;
        options.armCapture = false;
        writeFile(dir + "/pending.crash", crashText.toUtf8());
        {
            MacCrashReporter first;
            first.install(options);
        }
        QFile::remove(dir + "/last-crash.json");
        writeFile(dir + "/pending.crash", crashText.toUtf8());
        MacCrashReporter second;
        second.install(options);
        QCOMPARE(m_tracked.size(), 1);
        QVERIFY(second.crashes().isEmpty());
        QVERIFY(!QFile::exists(dir + "/pending.crash"));
        // Bytes that are not UTF-8 stay for a later start.
        writeFile(dir + "/pending.crash", QByteArray("\xff\xfe broken"));
        MacCrashReporter third;
        third.install(options);
        QVERIFY(QFile::exists(dir + "/pending.crash"));
    }

    void theContextRefreshesThePrefaceOnlyOnChange()
    {
        MacDiagnosticsContext context;
        int refreshes = 0;
        context.onChange = [&] { ++refreshes; };
        context.set("surface", QStringLiteral("notes"));
        context.set("surface", QStringLiteral("notes"));
        context.set("open-note id", QStringLiteral("x\ny"));
        context.set(" - ", QStringLiteral("dropped"));
        context.set("absent", std::nullopt);
        QCOMPARE(refreshes, 2);
        QCOMPARE(context.snapshot().value("opennoteid"), QStringLiteral("x y"));
        for (int i = 0; i < 12; ++i)
            context.set(QStringLiteral("k%1").arg(i), QStringLiteral("v"));
        QCOMPARE(context.snapshot().size(), MacDiagnosticsContext::maxEntries);
        context.set("surface", std::nullopt);
        context.set("k11", QStringLiteral("v"));
        QVERIFY(context.snapshot().contains("k11"));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const QString how = qEnvironmentVariable("PACTED_CRASH_CHILD"); !how.isEmpty())
        crashChild(qEnvironmentVariable("PACTED_CRASH_HOME"), how);
    CrashReporterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_crashreporter.moc"
