#pragma once

#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace pacted::ds {

// Sign-out clears the account's local changes first and signs out only when
// that worked and the account it started for is still the signed-in one.
// Each check is made again after every suspension.
namespace ShellSignOutPolicy {
enum class Outcome { signedOut, refused, staleAccount };
inline QString refusedMessage()
{
    return QStringLiteral("Couldn't clear all local changes. You're still signed in. Try again.");
}
using Check = std::function<bool()>;
using Step = std::function<QCoro::Task<void>()>;
QCoro::Task<Outcome> run(bool flag, Check isCurrent, Check isSameUserSignedIn,
                         std::function<QCoro::Task<bool>(bool)> clearLocalChanges, Step stepOne, Step stepTwo,
                         Step stepThree);
} // namespace ShellSignOutPolicy

// The one transient item the shell shows when several are pending.
namespace ShellTransientPolicy {
enum class Content { none, receipt, celebration, reminder };
Content content(bool blocked, bool hasReceipt, bool hasCelebration, bool hasReminder);
// b not empty and equal to a.
inline bool isSameKey(const QString &a, const QString &b) { return !b.isEmpty() && a == b; }
} // namespace ShellTransientPolicy

} // namespace pacted::ds
