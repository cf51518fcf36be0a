#pragma once

// The words of the sign-out confirmation: its title, its two buttons and its
// message, from the account's unsynced changes (N), how many of them the
// service refused (R) and whether words of a vanished note are held (V).

#include <QtCore/QString>

namespace pacted::SignOutGuardText {

QString title(int unsynced);
QString confirmLabel(int unsynced);
QString cancelLabel(int unsynced, int rejected, bool vanishedNoteWords);
QString message(int unsynced, int rejected, bool vanishedNoteWords);

inline constexpr const char *failureTitle = "Couldn't sign out";

} // namespace pacted::SignOutGuardText
