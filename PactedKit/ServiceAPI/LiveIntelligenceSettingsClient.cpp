#include "PactedKit/ServiceAPI/LiveIntelligenceSettingsClient.h"

#include "PactedKit/Intelligence/IntelligenceAccess.h"
#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

namespace pacted {

namespace {

bool isUnauthorizedFailure(const ServiceFailure &f) { return isUnauthorized(f); }

// The shared access gate reads the account's settings through this client.
const bool sharedClientRegistered = [] {
    IntelligenceAccess::setSharedClientFactory([] { return std::make_shared<LiveIntelligenceSettingsClient>(); });
    return true;
}();

} // namespace

QCoro::Task<IntelligenceFetchOutcome> LiveIntelligenceSettingsClient::fetch()
{
    auto lease = CaptureAPIRequestLease::current();
    if (!lease)
        co_return IntelligenceFetchOutcome::signedOut();
    auto answer = co_await CaptureAPI::sendAttempt(*lease, PactedApiErrorLog::shared(),
                                                   CaptureAPI::intelligenceAttempt(*lease));
    if (!answer)
        co_return isUnauthorizedFailure(answer.error()) ? IntelligenceFetchOutcome::signedOut()
                                                        : IntelligenceFetchOutcome::unavailable();
    auto still = co_await lease->validate();
    if (!still)
        co_return IntelligenceFetchOutcome::unavailable();
    co_return IntelligenceFetchOutcome::fromResponse(answer->response.status, answer->body);
}

QCoro::Task<IntelligenceSaveOutcome> LiveIntelligenceSettingsClient::save(AiLevel level,
                                                                          std::optional<AiSwitchMap> switches,
                                                                          AiSettingsSource source,
                                                                          qint64 expectedRevision)
{
    using K = IntelligenceSaveOutcome::Kind;
    auto lease = CaptureAPIRequestLease::current();
    if (!lease)
        co_return IntelligenceSaveOutcome::of(K::signedOut);
    if (auto ok = co_await lease->validate(); !ok)
        co_return IntelligenceSaveOutcome::of(K::unavailable);
    const SetAiSettings body{level, std::move(switches), source, expectedRevision};
    const QByteArray encoded = QByteArray::fromStdString(body.toJson().dump());
    auto answer = co_await CaptureAPI::send(
        *lease, PactedApiErrorLog::shared(),
        CaptureAPI::makeBodyRequest(*lease, QString::fromLatin1(route), "PUT", encoded, 15.0),
        CaptureAPI::dataTransfer(*lease));
    if (!answer)
        co_return IntelligenceSaveOutcome::of(isUnauthorizedFailure(answer.error()) ? K::signedOut : K::unavailable);
    if (auto ok = co_await lease->validate(); !ok)
        co_return IntelligenceSaveOutcome::of(K::unavailable);
    if (answer->response.status == 401)
        co_return IntelligenceSaveOutcome::of(K::signedOut);
    co_return IntelligenceSaveOutcome::fromResponse(answer->response.status, answer->body);
}

} // namespace pacted
