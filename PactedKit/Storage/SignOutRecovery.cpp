#include "PactedKit/Storage/SignOutRecovery.h"

#include "PactedKit/Storage/DataProtection.h"
#include "PactedKit/Support/FileSystem.h"

namespace pacted {

QString SignOutRecovery::companionPath(const QString &journalPath)
{
    return journalPath + QStringLiteral(".signout-recovery");
}

bool SignOutRecovery::restoreSignOutRecovery(const QString &journalPath)
{
    FileSystem &fs = FileSystem::shared();
    const QString companion = companionPath(journalPath);
    if (!fs.exists(companion))
        return true;
    const auto bytes = fs.readAll(companion);
    if (!bytes || !fs.writeAtomically(journalPath, *bytes))
        return false;
    PactedDataProtection::applyOwnerOnlyPermissions(journalPath);
    // Until the removal is durable a power cut brings the companion back, and the next
    // replay would put its older bytes over whatever the journal gained since.
    return fs.removeDurably(companion).has_value();
}

bool SignOutRecovery::replaceJournalKeepingRecovery(const QByteArray &contents, const QString &journalPath,
                                                    const std::function<void(const QString &)> &hook)
{
    FileSystem &fs = FileSystem::shared();
    const auto fail = [&] {
        (void)restoreSignOutRecovery(journalPath);
        return false;
    };
    if (!restoreSignOutRecovery(journalPath))
        return fail();
    QByteArray old;
    if (fs.exists(journalPath)) {
        const auto bytes = fs.readAll(journalPath);
        if (!bytes)
            return fail();
        old = *bytes;
    }
    const QString companion = companionPath(journalPath);
    if (!fs.writeAtomically(companion, old))
        return fail();
    PactedDataProtection::applyOwnerOnlyPermissions(companion);
    if (hook)
        hook(journalPath);
    if (!fs.writeAtomically(journalPath, contents))
        return fail();
    PactedDataProtection::applyOwnerOnlyPermissions(journalPath);
    if (!fs.removeDurably(companion))
        return fail();
    return true;
}

} // namespace pacted
