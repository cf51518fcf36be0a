#include "Pacted/Account/SignOutGuardText.h"

namespace pacted::SignOutGuardText {

QString title(int unsynced)
{
    if (unsynced <= 0)
        return QStringLiteral("Sign out of Pacted?");
    if (unsynced == 1)
        return QStringLiteral("1 change hasn't synced");
    return QString::number(unsynced) + QStringLiteral(" changes haven't synced");
}

QString confirmLabel(int unsynced)
{
    return unsynced <= 0 ? QStringLiteral("Sign out") : QStringLiteral("Sign out and discard");
}

QString cancelLabel(int unsynced, int rejected, bool vanishedNoteWords)
{
    if (unsynced <= 0)
        return QStringLiteral("Stay signed in");
    return rejected >= 1 || vanishedNoteWords ? QStringLiteral("Go back and review") : QStringLiteral("Wait for sync");
}

QString message(int unsynced, int rejected, bool vanishedNoteWords)
{
    if (unsynced <= 0)
        return QStringLiteral("Everything is synced. Sign back in any time and it will be here.");
    if (vanishedNoteWords)
        return QStringLiteral("You have pacted words from a note that is no longer here. Choose Keep a copy or Discard "
                              "in Notes or Today. Signing out and discarding removes these words and other unsynced "
                              "changes from this Mac.");
    const QString stay = QStringLiteral("Sign out now and these stay on this Mac, then go when the account is cleared.");
    if (rejected == unsynced)
        return stay + QStringLiteral(" Waiting will not move these · they need you to retry or discard them from the "
                                     "sync banner.");
    if (rejected <= 0)
        return stay + QStringLiteral(" Wait a moment and Pacted sends them, then you can sign out clean.");
    const QString some = rejected == 1 ? QStringLiteral("1 of them needs")
                                       : QString::number(rejected) + QStringLiteral(" of them need");
    return stay + QStringLiteral(" Pacted keeps retrying the rest, but ") + some
           + QStringLiteral(" you to retry or discard from the sync banner.");
}

} // namespace pacted::SignOutGuardText
