#include "PactedKit/Storage/DataProtection.h"

#include "PactedKit/Support/FileSystem.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace pacted {

namespace {

QThreadPool &sweepQueue()
{
    // One thread: sweeps run one after another, in the order they were queued.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("app.pacted.file-protection-migration"));
        return p;
    }();
    return *pool;
}

} // namespace

void PactedDataProtection::applyOwnerOnlyPermissions(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    (void)FileSystem::shared().setPermissions(path, info.isDir() ? 0700 : 0600);
}

void PactedDataProtection::ensureDirectoryExists(const QString &path)
{
    (void)FileSystem::shared().ensureDirectory(path);
    applyOwnerOnlyPermissions(path);
}

void PactedDataProtection::sweepOwnerOnly(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    applyOwnerOnlyPermissions(folder);
    // Without QDir::Hidden the iterator neither yields hidden entries nor descends into hidden folders.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        // A link is not ours to change: chmod would reach its target, possibly outside the folder.
        if (!it.fileInfo().isSymLink())
            applyOwnerOnlyPermissions(entry);
    }
}

void PactedDataProtection::scheduleOwnerOnlySweep(const QString &folder)
{
    (void)QtConcurrent::run(&sweepQueue(), [folder] { sweepOwnerOnly(folder); });
}

void PactedDataProtection::waitForScheduledSweeps()
{
    sweepQueue().waitForDone();
}

} // namespace pacted
