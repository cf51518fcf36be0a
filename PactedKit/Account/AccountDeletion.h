#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>

namespace pacted {

// The operator's privacy contact, inserted into two of the deletion texts.
inline constexpr const char *kPrivacyContactAddress = "privacy@pacted.app";

// The outcome of a deletion request that did not delete the account.
struct AccountDeletionError {
    enum class Kind { authoritativeNoDelete, appleReauthorizationRequired, organizationDataTransferRequired, notSent, outcomeUnknown };
    Kind kind = Kind::notSent;
    int status = 0; // authoritativeNoDelete only

    static AccountDeletionError authoritativeNoDelete(int status) { return {Kind::authoritativeNoDelete, status}; }
    static AccountDeletionError of(Kind kind) { return {kind, 0}; }
    QString description() const;
    friend bool operator==(const AccountDeletionError &a, const AccountDeletionError &b)
    {
        return a.kind == b.kind && (a.kind != Kind::authoritativeNoDelete || a.status == b.status);
    }
};

struct AccountDeletionResult {
    std::optional<QUuid> deletedUserID;
    bool localAuthArtifactsPurged = false;
    bool localAnalyticsArtifactsPurged = false;
    friend bool operator==(const AccountDeletionResult &, const AccountDeletionResult &) = default;
};

namespace AccountDeletionResponsePolicy {
// Nothing means the account was deleted.
std::optional<AccountDeletionError> classifyDeletionResponse(int status, const QByteArray &body);
} // namespace AccountDeletionResponsePolicy

// DELETE "/api/account" for `userID` (the current session's user when absent).
QCoro::Task<tl::expected<void, AccountDeletionError>> deleteAccountRequest(std::optional<QUuid> userID);

} // namespace pacted
