#pragma once

#include <QtCore/QString>

namespace pacted {

// Keeps the app's local files private to the user who runs it: folders 0700, files 0600.
namespace PactedDataProtection {

// Sets 0700 on a folder and 0600 on anything else at `path`; nothing when nothing is there.
// Failures are ignored (a later file operation reports the real problem).
void applyOwnerOnlyPermissions(const QString &path);

// Creates the folder with its missing parents, then applies owner-only permissions to it.
// Never fails (an existing folder is fine).
void ensureDirectoryExists(const QString &path);

// Gives owner-only permissions to `folder` and to everything below it, skipping hidden
// entries and whatever lies below a hidden folder. Runs on the caller's thread.
void sweepOwnerOnly(const QString &folder);

// Queues sweepOwnerOnly(folder) on the process-wide serial queue
// "app.pacted.file-protection-migration" and returns at once.
void scheduleOwnerOnlySweep(const QString &folder);

// Waits until every sweep queued before the call has run (for tests).
void waitForScheduledSweeps();

} // namespace PactedDataProtection

} // namespace pacted
