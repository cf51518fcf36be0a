#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Paths.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <sys/stat.h>

using nlohmann::json;
using pacted::SettingsStore;
using pacted::test::TempHome;

#define QCOMPARE_JSON(actual, expected)                                                                      \
    do {                                                                                                     \
        const json a_ = (actual);                                                                            \
        const json e_ = (expected);                                                                          \
        QVERIFY2(a_ == e_ && a_.dump() == e_.dump(), (a_.dump() + " != " + e_.dump()).c_str());            \
    } while (false)

namespace {

json fileJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return json();
    const QByteArray bytes = file.readAll();
    return json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

void plant(const QString &path, const QByteArray &bytes)
{
    QVERIFY(pacted::FileSystem::shared().ensureDirectory(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestSupportSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

private slots:
    void init() { m_home = std::make_unique<TempHome>(); }
    void cleanup() { m_home.reset(); }

    void keepsEveryValueTypeAcrossAReload()
    {
        SettingsStore &s = SettingsStore::standard();
        s.set(QStringLiteral("b"), true);
        s.set(QStringLiteral("i"), 42);
        s.set(QStringLiteral("big"), qint64(1) << 53);
        s.set(QStringLiteral("d"), 2.0);
        s.set(QStringLiteral("frac"), 0.25);
        s.set(QStringLiteral("s"), QStringLiteral("dark"));
        s.set(QStringLiteral("lit"), "light");
        s.set(QStringLiteral("bytes"), QByteArray("\x00\x01\xff", 3));
        s.set(QStringLiteral("a"), json::array({1, "two", 3.5}));
        s.set(QStringLiteral("o"), json{{"k", false}});

        // A fresh read from disk (as at the next launch).
        SettingsStore::resetForTesting();
        QCOMPARE(s.boolValue(QStringLiteral("b")), std::optional<bool>(true));
        QCOMPARE(s.integer(QStringLiteral("i")), std::optional<qint64>(42));
        QCOMPARE(s.integer(QStringLiteral("big")), std::optional<qint64>(qint64(1) << 53));
        QCOMPARE(s.doubleValue(QStringLiteral("d")), std::optional<double>(2.0));
        QVERIFY(!s.integer(QStringLiteral("d")).has_value()); // a double stays a double
        QCOMPARE(s.doubleValue(QStringLiteral("frac")), std::optional<double>(0.25));
        QCOMPARE(s.string(QStringLiteral("s")), std::optional<QString>(QStringLiteral("dark")));
        QCOMPARE(s.string(QStringLiteral("lit")), std::optional<QString>(QStringLiteral("light")));
        QCOMPARE(s.data(QStringLiteral("bytes")), std::optional<QByteArray>(QByteArray("\x00\x01\xff", 3)));
        QCOMPARE_JSON(s.array(QStringLiteral("a")).value(), json::array({1, "two", 3.5}));
        QCOMPARE_JSON(s.dictionary(QStringLiteral("o")).value(), (json{{"k", false}}));
    }

    void wrongTypeGivesNothing_data()
    {
        QTest::addColumn<QString>("stored"); // JSON text
        QTest::addColumn<bool>("isBool");
        QTest::addColumn<bool>("isInteger");
        QTest::addColumn<bool>("isDouble");
        QTest::addColumn<bool>("isString");
        QTest::addColumn<bool>("isData");
        QTest::addColumn<bool>("isArray");
        QTest::addColumn<bool>("isDictionary");
        QTest::newRow("bool") << "true" << true << false << false << false << false << false << false;
        QTest::newRow("integer") << "7" << false << true << true << false << false << false << false;
        QTest::newRow("double") << "7.5" << false << false << true << false << false << false << false;
        QTest::newRow("string true") << "\"true\"" << false << false << false << true << false << false << false;
        QTest::newRow("string number") << "\"12\"" << false << false << false << true << false << false << false;
        QTest::newRow("data") << "{\"$data\":\"AAE=\"}" << false << false << false << false << true << false << false;
        QTest::newRow("bad base64 is a dictionary")
            << "{\"$data\":\"!!\"}" << false << false << false << false << false << false << true;
        QTest::newRow("array") << "[1]" << false << false << false << false << false << true << false;
        QTest::newRow("dictionary") << "{\"a\":1}" << false << false << false << false << false << false << true;
        QTest::newRow("zero is not false") << "0" << false << true << true << false << false << false << false;
    }
    void wrongTypeGivesNothing()
    {
        QFETCH(QString, stored);
        QFETCH(bool, isBool);
        QFETCH(bool, isInteger);
        QFETCH(bool, isDouble);
        QFETCH(bool, isString);
        QFETCH(bool, isData);
        QFETCH(bool, isArray);
        QFETCH(bool, isDictionary);
        SettingsStore &s = SettingsStore::suite(QStringLiteral("types"));
        const QString key = QStringLiteral("k");
        s.set(key, json::parse(stored.toStdString()));
        QCOMPARE(s.boolValue(key).has_value(), isBool);
        QCOMPARE(s.integer(key).has_value(), isInteger);
        QCOMPARE(s.doubleValue(key).has_value(), isDouble);
        QCOMPARE(s.string(key).has_value(), isString);
        QCOMPARE(s.data(key).has_value(), isData);
        QCOMPARE(s.array(key).has_value(), isArray);
        QCOMPARE(s.dictionary(key).has_value(), isDictionary);
        QVERIFY(s.contains(key));
        QVERIFY(!s.contains(QStringLiteral("absent")));
        QVERIFY(!s.boolValue(QStringLiteral("absent")).has_value());
    }

    void writesOneFilePerSuiteAtomically()
    {
        SettingsStore::standard().set(QStringLiteral("pacted.mac.theme.mode"), QStringLiteral("dark"));
        SettingsStore::suite(QStringLiteral("library")).set(QStringLiteral("x"), 1);
        SettingsStore::suite(QStringLiteral("../evil/name")).set(QStringLiteral("y"), 2);
        SettingsStore::appGroup().set(QStringLiteral("config.macModuleGates.v1"), json{{"habits", true}});

        const QString prefs = pacted::Paths::applicationSupport() + QStringLiteral("/Preferences");
        QCOMPARE_JSON(fileJson(prefs + QStringLiteral("/standard.json")), (json{{"pacted.mac.theme.mode", "dark"}}));
        QCOMPARE_JSON(fileJson(prefs + QStringLiteral("/suite.library.json")), (json{{"x", 1}}));
        // Any name stays one file inside Preferences.
        const QString evil = SettingsStore::suite(QStringLiteral("../evil/name")).filePath();
        QCOMPARE(QFileInfo(evil).absolutePath(), prefs);
        QCOMPARE_JSON(fileJson(evil), (json{{"y", 2}}));
        QCOMPARE(SettingsStore::appGroup().filePath(),
                 pacted::Paths::appGroupContainer() + QStringLiteral("/Preferences/group.json"));
        QCOMPARE_JSON(fileJson(SettingsStore::appGroup().filePath()), (json{{"config.macModuleGates.v1", {{"habits", true}}}}));

        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(prefs + QStringLiteral("/standard.json")).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        // Only the suite files, no temp leftovers.
        QCOMPARE(QDir(prefs).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    void suitesAreSeparate()
    {
        SettingsStore::standard().set(QStringLiteral("k"), 1);
        SettingsStore::suite(QStringLiteral("other")).set(QStringLiteral("k"), 2);
        QCOMPARE(SettingsStore::standard().integer(QStringLiteral("k")), std::optional<qint64>(1));
        QCOMPARE(SettingsStore::suite(QStringLiteral("other")).integer(QStringLiteral("k")), std::optional<qint64>(2));
        QVERIFY(!SettingsStore::appGroup().integer(QStringLiteral("k")).has_value());
        QCOMPARE(&SettingsStore::suite(QStringLiteral("other")), &SettingsStore::suite(QStringLiteral("other")));
    }

    void removeAndNullDeleteTheKey()
    {
        SettingsStore &s = SettingsStore::standard();
        s.set(QStringLiteral("a"), 1);
        s.set(QStringLiteral("b"), 2);
        s.remove(QStringLiteral("a"));
        s.set(QStringLiteral("b"), json());
        QVERIFY(!s.contains(QStringLiteral("a")));
        QVERIFY(!s.contains(QStringLiteral("b")));
        SettingsStore::resetForTesting();
        QVERIFY(s.keys().isEmpty());
    }

    void changedFiresOnlyOnRealChanges()
    {
        SettingsStore &s = SettingsStore::standard();
        QSignalSpy spy(&s, &SettingsStore::changed);
        s.set(QStringLiteral("n"), 1);
        s.set(QStringLiteral("n"), 1);     // same: nothing
        s.set(QStringLiteral("n"), 1.0);   // integer -> double: a change of type
        s.remove(QStringLiteral("n"));
        s.remove(QStringLiteral("n"));     // already gone: nothing
        QCOMPARE(spy.count(), 3);
        for (const auto &args : spy)
            QCOMPARE(args.at(0).toString(), QStringLiteral("n"));
    }

    void rereadIntegersAreStillTheSameValue()
    {
        SettingsStore &s = SettingsStore::standard();
        s.set(QStringLiteral("n"), 5);
        s.set(QStringLiteral("list"), json::array({1, 2}));
        SettingsStore::resetForTesting(); // read back from disk
        QSignalSpy spy(&s, &SettingsStore::changed);
        s.set(QStringLiteral("n"), 5);
        s.set(QStringLiteral("list"), json::array({1, 2}));
        QCOMPARE(spy.count(), 0);
        s.set(QStringLiteral("list"), json::array({1, 2.0}));
        QCOMPARE(spy.count(), 1);
    }

    void appGroupWritesKeepTheOtherProcessKeys()
    {
        SettingsStore &group = SettingsStore::appGroup();
        group.set(QStringLiteral("config.macModuleGates.v1"), json{{"habits", true}});
        // The widget process adds a command behind our back.
        json onDisk = fileJson(group.filePath());
        onDisk["config.macTopThreeWidgetCommands.v1"] = json::array({"openPriority"});
        plant(group.filePath(), QByteArray::fromStdString(onDisk.dump()));

        group.set(QStringLiteral("config.macTopThreeWidgetGate.v1"), true);
        const json after = fileJson(group.filePath());
        QVERIFY(after.contains("config.macModuleGates.v1"));
        QVERIFY(after.contains("config.macTopThreeWidgetGate.v1"));
        QCOMPARE_JSON(after["config.macTopThreeWidgetCommands.v1"], json::array({"openPriority"}));
        QVERIFY(group.array(QStringLiteral("config.macTopThreeWidgetCommands.v1")).has_value());
    }

    // Changes made in one transaction reach the disk together, in one save, and are
    // announced once each afterwards; a failed save leaves none of them on disk.
    void transactionSavesEveryChangeAtOnce()
    {
        SettingsStore &s = SettingsStore::standard();
        s.set(QStringLiteral("owner"), QStringLiteral("a"));
        s.set(QStringLiteral("value"), 1);
        QSignalSpy spy(&s, &SettingsStore::changed);
        s.transact([&] {
            s.set(QStringLiteral("owner"), QStringLiteral("b"));
            QCOMPARE(s.string(QStringLiteral("owner")), QStringLiteral("b")); // reads see the change at once
            s.transact([&] { s.remove(QStringLiteral("value")); });
            s.set(QStringLiteral("owner"), QStringLiteral("c"));
            QCOMPARE_JSON(fileJson(s.filePath())["owner"], "a"); // nothing saved yet
            QCOMPARE(spy.count(), 0);
        });
        QCOMPARE_JSON(fileJson(s.filePath()), (json{{"owner", "c"}}));
        QCOMPARE(spy.count(), 2);

        auto fs = pacted::test::FaultyFileSystem::install();
        (*fs)->failAll(pacted::test::FaultyFileSystem::Op::Rename);
        s.transact([&] {
            s.set(QStringLiteral("owner"), QStringLiteral("d"));
            s.set(QStringLiteral("value"), 2);
        });
        (*fs)->clear();
        QCOMPARE_JSON(fileJson(s.filePath()), (json{{"owner", "c"}}));
    }

    void isReadLazilyOnce()
    {
        const QString path = pacted::Paths::applicationSupport() + QStringLiteral("/Preferences/standard.json");
        plant(path, "{\"k\":\"first\"}");
        SettingsStore &s = SettingsStore::standard();
        QCOMPARE(s.string(QStringLiteral("k")), std::optional<QString>(QStringLiteral("first")));
        plant(path, "{\"k\":\"second\"}"); // another writer behind our back
        QCOMPARE(s.string(QStringLiteral("k")), std::optional<QString>(QStringLiteral("first")));
        QSignalSpy spy(&s, &SettingsStore::changed);
        s.reload();
        QCOMPARE(s.string(QStringLiteral("k")), std::optional<QString>(QStringLiteral("second")));
        QCOMPARE(spy.count(), 1);
    }

    void corruptFileIsKeptAsideAndSuiteStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("{\"a\": tr");
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00garbage", 10);
        QTest::newRow("bad utf-8") << QByteArray("{\"a\":\"\xc3\x28\"}");
    }
    void corruptFileIsKeptAsideAndSuiteStartsEmpty()
    {
        QFETCH(QByteArray, content);
        const QString prefs = pacted::Paths::applicationSupport() + QStringLiteral("/Preferences");
        plant(prefs + QStringLiteral("/standard.json"), content);
        SettingsStore &s = SettingsStore::standard();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("kept aside")));
        QVERIFY(s.keys().isEmpty());
        const QStringList aside = QDir(prefs).entryList({QStringLiteral("standard.json.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(prefs + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        // And the suite works again.
        s.set(QStringLiteral("k"), true);
        SettingsStore::resetForTesting();
        QCOMPARE(s.boolValue(QStringLiteral("k")), std::optional<bool>(true));
    }

    void failedWriteKeepsMemoryAndOldFile()
    {
        SettingsStore &s = SettingsStore::standard();
        s.set(QStringLiteral("k"), 1);
        {
            auto fs = pacted::test::FaultyFileSystem::install();
            (*fs)->failNth(pacted::test::FaultyFileSystem::Op::Write, 1, pacted::test::FaultyFileSystem::Fault::DiskFull);
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("cannot save settings")));
            s.set(QStringLiteral("k"), 2);
        }
        QCOMPARE(s.integer(QStringLiteral("k")), std::optional<qint64>(2)); // this run keeps it
        QCOMPARE_JSON(fileJson(s.filePath()), (json{{"k", 1}}));                  // the file is whole
    }

    void invalidUtf8InRawJsonDoesNotCrash()
    {
        SettingsStore &s = SettingsStore::standard();
        s.set(QStringLiteral("raw"), json(std::string("a\xff" "b")));
        SettingsStore::resetForTesting();
        QVERIFY(s.string(QStringLiteral("raw")).has_value());
    }

    // These two run one after the other: what the first writes must not be
    // seen by the second.
    void isolationFirst()
    {
        SettingsStore::standard().set(QStringLiteral("leak"), true);
        SettingsStore::appGroup().set(QStringLiteral("leak"), true);
        SettingsStore::suite(QStringLiteral("s")).set(QStringLiteral("leak"), true);
        QVERIFY(SettingsStore::standard().contains(QStringLiteral("leak")));
    }
    void isolationSecond()
    {
        QVERIFY(!SettingsStore::standard().contains(QStringLiteral("leak")));
        QVERIFY(!SettingsStore::appGroup().contains(QStringLiteral("leak")));
        QVERIFY(!SettingsStore::suite(QStringLiteral("s")).contains(QStringLiteral("leak")));
    }

    void concurrentWritersLoseNothing()
    {
        SettingsStore &s = SettingsStore::suite(QStringLiteral("threads"));
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&s, t] {
                for (int i = 0; i < 25; ++i)
                    s.set(QStringLiteral("t%1.%2").arg(t).arg(i), i);
            });
        for (auto &w : writers)
            w.join();
        SettingsStore::resetForTesting();
        QCOMPARE(s.keys().size(), 100);
    }
};

QTEST_GUILESS_MAIN(TestSupportSettings)
#include "tst_support_settings.moc"
