// Files holding a value nested far deeper than anything the app writes (a corrupted or
// planted cache or settings suite): every reader treats the file as unreadable, as it
// treats text that is not JSON, instead of crashing at launch.

#include "PactedKit/Records/Profile.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/DeepJson.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace pacted;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray profileWith(const QByteArray &answers)
{
    return "{\"id\":\"6A1F3C1E-2B7D-4D2A-9C3E-1F2A3B4C5D6E\",\"areas\":[],\"onboarded\":true,"
           "\"onboarding_answers\":" + answers + "}";
}

// One reader of a file the app keeps: given a folder and the text to plant, whether it
// read a value.
using DiskRead = std::function<bool(const QString &folder, const QByteArray &text)>;

} // namespace

Q_DECLARE_METATYPE(DiskRead)

class StorageDeepValuesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<QTemporaryDir> folder;

private slots:
    void init()
    {
        home = std::make_unique<test::TempHome>();
        folder = std::make_unique<QTemporaryDir>();
        DiskCache::setRoot(folder->path());
    }

    void cleanup()
    {
        DiskCache::setRoot(std::nullopt);
        SettingsStore::resetForTesting();
        folder.reset();
        home.reset();
    }

    void aDeepValueIsUnreadableNotACrash_data()
    {
        QTest::addColumn<DiskRead>("read");
        QTest::addColumn<QByteArray>("fits");
        QTest::newRow("cached profile") << DiskRead([](const QString &dir, const QByteArray &text) {
            if (!writeFile(dir + QStringLiteral("/profile_A.json"), profileWith(text)))
                return true;
            return DiskCache::load<Profile>(QStringLiteral("profile_A")).has_value();
        }) << QByteArray("{}");
        QTest::newRow("cached rows kept as JSON") << DiskRead([](const QString &dir, const QByteArray &text) {
            if (!writeFile(dir + QStringLiteral("/rows_A.json"), "[" + text + "]"))
                return true;
            return DiskCache::load<nlohmann::json>(QStringLiteral("rows_A")).has_value();
        }) << QByteArray("[]");
        QTest::newRow("settings suite") << DiskRead([](const QString &, const QByteArray &text) {
            SettingsStore::resetForTesting();
            SettingsStore &suite = SettingsStore::suite(QStringLiteral("app.pacted.deep"));
            if (!writeFile(suite.filePath(), "{\"ok\":true,\"deep\":" + text + "}"))
                return true;
            SettingsStore::resetForTesting();
            SettingsStore &reread = SettingsStore::suite(QStringLiteral("app.pacted.deep"));
            return reread.boolValue(QStringLiteral("ok")).has_value() && reread.value(QStringLiteral("deep")).has_value();
        }) << QByteArray("{}");
    }

    void aDeepValueIsUnreadableNotACrash()
    {
        QFETCH(DiskRead, read);
        QFETCH(QByteArray, fits);
        QVERIFY2(read(folder->path(), fits), "the plain file should read");
        QVERIFY(!read(folder->path(), test::nestedObjects(wire::kMaxJsonNesting)));
        QVERIFY(!read(folder->path(), test::nestedObjects(30'000)));
    }

    void aSettingsSuiteTooDeepToReadIsKeptAside()
    {
        SettingsStore &suite = SettingsStore::suite(QStringLiteral("app.pacted.deep"));
        const QString path = suite.filePath();
        QVERIFY(writeFile(path, "{\"deep\":" + test::nestedObjects(30'000) + "}"));
        SettingsStore::resetForTesting();
        SettingsStore &reread = SettingsStore::suite(QStringLiteral("app.pacted.deep"));
        QVERIFY(!reread.contains(QStringLiteral("deep")));
        QVERIFY(!QFile::exists(path));
        const QStringList aside = QFileInfo(path).dir().entryList(
            {QFileInfo(path).fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        reread.set(QStringLiteral("after"), true);
        QCOMPARE(reread.boolValue(QStringLiteral("after")), std::optional<bool>(true));
    }
};

QTEST_GUILESS_MAIN(StorageDeepValuesTest)
#include "tst_storage_deepvalues.moc"
