#include "PactedKit/Storage/DataProtection.h"
#include "PactedKit/Storage/DiskCache.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <sys/stat.h>

using namespace pacted;

namespace {

// A record with a member that only the local-cache form keeps.
struct Row {
    int id = 0;
    std::optional<QString> localOnly;
    bool operator==(const Row &) const = default;

    nlohmann::json toJson() const { return {{"id", id}}; }
    nlohmann::json toJson(const JSONObject &userInfo) const
    {
        auto j = toJson();
        const auto flag = userInfo.find(QStringLiteral("pacted.note.localCache"));
        if (localOnly && flag != userInfo.end() && flag->second.asBool() == true)
            j["local_only"] = localOnly->toStdString();
        return j;
    }
    static Decoded<Row> fromJson(const nlohmann::json &j)
    {
        if (!j.is_object() || !j.contains("id") || !j["id"].is_number_integer())
            return decodingFailure(QStringLiteral("no id"));
        Row r;
        r.id = j["id"].get<int>();
        if (j.contains("local_only") && j["local_only"].is_string())
            r.localOnly = QString::fromStdString(j["local_only"].get<std::string>());
        return r;
    }
};

int mode(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

void writeFile(const QString &path, const QByteArray &bytes, int perms = 0644)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode_t(perms));
}

const QUuid kOwner = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));

} // namespace

class DiskCacheTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString file(const QString &key) const { return m_dir->filePath(key + QStringLiteral(".json")); }
    QString upper() const { return DiskCache::uuidText(kOwner); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        DiskCache::setRoot(m_dir->path());
    }
    void cleanup() { DiskCache::setRoot(std::nullopt); }

    void saveThenLoadKeepsLocalOnlyMembers()
    {
        const std::vector<Row> rows{{1, QStringLiteral("kept")}, {2, std::nullopt}};
        DiskCache::save(rows, QStringLiteral("notes_") + upper());
        QCOMPARE(DiskCache::load<std::vector<Row>>(QStringLiteral("notes_") + upper()), rows);
        QCOMPARE(mode(file(QStringLiteral("notes_") + upper())), 0600);
        // The file is plain compact JSON in the local-cache form.
        QFile f(file(QStringLiteral("notes_") + upper()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(R"([{"id":1,"local_only":"kept"},{"id":2}])"));
    }

    void invalidKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dotdot") << QStringLiteral("..");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"));
    }
    void invalidKeys()
    {
        QFETCH(QString, key);
        DiskCache::save(QStringLiteral("v"), key);
        DiskCache::flush();
        QVERIFY(!DiskCache::load<QString>(key));
        QVERIFY(!DiskCache::update<int>(key, [](std::optional<int>) { return 1; }));
        QVERIFY(!DiskCache::sync([&] { return DiskCache::remove(key); }));
        QVERIFY(!DiskCache::removeAndHold(key));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 0);
    }

    void keyEndingInJsonIsValid()
    {
        DiskCache::save(7, QStringLiteral("x.json"));
        DiskCache::flush();
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("x.json.json"))));
        QCOMPARE(DiskCache::load<int>(QStringLiteral("x.json")), 7);
    }

    void undecodableFileReadsAsAbsentAndUpdateReplacesIt()
    {
        writeFile(file(QStringLiteral("k")), "\"text, not a number\"");
        QVERIFY(!DiskCache::load<int>(QStringLiteral("k")));
        std::optional<int> seen = 99;
        QCOMPARE(DiskCache::update<int>(QStringLiteral("k"),
                                        [&](std::optional<int> old) {
                                            seen = old;
                                            return 5;
                                        }),
                 5);
        QVERIFY(!seen);
        QCOMPARE(DiskCache::load<int>(QStringLiteral("k")), 5);
        const auto future = DiskCache::updateAsync<int>(QStringLiteral("k"), [](std::optional<int> old) { return *old + 1; });
        QCOMPARE(future.result(), 6);
    }

    void purgeFencesTheAccount()
    {
        const QStringList owned{upper(), QStringLiteral("meals_") + upper(), QStringLiteral("draft.") + upper()};
        for (const QString &key : owned)
            DiskCache::save(1, key);
        const QString lower = QStringLiteral("meals_") + upper().toLower();
        DiskCache::save(2, lower);
        DiskCache::save(3, QStringLiteral("meals_anon"));
        writeFile(m_dir->filePath(QStringLiteral("other_") + upper() + QStringLiteral(".txt")), "x");
        writeFile(m_dir->filePath(QStringLiteral(".hidden_") + upper() + QStringLiteral(".json")), "1");
        DiskCache::flush();
        const bool wrote = DiskCache::sync([] { return DiskCache::writeNoteDocument(kOwner, QStringLiteral("n.json"), "{}"); });
        QVERIFY(wrote);

        QVERIFY(DiskCache::purgeOwner(kOwner));
        for (const QString &key : owned) {
            QVERIFY(!QFile::exists(file(key)));
            QVERIFY(DiskCache::sync([&] { return DiskCache::isHeldStorageKey(key); }));
            // Another process's file under a held key is not read either.
            writeFile(file(key), "1");
            QVERIFY(!DiskCache::load<int>(key));
            DiskCache::save(4, key);
        }
        DiskCache::flush();
        QCOMPARE(DiskCache::load<int>(lower), 2); // case-sensitive: lower-case ids are not this account's
        QCOMPARE(DiskCache::load<int>(QStringLiteral("meals_anon")), 3);
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("other_") + upper() + QStringLiteral(".txt"))));
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral(".hidden_") + upper() + QStringLiteral(".json"))));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("NoteDocuments/") + kOwner.toString(QUuid::WithoutBraces))));
        QVERIFY(!DiskCache::sync([] { return DiskCache::writeNoteDocument(kOwner, QStringLiteral("n.json"), "{}"); }));

        // A new root lifts the fence.
        DiskCache::setRoot(m_dir->path());
        DiskCache::save(5, QStringLiteral("meals_") + upper());
        QCOMPARE(DiskCache::load<int>(QStringLiteral("meals_") + upper()), 5);
    }

    void purgeWithUndeletableFileFailsButStaysFenced()
    {
        QVERIFY(DiskCache::purgeOwner(QUuid::createUuid())); // no files: true
        DiskCache::save(1, QStringLiteral("a_") + upper());
        DiskCache::flush();
        DiskCache::setUndeletableNames({QStringLiteral("a_") + upper() + QStringLiteral(".json")});
        QVERIFY(!DiskCache::purgeOwner(kOwner));
        QVERIFY(DiskCache::sync([] { return DiskCache::isOwnerPurged(kOwner); }));
        QVERIFY(!DiskCache::load<int>(QStringLiteral("a_") + upper()));
    }

    void removeAndHoldAndGenerations()
    {
        QVERIFY(DiskCache::removeAndHold(QStringLiteral("nofile")));
        DiskCache::save(1, QStringLiteral("nofile"));
        DiskCache::flush();
        QVERIFY(!QFile::exists(file(QStringLiteral("nofile"))));
        QVERIFY(!DiskCache::sync([] { return DiskCache::remove(QStringLiteral("nofile")); }));
        QVERIFY(!DiskCache::sync([] { return DiskCache::removalGeneration(QStringLiteral("nofile")); }));

        QCOMPARE(DiskCache::sync([] { return DiskCache::removalGeneration(QStringLiteral("free")); }), 0u);
        QVERIFY(DiskCache::sync([] { return DiskCache::remove(QStringLiteral("free")); }));
        DiskCache::save(1, QStringLiteral("free"));
        DiskCache::flush();
        QVERIFY(DiskCache::sync([] { return DiskCache::remove(QStringLiteral("free")); }));
        QVERIFY(!QFile::exists(file(QStringLiteral("free"))));
        QCOMPARE(DiskCache::sync([] { return DiskCache::removalGeneration(QStringLiteral("free")); }), 2u);
    }

    void removeAllEmptiesTheRoot()
    {
        DiskCache::save(1, QStringLiteral("a"));
        writeFile(m_dir->filePath(QStringLiteral(".hidden")), "x");
        DiskCache::flush();
        QVERIFY(DiskCache::removeAll());
        QVERIFY(QDir(m_dir->path()).exists());
        QCOMPARE(mode(m_dir->path()), 0700);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
    }

    // ---- owner-only permissions

    void ownerOnlyPermissions()
    {
        const QString folder = m_dir->filePath(QStringLiteral("made/deep"));
        const mode_t previous = ::umask(0);
        PactedDataProtection::ensureDirectoryExists(folder);
        ::umask(previous);
        QCOMPARE(mode(folder), 0700);
        PactedDataProtection::applyOwnerOnlyPermissions(m_dir->filePath(QStringLiteral("nothing-here"))); // no effect, no report

        writeFile(m_dir->filePath(QStringLiteral("wide.json")), "1", 0644);
        QDir().mkpath(m_dir->filePath(QStringLiteral(".hidden")));
        writeFile(m_dir->filePath(QStringLiteral(".hidden/inside.json")), "1", 0644);
        writeFile(m_dir->filePath(QStringLiteral("made/deep/nested.json")), "1", 0666);
        ::chmod(QFile::encodeName(m_dir->filePath(QStringLiteral("made"))).constData(), 0755);
        PactedDataProtection::scheduleOwnerOnlySweep(m_dir->path());
        PactedDataProtection::waitForScheduledSweeps();
        QCOMPARE(mode(m_dir->filePath(QStringLiteral("wide.json"))), 0600);
        QCOMPARE(mode(m_dir->filePath(QStringLiteral("made"))), 0700);
        QCOMPARE(mode(m_dir->filePath(QStringLiteral("made/deep/nested.json"))), 0600);
        QCOMPARE(mode(m_dir->filePath(QStringLiteral(".hidden/inside.json"))), 0644);
    }
};

QTEST_GUILESS_MAIN(DiskCacheTest)
#include "tst_storage_diskcache.moc"
