#include "PactedKit/Support/Paths.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <sys/stat.h>

using pacted::Paths;
using pacted::test::TempHome;

namespace {

int modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Sets or clears an environment variable for one scope.
class EnvVar
{
public:
    EnvVar(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)),
                                                         m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvVar()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestSupportPaths : public QObject
{
    Q_OBJECT
private slots:
    void rootOverridePlacesEveryFolder()
    {
        TempHome home;
        QVERIFY(home.isValid());
        QCOMPARE(Paths::root(), home.path());
        QCOMPARE(Paths::applicationSupport(), home.path() + QStringLiteral("/data/Pacted"));
        QCOMPARE(Paths::caches(), home.path() + QStringLiteral("/cache/Pacted"));
        QCOMPARE(Paths::appGroupContainer(), home.path() + QStringLiteral("/data/Pacted/Group"));
        for (const QString &folder : {Paths::applicationSupport(), Paths::caches(), Paths::appGroupContainer()}) {
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
            QCOMPARE(modeOf(folder), 0700);
        }
    }

    void subfoldersAreCreatedPrivate()
    {
        TempHome home;
        const QString notes = Paths::applicationSupportFolder(QStringLiteral("Notes/USER-1"));
        QCOMPARE(notes, Paths::applicationSupport() + QStringLiteral("/Notes/USER-1"));
        QCOMPARE(modeOf(Paths::applicationSupport() + QStringLiteral("/Notes")), 0700);
        QCOMPARE(modeOf(notes), 0700);
        QCOMPARE(Paths::cachesFolder(QStringLiteral("img")), Paths::caches() + QStringLiteral("/img"));
        QCOMPARE(Paths::appGroupFolder(QString()), Paths::appGroupContainer());
    }

    void looseExistingFolderIsTightened()
    {
        TempHome home;
        const QString support = Paths::applicationSupport();
        ::chmod(QFile::encodeName(support).constData(), 0755);
        QCOMPARE(Paths::applicationSupport(), support);
        QCOMPARE(modeOf(support), 0700);
    }

    void environmentRootIsUsedWithoutOverride()
    {
        QTemporaryDir dir;
        EnvVar env("PACTED_HOME", QFile::encodeName(dir.path()));
        const QString saved = Paths::rootForTesting();
        Paths::setRootForTesting(QString());
        QCOMPARE(Paths::root(), dir.path());
        QCOMPARE(Paths::caches(), dir.path() + QStringLiteral("/cache/Pacted"));
        {
            // An override wins over the environment, and goes back to it.
            TempHome home;
            QCOMPARE(Paths::root(), home.path());
        }
        QCOMPARE(Paths::root(), dir.path());
        Paths::setRootForTesting(saved);
    }

    void testProcessWithoutRootStaysOutOfTheRealHome()
    {
        EnvVar root("PACTED_HOME", QByteArray());
        const QString saved = Paths::rootForTesting();
        Paths::setRootForTesting(QString());
        const QString fallback = Paths::root();
        QVERIFY(!fallback.isEmpty());
        QVERIFY(fallback.startsWith(QDir::tempPath()));
        QVERIFY(Paths::applicationSupport().startsWith(fallback + QLatin1Char('/')));
        QVERIFY(Paths::caches().startsWith(fallback + QLatin1Char('/')));
        Paths::setRootForTesting(saved);
    }

    void xdgFoldersWithoutRoot()
    {
        QTemporaryDir dir;
        EnvVar root("PACTED_HOME", QByteArray());
        const QString saved = Paths::rootForTesting();
        Paths::setRootForTesting(QString());
        Paths::setTestIsolation(false);
        {
            EnvVar data("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/xdata")));
            EnvVar cache("XDG_CACHE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/xcache")));
            QVERIFY(Paths::root().isEmpty());
            QCOMPARE(Paths::applicationSupport(), dir.path() + QStringLiteral("/xdata/Pacted"));
            QCOMPARE(Paths::appGroupContainer(), dir.path() + QStringLiteral("/xdata/Pacted/Group"));
            QCOMPARE(Paths::caches(), dir.path() + QStringLiteral("/xcache/Pacted"));
        }
        {
            // Relative XDG values are invalid and ignored: the home defaults apply.
            EnvVar home("HOME", QFile::encodeName(dir.path() + QStringLiteral("/home")));
            EnvVar data("XDG_DATA_HOME", "relative/data");
            EnvVar cache("XDG_CACHE_HOME", QByteArray());
            QCOMPARE(Paths::applicationSupport(), dir.path() + QStringLiteral("/home/.local/share/Pacted"));
            QCOMPARE(Paths::caches(), dir.path() + QStringLiteral("/home/.cache/Pacted"));
        }
        Paths::setTestIsolation(true);
        Paths::setRootForTesting(saved);
    }

    void tempHomeRestoresAndIsolates()
    {
        const QString before = Paths::root();
        QVERIFY(Paths::rootForTesting().isEmpty());
        QString outerPath;
        {
            TempHome outer;
            outerPath = outer.path();
            pacted::SettingsStore::standard().set(QStringLiteral("k"), QStringLiteral("outer"));
            {
                TempHome inner;
                QVERIFY(inner.path() != outer.path());
                QCOMPARE(Paths::root(), inner.path());
                QVERIFY(!pacted::SettingsStore::standard().contains(QStringLiteral("k")));
                pacted::SettingsStore::standard().set(QStringLiteral("k"), QStringLiteral("inner"));
            }
            // Back in the outer home, with its own settings read from its files.
            QCOMPARE(Paths::root(), outer.path());
            QCOMPARE(pacted::SettingsStore::standard().string(QStringLiteral("k")),
                     std::optional<QString>(QStringLiteral("outer")));
        }
        QCOMPARE(Paths::root(), before);
        QVERIFY(!QFileInfo::exists(outerPath));
    }
};

QTEST_GUILESS_MAIN(TestSupportPaths)
#include "tst_support_paths.moc"
