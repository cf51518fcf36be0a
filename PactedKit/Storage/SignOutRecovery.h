#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace pacted {

// A journal may have a companion "<journal>.signout-recovery" that holds its previous bytes
// while a sign-out empties it. Whoever opens the journal restores a leftover companion first.
namespace SignOutRecovery {

QString companionPath(const QString &journalPath);

// When the companion exists: writes its bytes over the journal atomically (owner-only,
// synced) and removes the companion, the folder synced after the removal. True when there
// was nothing to restore or the restore completed; false on any failure (the journal may
// then already hold the restored bytes).
bool restoreSignOutRecovery(const QString &journalPath);

// Replaces the journal's bytes with `contents` while keeping the old bytes in the companion
// until the new ones are durable: restore any leftover companion; copy the journal (empty when
// absent) to the companion; call `hook`; write `contents` over the journal; remove the
// companion durably. Each step is durable before the next begins, so a replay after a power
// cut finds either the companion (and the old bytes win) or the new journal without it.
// On any failure the companion is restored over the journal and the answer is false.
bool replaceJournalKeepingRecovery(const QByteArray &contents, const QString &journalPath,
                                   const std::function<void(const QString &)> &hook = {});

} // namespace SignOutRecovery

} // namespace pacted
