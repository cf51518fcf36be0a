#include "PactedKit/ServiceAPI/ModelImprovementConsent.h"

#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

namespace pacted {

tl::expected<ModelImprovementConsentStatus, QString> ModelImprovementConsentStatus::fromJson(const nlohmann::json &j)
{
    auto fail = [](const char *what) { return tl::unexpected(QString::fromLatin1(what)); };
    if (!j.is_object())
        return fail("typeMismatch status at root");
    ModelImprovementConsentStatus s;
    if (!j.contains("enabled") || !j["enabled"].is_boolean())
        return fail("keyNotFound enabled at root");
    s.enabled = j["enabled"].get<bool>();
    if (!j.contains("purpose") || !j["purpose"].is_string())
        return fail("keyNotFound purpose at root");
    s.purpose = QString::fromStdString(j["purpose"].get<std::string>());
    if (!j.contains("revision") || !j["revision"].is_number_integer())
        return fail("keyNotFound revision at root");
    s.revision = j["revision"].get<qint64>();
    auto optionalText = [&](const char *key, std::optional<QString> &out) {
        if (!j.contains(key) || j[key].is_null())
            return true;
        if (!j[key].is_string())
            return false;
        out = QString::fromStdString(j[key].get<std::string>());
        return true;
    };
    if (j.contains("consentVersion") && !j["consentVersion"].is_null()) {
        if (!j["consentVersion"].is_number_integer())
            return fail("typeMismatch Int at consentVersion");
        s.consentVersion = j["consentVersion"].get<qint64>();
    }
    if (!optionalText("noticeVersion", s.noticeVersion) || !optionalText("consentedAt", s.consentedAt)
        || !optionalText("revokedAt", s.revokedAt))
        return fail("typeMismatch String");
    return s;
}

nlohmann::json ModelImprovementConsentMutationRequest::toJson() const
{
    nlohmann::json j = nlohmann::json::object();
    j["intent"] = intent == Intent::grant ? "grant" : "revoke";
    j["purpose"] = ModelImprovementConsentContract::purpose;
    j["expectedRevision"] = expectedRevision;
    if (intent == Intent::grant) {
        j["consentVersion"] = ModelImprovementConsentContract::consentVersion;
        j["noticeVersion"] = ModelImprovementConsentContract::noticeVersion;
    }
    j["source"] = source.toStdString();
    return j;
}

namespace {

APIResult<ModelImprovementConsentStatus> decodeStatus(const APIResult<QByteArray> &body)
{
    if (!body)
        return tl::unexpected(body.error());
    const auto json = wire::parseBounded(*body);
    auto status = ModelImprovementConsentStatus::fromJson(json);
    if (!status)
        return tl::unexpected(ServiceFailure(CaptureAPIError::decoding()));
    return *status;
}

QCoro::Task<APIResult<ModelImprovementConsentStatus>> change(ModelImprovementConsentMutationRequest request,
                                                             CaptureAPIRequestLease lease)
{
    if (!co_await lease.validate())
        co_return tl::unexpected(ServiceFailure(CaptureAPIRequestLeaseError::invalidated));
    const QByteArray body = QByteArray::fromStdString(request.toJson().dump());
    const QueryItems noQuery;
    auto answer = co_await CaptureAPI::sendChecked("POST", QString::fromLatin1(ModelImprovementConsentContract::route),
                                                   noQuery, body, 15.0, lease, PactedApiErrorLog::shared());
    co_return decodeStatus(answer);
}

} // namespace

namespace ModelImprovementConsentContract {

QCoro::Task<APIResult<ModelImprovementConsentStatus>> fetchStatus(CaptureAPIRequestLease lease)
{
    const QueryItems noQuery;
    auto answer = co_await CaptureAPI::sendChecked("GET", QString::fromLatin1(route), noQuery, std::nullopt, std::nullopt,
                                                   lease, PactedApiErrorLog::shared());
    co_return decodeStatus(answer);
}

QCoro::Task<APIResult<ModelImprovementConsentStatus>> grant(qint64 expectedRevision, QString source,
                                                            CaptureAPIRequestLease lease)
{
    const ModelImprovementConsentMutationRequest request{ModelImprovementConsentMutationRequest::Intent::grant,
                                                         expectedRevision, source};
    auto result = co_await change(request, lease);
    co_return result;
}

QCoro::Task<APIResult<ModelImprovementConsentStatus>> revoke(qint64 expectedRevision, QString source,
                                                             CaptureAPIRequestLease lease)
{
    const ModelImprovementConsentMutationRequest request{ModelImprovementConsentMutationRequest::Intent::revoke,
                                                         expectedRevision, source};
    auto result = co_await change(request, lease);
    co_return result;
}

} // namespace ModelImprovementConsentContract

} // namespace pacted
