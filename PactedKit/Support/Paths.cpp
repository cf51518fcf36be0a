#include "PactedKit/Support/Paths.h"

#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Log.h"
#include "PactedKit/Support/Testing.h"

#include <QtCore/QDir>
#include <QtCore/QMutex>
#include <QtCore/QTemporaryDir>

#include <atomic>

namespace pacted {

namespace {

QMutex &overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &rootOverride()
{
    static QString root;
    return root;
}

std::atomic<bool> &testIsolation()
{
    static std::atomic<bool> isolated{true};
    return isolated;
}

// The root of a test process that set none: created on first use, removed
// at exit.
QString processTestRoot()
{
    static QTemporaryDir dir(QDir::tempPath() + QLatin1String("/pacted-test-XXXXXX"));
    return dir.path();
}

const Logger &log()
{
    static const Logger logger("app.pacted.support", "paths");
    return logger;
}

QString xdgBase(const char *variable, const char *fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules say a relative value is invalid and must be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome));
}

QString dataBase()
{
    const QString r = Paths::root();
    if (!r.isEmpty())
        return r + QLatin1String("/data");
    return xdgBase("XDG_DATA_HOME", ".local/share");
}

QString cacheBase()
{
    const QString r = Paths::root();
    if (!r.isEmpty())
        return r + QLatin1String("/cache");
    return xdgBase("XDG_CACHE_HOME", ".cache");
}

// Creates the folder (0700) or tightens an existing one that others can read.
QString ensured(const QString &path)
{
    FileSystem &fs = FileSystem::shared();
    auto made = fs.ensureDirectory(path);
    if (!made) {
        log().warning(QStringLiteral("cannot create folder: %1").arg(made.error().description()));
        return path;
    }
    auto mode = fs.permissions(path);
    if (mode && (*mode & 0077) != 0) {
        if (auto ok = fs.setPermissions(path, *mode & 0700); !ok)
            log().warning(QStringLiteral("cannot tighten folder: %1").arg(ok.error().description()));
    }
    return path;
}

QString joined(const QString &base, const QString &relative)
{
    if (relative.isEmpty())
        return base;
    return QDir::cleanPath(base + QLatin1Char('/') + relative);
}

} // namespace

QString Paths::root()
{
    {
        QMutexLocker lock(&overrideMutex());
        if (!rootOverride().isEmpty())
            return rootOverride();
    }
    const QString env = qEnvironmentVariable("PACTED_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(QDir(env).absolutePath());
    if (isTesting() && testIsolation())
        return processTestRoot();
    return {};
}

QString Paths::rootForTesting()
{
    QMutexLocker lock(&overrideMutex());
    return rootOverride();
}

void Paths::setTestIsolation(bool isolated)
{
    testIsolation() = isolated;
}

void Paths::setRootForTesting(const QString &root)
{
    QMutexLocker lock(&overrideMutex());
    rootOverride() = root.isEmpty() ? QString() : QDir::cleanPath(QDir(root).absolutePath());
}

QString Paths::applicationSupport()
{
    return ensured(dataBase() + QLatin1String("/Pacted"));
}

QString Paths::caches()
{
    return ensured(cacheBase() + QLatin1String("/Pacted"));
}

QString Paths::appGroupContainer()
{
    return ensured(dataBase() + QLatin1String("/Pacted/Group"));
}

QString Paths::applicationSupportFolder(const QString &relative)
{
    return ensured(joined(applicationSupport(), relative));
}

QString Paths::cachesFolder(const QString &relative)
{
    return ensured(joined(caches(), relative));
}

QString Paths::appGroupFolder(const QString &relative)
{
    return ensured(joined(appGroupContainer(), relative));
}

} // namespace pacted
