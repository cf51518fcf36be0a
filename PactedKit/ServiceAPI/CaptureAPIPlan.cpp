#include "PactedKit/ServiceAPI/CaptureAPIPlan.h"

#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/ServiceAPI/CaptureRequestBodies.h"
#include "PactedKit/Support/JsonText.h"

namespace pacted {

namespace {
using nlohmann::json;
const QString kPlanPath = QStringLiteral("/api/plan/generate");

std::string lowerId(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toLower().toStdString(); }

json lowerIds(const std::vector<QUuid> &ids)
{
    json list = json::array();
    for (const auto &id : ids)
        list.push_back(lowerId(id));
    return list;
}

struct ProposalAnswer {
    DailyPlanProposal proposal;
    static Decoded<ProposalAnswer> fromJson(const json &o)
    {
        auto proposal = decodeRequiredMember<DailyPlanProposal>(o, "proposal");
        if (!proposal)
            return tl::unexpected(proposal.error());
        return ProposalAnswer{*proposal};
    }
};
} // namespace

QCoro::Task<tl::expected<std::optional<PlanGenerateReceipt>, ServiceFailure>>
CaptureAPIPlan::generatePlan(QString date, QString timezone, std::optional<QString> steer,
                             std::vector<QUuid> excludeTaskIds, bool rememberSteer, bool clearSavedSteer,
                             std::optional<CaptureAPIRequestLease> lease)
{
    using Out = tl::expected<std::optional<PlanGenerateReceipt>, ServiceFailure>;
    json body = {{"date", wire::toUtf8(date)}, {"timezone", wire::toUtf8(timezone)}};
    if (steer)
        body["steer"] = wire::toUtf8(*steer);
    if (!excludeTaskIds.empty())
        body["excludeTaskIds"] = lowerIds(excludeTaskIds);
    if (rememberSteer)
        body["rememberSteer"] = true;
    if (clearSavedSteer)
        body["clearSavedSteer"] = true;
    const std::optional<double> timeout = 90.0;
    auto sending = CaptureAPI::post(kPlanPath, body, timeout, lease);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return Out(tl::unexpected(answer.error()));
    const auto parsed = wire::parseBounded(*answer);
    const auto wireReceipt = parsed.is_discarded() ? Decoded<PlanGenerateReceiptWire>(decodingFailure(QString()))
                                                   : PlanGenerateReceiptWire::fromJson(parsed);
    if (!wireReceipt)
        co_return Out(std::optional<PlanGenerateReceipt>());
    co_return Out(PlanGenerateReceipt{wireReceipt->status, wireReceipt->pending});
}

QCoro::Task<tl::expected<DailyPlanProposal, ServiceFailure>>
CaptureAPIPlan::proposePlan(QString date, QString timezone, QString steer, std::vector<QUuid> excludeTaskIds,
                            std::optional<QUuid> selectedTaskId, std::optional<CaptureAPIRequestLease> lease)
{
    using Out = tl::expected<DailyPlanProposal, ServiceFailure>;
    json body = {{"action", "propose"}, {"date", wire::toUtf8(date)}, {"timezone", wire::toUtf8(timezone)},
                 {"steer", wire::toUtf8(steer)}};
    if (selectedTaskId)
        body["selectedTaskId"] = lowerId(*selectedTaskId);
    if (!excludeTaskIds.empty())
        body["excludeTaskIds"] = lowerIds(excludeTaskIds);
    const std::optional<double> timeout = 125.0;
    auto sending = CaptureAPI::post(kPlanPath, body, timeout, lease);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return Out(tl::unexpected(answer.error()));
    auto decoded = CaptureAPI::decodeResponse<ProposalAnswer>(*answer, QStringLiteral("POST"), kPlanPath);
    if (!decoded)
        co_return Out(tl::unexpected(decoded.error()));
    const DailyPlanProposal &proposal = decoded->proposal;
    if (!proposal.proposalContextRevision || *proposal.proposalContextRevision < 0)
        co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::decoding())));
    if (lease && proposal.userId != lease->expectedUserID)
        co_return Out(tl::unexpected(ServiceFailure(CaptureAPIRequestLeaseError::invalidated)));
    if (selectedTaskId && (proposal.doFirst.empty() || proposal.doFirst.front().taskId != *selectedTaskId))
        co_return Out(tl::unexpected(ServiceFailure(PlanProposalError::namedTaskUnavailable)));
    co_return proposal;
}

} // namespace pacted
