#include "PactedKit/Config/PactedConfig.h"

#include <QtCore/QProcess>
#include <QtTest/QtTest>

using namespace pacted;

class ConfigTest : public QObject {
    Q_OBJECT
private slots:
    void init() { AppConfig::resetForTesting(); }

    void configureAndReplace()
    {
        QVERIFY(!AppConfig::isConfigured());
        AppConfig::configure(PactedConfig(QUrl("https://abcd.supabase.co"), "key1", QUrl("https://api.one.test")));
        QVERIFY(AppConfig::isConfigured());
        AppConfig::configure(PactedConfig(QUrl("https://efgh.supabase.co"), "key2", std::nullopt));
        QCOMPARE(AppConfig::supabaseURL(), QUrl("https://efgh.supabase.co"));
        QCOMPARE(AppConfig::supabaseKey(), QString("key2"));
        QVERIFY(!AppConfig::apiBaseURL().has_value());
    }

    void canonicalisation_data()
    {
        QTest::addColumn<QUrl>("given");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("alias upper case") << QUrl("https://WWW.PACTED.APP:8443/base/v2?x=1#f")
                                          << QUrl("https://pacted.app:8443/base/v2?x=1#f");
        QTest::newRow("alias") << QUrl("https://www.pacted.app") << QUrl("https://pacted.app");
        QTest::newRow("other host") << QUrl("https://api.example.com/x") << QUrl("https://api.example.com/x");
        QTest::newRow("ip address") << QUrl("https://127.0.0.1:9/x") << QUrl("https://127.0.0.1:9/x");
        QTest::newRow("canonical stays") << QUrl("https://pacted.app/a") << QUrl("https://pacted.app/a");
    }
    void canonicalisation()
    {
        QFETCH(QUrl, given);
        QFETCH(QUrl, expected);
        const PactedConfig config(QUrl("https://abcd.supabase.co"), "k", given);
        QCOMPARE(*config.apiBaseURL, expected);
    }

    void supabaseURLNeverRewritten()
    {
        const PactedConfig config(QUrl("https://www.pacted.app"), "k", std::nullopt);
        QCOMPARE(config.supabaseURL, QUrl("https://www.pacted.app"));
    }

    void readingUnconfiguredStopsTheProcess()
    {
        QCOMPARE(QString(AppConfig::notConfiguredMessage()),
                 QString("PactedKit is not configured. Call AppConfig.configure(_:) at app launch."));
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--read-unconfigured"});
        QVERIFY(child.waitForFinished(20000));
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        QVERIFY(child.readAll().contains("PactedKit is not configured. Call AppConfig.configure(_:) at app launch."));
    }

    void unconfiguredIsConfiguredDoesNotStop()
    {
        QVERIFY(!AppConfig::isConfigured());
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--read-unconfigured") {
        QCoreApplication app(argc, argv);
        (void)AppConfig::apiBaseURL(); // stops the process
        return 0;
    }
    QCoreApplication app(argc, argv);
    ConfigTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_session_config.moc"
