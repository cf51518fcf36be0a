#include "Pacted/App/AppConfigBootstrap.h"
#include "Pacted/App/PactedMacApp.h"
#include "Pacted/AppState/MacAppState.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Telemetry/Tracking.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>

using namespace pacted;
namespace boot = pacted::AppConfigBootstrap;

namespace {

const char *goodURL = "https://project.example.com";
const char *goodKey = "sb_publishable_abc123";

} // namespace

class AppStartupTest : public QObject {
    Q_OBJECT
private slots:
    void configuration_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("api"); // "-": absent
        QTest::addColumn<QString>("message"); // empty: accepted
        const QString urlMessage = boot::supabaseURLMessage, keyMessage = boot::supabaseKeyMessage,
                      apiMessage = boot::apiBaseURLMessage;
        QTest::newRow("good") << goodURL << goodKey << "-" << QString();
        QTest::newRow("upper-case scheme, spaces and a line break") << "  HTTPS://project.example.com\n" << " k \n"
                                                                    << "-" << QString();
        QTest::newRow("http") << "http://project.example.com" << goodKey << "-" << urlMessage;
        QTest::newRow(".invalid host") << "https://project.invalid" << goodKey << "-" << urlMessage;
        QTest::newRow("host merely containing invalid") << "https://invalid.example.com" << goodKey << "-" << QString();
        QTest::newRow("placeholder project host") << "https://xyzcompany.supabase.co" << goodKey << "-" << urlMessage;
        QTest::newRow("no host") << "https://" << goodKey << "-" << urlMessage;
        QTest::newRow("missing url") << "-" << goodKey << "-" << urlMessage;
        QTest::newRow("placeholder key") << goodURL << "Your-Publishable-Key" << "-" << keyMessage;
        QTest::newRow("key containing placeholder") << goodURL << "abc-placeholder-xyz" << "-" << keyMessage;
        QTest::newRow("blank key") << goodURL << "   " << "-" << keyMessage;
        QTest::newRow("anon key placeholder") << goodURL << "your-anon-key" << "-" << keyMessage;
        QTest::newRow("empty api base") << goodURL << goodKey << "" << apiMessage;
        QTest::newRow("http api base") << goodURL << goodKey << "http://api.example.com" << apiMessage;
        QTest::newRow("good api base") << goodURL << goodKey << "https://api.example.com/v2" << QString();
    }
    void configuration()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        QFETCH(QString, api);
        QFETCH(QString, message);
        nlohmann::json info = nlohmann::json::object();
        if (url != "-")
            info["SupabaseURL"] = url.toStdString();
        info["SupabaseKey"] = key.toStdString();
        if (api != "-")
            info["APIBaseURL"] = api.toStdString();
        const auto config = boot::load(info);
        QCOMPARE(config ? QString() : config.error(), message);
        if (config) {
            QCOMPARE(config->supabaseKey, key.trimmed());
            QCOMPARE(config->apiBaseURL.has_value(), api != "-");
        }
    }

    void aKeyStoredAsANumberCountsAsAbsent()
    {
        const auto config = boot::load({{"SupabaseURL", goodURL}, {"SupabaseKey", 42}});
        QCOMPARE(config.error(), QString(boot::supabaseKeyMessage));
    }

    void theEnvironmentOverridesTheInstalledFile()
    {
        qputenv("PACTED_SUPABASE_KEY", "from-the-environment");
        const auto info = boot::bundleInfo();
        qunsetenv("PACTED_SUPABASE_KEY");
        QCOMPARE(info["SupabaseKey"], "from-the-environment");
        QCOMPARE(info["SupabaseURL"], "https://xyzcompany.supabase.co"); // the installed placeholder
    }

    void aBadConfigurationEndsTheProcessBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("http url") << "PACTED_SUPABASE_URL" << "http://127.0.0.1:1" << boot::supabaseURLMessage;
        QTest::newRow(".invalid url") << "PACTED_SUPABASE_URL" << "https://x.invalid" << boot::supabaseURLMessage;
        QTest::newRow("placeholder key") << "PACTED_SUPABASE_KEY" << "placeholder" << boot::supabaseKeyMessage;
        QTest::newRow("empty api base") << "PACTED_API_BASE_URL" << "" << boot::apiBaseURLMessage;
    }
    void aBadConfigurationEndsTheProcessBeforeAnythingIsWritten()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QTemporaryDir home;
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PACTED_SUPABASE_URL", goodURL);
        env.insert("PACTED_SUPABASE_KEY", goodKey);
        env.insert("PACTED_API_BASE_URL", goodURL);
        env.insert(variable, value);
        env.insert("PACTED_HOME", home.path());
        env.insert("PACTED_STARTUP_CHILD", "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY(child.exitCode() != 0);
        QVERIFY2(child.readAllStandardError().contains(message.toUtf8()), qPrintable(message));
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void theStepsRunInOrderOnce()
    {
        test::TempHome home;
        qputenv("PACTED_SUPABASE_URL", "https://127.0.0.1:9");
        qputenv("PACTED_SUPABASE_KEY", goodKey);
        qputenv("PACTED_API_BASE_URL", "https://127.0.0.1:9");
        ManualClock clock;
        PactedMacApp app({false, &clock, false});
        app.start();
        app.start();
        QCOMPARE(app.stepsRun(), PactedMacApp::startupOrder());
        // The views get one theme and the app state through the environment.
        QVERIFY(app.theme());
        QCOMPARE(app.environment().theme, app.theme());
        QCOMPARE(app.environment().clock, &clock);
        QVERIFY(app.appState());
        QVERIFY(app.accountLifecycle());
        // Quitting with nothing loaded writes nothing and does not wait.
        QSignalSpy flushes(&app, &PactedMacApp::flushNoteEditorsForTermination);
        QElapsedTimer quitting;
        quitting.start();
        QVERIFY(app.persistBeforeQuit());
        QVERIFY(quitting.elapsed() < PactedMacApp::quitPersistWaitMs);
        QCOMPARE(flushes.size(), 1);
        // A link waits in the app state; a refused one is dropped.
        app.openLink(QUrl("pacted://capture?src=widget"));
        QCOMPARE(app.appState()->pendingCaptureDoor()->entry, QStringLiteral("widget"));
        app.appState()->consumePendingRoute(true);
        app.openLink(QUrl("pacted://goal/new"));
        QCOMPARE(app.appState()->pendingGoalBuilderRouteRequests(), 1);
        app.appState()->consumePendingRoute(true);
        app.openLink(QUrl("pacted://notes"));
        app.openLink(QUrl("https://example.com"));
        QCOMPARE(app.pendingRoute(), MacRoute::of(MacRoute::Kind::notes));
        app.appState()->consumePendingRoute(true);
        app.openLink(QUrl("pacted://notes")); // the same link again opens again
        QCOMPARE(app.pendingRoute(), MacRoute::of(MacRoute::Kind::notes));
        QVERIFY(AppConfig::isConfigured());
        QCOMPARE(AppConfig::supabaseKey(), QString(goodKey));
        QCOMPARE(Tracking::source(), std::optional<QString>("mac"));
        QVERIFY(app.store());
        QVERIFY(!app.store()->loaded()); // nobody is signed in
        for (const char *v : {"PACTED_SUPABASE_URL", "PACTED_SUPABASE_KEY", "PACTED_API_BASE_URL"})
            qunsetenv(v);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PACTED_STARTUP_CHILD")) {
        PactedMacApp pacted(PactedMacApp::Options{false, nullptr});
        pacted.start();
        return 0;
    }
    AppStartupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_startup.moc"
