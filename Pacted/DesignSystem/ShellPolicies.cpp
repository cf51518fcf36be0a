#include "Pacted/DesignSystem/ShellPolicies.h"

namespace pacted::ds {

namespace ShellSignOutPolicy {

QCoro::Task<Outcome> run(bool flag, Check isCurrent, Check isSameUserSignedIn,
                         std::function<QCoro::Task<bool>(bool)> clearLocalChanges, Step stepOne, Step stepTwo,
                         Step stepThree)
{
    if (!isCurrent())
        co_return Outcome::staleAccount;
    const bool ok = co_await clearLocalChanges(flag);
    if (!ok)
        co_return isSameUserSignedIn() ? Outcome::refused : Outcome::staleAccount;
    if (!isCurrent())
        co_return Outcome::staleAccount;
    co_await stepOne();
    if (!isCurrent())
        co_return Outcome::staleAccount;
    co_await stepTwo();
    if (!isSameUserSignedIn())
        co_return Outcome::staleAccount;
    co_await stepThree();
    co_return Outcome::signedOut;
}

} // namespace ShellSignOutPolicy

ShellTransientPolicy::Content ShellTransientPolicy::content(bool blocked, bool hasReceipt, bool hasCelebration,
                                                            bool hasReminder)
{
    if (blocked)
        return Content::none;
    if (hasReceipt)
        return Content::receipt;
    if (hasCelebration)
        return Content::celebration;
    if (hasReminder)
        return Content::reminder;
    return Content::none;
}

} // namespace pacted::ds
