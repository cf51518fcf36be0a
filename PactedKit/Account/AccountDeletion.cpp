#include "PactedKit/Account/AccountDeletion.h"

#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Session/SessionTimeout.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/JsonText.h"

#include <nlohmann/json.hpp>

namespace pacted {

QString AccountDeletionError::description() const
{
    const QString contact = QString::fromLatin1(kPrivacyContactAddress);
    switch (kind) {
    case Kind::authoritativeNoDelete:
        return QStringLiteral("The server did not delete the account (HTTP %1). Try again or contact %2.").arg(status).arg(contact);
    case Kind::appleReauthorizationRequired:
        return QStringLiteral("Confirm with Apple once, then Pacted can finish deleting your account.");
    case Kind::organizationDataTransferRequired:
        return QString::fromUtf8("Your account remains active. Transfer or remove your organization\u2019s shared work "
                                 "before deleting it. Ask an organization owner or contact ")
            + contact + QLatin1Char('.');
    case Kind::notSent:
        return QStringLiteral("The deletion request was not sent. Check your connection and try again.");
    case Kind::outcomeUnknown:
        return QStringLiteral("Pacted couldn't confirm whether the deletion reached the server.");
    }
    return {};
}

std::optional<AccountDeletionError> AccountDeletionResponsePolicy::classifyDeletionResponse(int status,
                                                                                           const QByteArray &body)
{
    using K = AccountDeletionError::Kind;
    if (status == 409) {
        const auto json = wire::parseBounded(body);
        if (json.is_object() && json.contains("code") && json["code"].is_string()) {
            const std::string code = json["code"].get<std::string>();
            if (code == "apple_reauthorization_required")
                return AccountDeletionError::of(K::appleReauthorizationRequired);
            if (code == "organization_data_transfer_required")
                return AccountDeletionError::of(K::organizationDataTransferRequired);
        }
        return AccountDeletionError::authoritativeNoDelete(409);
    }
    if (status >= 400 && status <= 499)
        return AccountDeletionError::authoritativeNoDelete(status);
    if (status >= 200 && status <= 299)
        return std::nullopt;
    return AccountDeletionError::of(K::outcomeUnknown);
}

namespace {

QCoro::Task<APIResult<URLRequest>> buildDeletion(const CaptureAPIRequestLease &lease)
{
    const CaptureAPIRequestLease copy = lease;
    if (!co_await copy.validate())
        co_return tl::unexpected(ServiceFailure(CaptureAPIRequestLeaseError::invalidated));
    auto request = co_await CaptureAPI::request(QString::fromLatin1("/api/account"));
    if (!request)
        co_return request;
    if (!co_await copy.validate())
        co_return tl::unexpected(ServiceFailure(CaptureAPIRequestLeaseError::invalidated));
    nlohmann::json body = nlohmann::json::object();
    body["confirm"] = "DELETE";
    request->method = "DELETE";
    request->body = QByteArray::fromStdString(body.dump());
    request->timeoutSeconds = 60;
    co_return request;
}

} // namespace

QCoro::Task<tl::expected<void, AccountDeletionError>> deleteAccountRequest(std::optional<QUuid> userID)
{
    using K = AccountDeletionError::Kind;
    auto failWith = [](AccountDeletionError e) { return tl::unexpected(e); };
    QUuid target;
    if (userID) {
        target = *userID;
    } else {
        const auto current = Supa::currentUserID();
        if (!current)
            co_return failWith(AccountDeletionError::of(K::notSent));
        target = *current;
    }
    const CaptureAPIRequestLease lease(target, CaptureAPIRequestLease::alwaysCurrent());
    const std::optional<QUuid> signedIn = co_await lease.currentAuthenticatedUserID();
    if (!signedIn || *signedIn != target)
        co_return failWith(AccountDeletionError::of(K::notSent));

    auto built = co_await buildDeletion(lease);
    if (!built || !co_await lease.validate())
        co_return failWith(AccountDeletionError::of(K::notSent));
    auto answer = co_await PactedURLSession::shared().data(*built);
    if (!answer)
        co_return failWith(AccountDeletionError::of(K::outcomeUnknown));

    if (answer->response.status == 401) {
        const auto refused = AccountDeletionError::authoritativeNoDelete(401);
        if (!co_await lease.validate())
            co_return failWith(refused);
        const std::function<QCoro::Task<std::optional<backend::Session>>()> refresh = [] { return Supa::refreshedSession(); };
        (void)co_await withSessionTimeout<backend::Session>(4, refresh);
        if (!co_await lease.validate())
            co_return failWith(refused);
        auto rebuilt = co_await buildDeletion(lease);
        if (!rebuilt || !co_await lease.validate())
            co_return failWith(refused);
        auto second = co_await PactedURLSession::shared().data(*rebuilt);
        if (!second)
            co_return failWith(AccountDeletionError::of(K::outcomeUnknown));
        if (auto e = AccountDeletionResponsePolicy::classifyDeletionResponse(second->response.status, second->body))
            co_return failWith(*e);
        co_return tl::expected<void, AccountDeletionError>{};
    }
    if (auto e = AccountDeletionResponsePolicy::classifyDeletionResponse(answer->response.status, answer->body))
        co_return failWith(*e);
    co_return tl::expected<void, AccountDeletionError>{};
}

} // namespace pacted
