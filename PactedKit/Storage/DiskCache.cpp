#include "PactedKit/Storage/DiskCache.h"

#include "PactedKit/Storage/DataProtection.h"
#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Log.h"
#include "PactedKit/Support/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>

#include <cerrno>
#include <mutex>

namespace pacted {

namespace {

const Logger &cacheLog()
{
    static const Logger log("app.pacted.storage", "diskcache");
    return log;
}

// Process-wide state; touched only on DiskCache::queue().
struct CacheState {
    std::optional<QString> root; // none: the default root
    QSet<QString> heldNames;
    QSet<QUuid> purgedOwners;
    QHash<QString, quint64> removalGenerations;
    QSet<QString> undeletableNames;
};

CacheState &state()
{
    static CacheState s;
    return s;
}

QString keyPath(const QString &key)
{
    return DiskCache::rootOnQueue() + QLatin1Char('/') + key + QStringLiteral(".json");
}

// A cache file belongs to an account when its stem is U, or ends with "_U" or ".U".
bool stemNamesOwner(const QString &stem, const QString &upper)
{
    return stem == upper || stem.endsWith(QLatin1Char('_') + upper) || stem.endsWith(QLatin1Char('.') + upper);
}

// Removes one file; the test hook's names fail with a permission error, untouched.
FileResult<void> removeFile(const QString &path)
{
    if (state().undeletableNames.contains(QFileInfo(path).fileName()))
        return tl::unexpected(FileError::fromErrno(EPERM, QStringLiteral("remove"), path));
    return FileSystem::shared().remove(path);
}

// Visible "*.json" files directly in the root; none when the root is missing; nullopt when
// the listing fails.
std::optional<QStringList> listJSONFiles()
{
    const QString root = DiskCache::rootOnQueue();
    const QFileInfo info(root);
    if (!info.exists())
        return QStringList();
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
    QStringList out;
    for (const QString &name : QDir(root).entryList({QStringLiteral("*.json")}, QDir::Files | QDir::System))
        out << QDir(root).filePath(name);
    return out;
}

} // namespace

SerialExecutor &DiskCache::queue()
{
    // Never destroyed: stopping its thread from a static destructor, after the application
    // object is gone, would hang the exit.
    static SerialExecutor *executor = new SerialExecutor(QStringLiteral("app.pacted.diskcache"));
    return *executor;
}

QString DiskCache::defaultRoot()
{
    const QString root = Paths::applicationSupport();
    static std::once_flag sweep;
    std::call_once(sweep, [&] {
        PactedDataProtection::ensureDirectoryExists(root);
        PactedDataProtection::scheduleOwnerOnlySweep(root);
    });
    return root;
}

bool DiskCache::isValidKey(const QString &key)
{
    if (key.isEmpty() || key == QLatin1String(".") || key == QLatin1String(".."))
        return false;
    return !key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\')) && !key.contains(QChar(u'\0'));
}

QString DiskCache::uuidText(const QUuid &owner)
{
    return owner.toString(QUuid::WithoutBraces).toUpper();
}

QString DiskCache::rootOnQueue()
{
    return state().root.value_or(defaultRoot());
}

QString DiskCache::root()
{
    return sync([] { return rootOnQueue(); });
}

bool DiskCache::isHeldStorageKey(const QString &key)
{
    if (state().heldNames.contains(key))
        return true;
    for (const QUuid &owner : std::as_const(state().purgedOwners)) {
        if (stemNamesOwner(key, uuidText(owner)))
            return true;
    }
    return false;
}

std::optional<QByteArray> DiskCache::loadFileOnQueue(const QString &key)
{
    auto bytes = FileSystem::shared().readAll(keyPath(key));
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::optional<QByteArray> DiskCache::loadBytesOnQueue(const QString &key)
{
    if (!isValidKey(key) || isHeldStorageKey(key))
        return std::nullopt;
    return loadFileOnQueue(key);
}

bool DiskCache::writeKeyOnQueue(const QString &key, const QByteArray &bytes)
{
    const QString path = keyPath(key);
    PactedDataProtection::ensureDirectoryExists(rootOnQueue());
    auto ok = FileSystem::shared().writeAtomically(path, bytes);
    if (!ok) {
        cacheLog().warning(QStringLiteral("write failed: %1").arg(ok.error().description()));
        return false;
    }
    PactedDataProtection::applyOwnerOnlyPermissions(path);
    return true;
}

void DiskCache::flush()
{
    sync([] {});
}

QString DiskCache::noteDocumentsDirectory(const QUuid &owner)
{
    return rootOnQueue() + QStringLiteral("/NoteDocuments/") + owner.toString(QUuid::WithoutBraces).toLower();
}

bool DiskCache::isOwnerPurged(const QUuid &owner)
{
    return state().purgedOwners.contains(owner);
}

bool DiskCache::writeNoteDocument(const QUuid &owner, const QString &fileName, const QByteArray &bytes)
{
    if (isOwnerPurged(owner) || !isValidKey(fileName))
        return false;
    const QString folder = noteDocumentsDirectory(owner);
    PactedDataProtection::ensureDirectoryExists(rootOnQueue() + QStringLiteral("/NoteDocuments"));
    PactedDataProtection::ensureDirectoryExists(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    if (!FileSystem::shared().writeAtomically(path, bytes))
        return false;
    PactedDataProtection::applyOwnerOnlyPermissions(path);
    return true;
}

void DiskCache::markOwnerPurged(const QUuid &owner)
{
    sync([owner] { state().purgedOwners.insert(owner); });
}

bool DiskCache::purgeOwner(const QUuid &owner)
{
    return sync([owner] {
        // Fence first: from here on nothing of this account is read or written, even when a
        // later step fails.
        state().purgedOwners.insert(owner);
        const QString documents = noteDocumentsDirectory(owner);
        if (QFileInfo(documents).exists() && !QDir(documents).removeRecursively())
            return false;
        const auto files = listJSONFiles();
        if (!files)
            return false;
        const QString upper = uuidText(owner);
        bool failed = false;
        for (const QString &path : *files) {
            if (stemNamesOwner(QFileInfo(path).completeBaseName(), upper) && !removeFile(path))
                failed = true;
        }
        const auto left = listJSONFiles();
        if (!left)
            return false;
        for (const QString &path : *left) {
            if (stemNamesOwner(QFileInfo(path).completeBaseName(), upper))
                return false;
        }
        return !failed;
    });
}

bool DiskCache::removeAndHold(const QString &key)
{
    return sync([key] {
        if (!isValidKey(key))
            return false;
        state().heldNames.insert(key);
        const QString path = keyPath(key);
        if (QFileInfo::exists(path) && !removeFile(path))
            return false;
        return !QFileInfo::exists(path);
    });
}

bool DiskCache::remove(const QString &key)
{
    if (!isValidKey(key) || isHeldStorageKey(key))
        return false;
    ++state().removalGenerations[key]; // quint64 wraps around
    const QString path = keyPath(key);
    if (QFileInfo::exists(path) && !removeFile(path))
        return false;
    return !QFileInfo::exists(path);
}

std::optional<quint64> DiskCache::removalGeneration(const QString &key)
{
    if (!isValidKey(key) || isHeldStorageKey(key))
        return std::nullopt;
    return state().removalGenerations.value(key, 0);
}

bool DiskCache::removeAll()
{
    return sync([] {
        const QString root = rootOnQueue();
        bool ok = true;
        if (QFileInfo(root).exists())
            ok = QDir(root).removeRecursively();
        PactedDataProtection::ensureDirectoryExists(root);
        const QDir dir(root);
        if (!dir.exists() || !QFileInfo(root).isReadable())
            return false;
        return ok && dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
    });
}

void DiskCache::setRoot(const std::optional<QString> &folder)
{
    sync([folder] {
        CacheState &s = state();
        s.root = folder;
        s.heldNames.clear();
        s.purgedOwners.clear();
        s.removalGenerations.clear();
        s.undeletableNames.clear();
        PactedDataProtection::ensureDirectoryExists(rootOnQueue());
    });
}

void DiskCache::setUndeletableNames(const QSet<QString> &names)
{
    sync([names] { state().undeletableNames = names; });
}

} // namespace pacted
