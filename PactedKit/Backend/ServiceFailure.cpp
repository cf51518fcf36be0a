#include "PactedKit/Backend/ServiceFailure.h"


namespace pacted {

QString CaptureAPIError::description() const
{
    switch (kind) {
    case Kind::badStatus: return QStringLiteral("The server returned %1.").arg(status);
    case Kind::notConfigured: return QStringLiteral("API base URL is not set. Add APIBaseURL to Secrets.xcconfig.");
    case Kind::unauthorized: return QStringLiteral("Not signed in.");
    case Kind::decoding: return QStringLiteral("The server response could not be read.");
    }
    return {};
}

QString description(CaptureAPIRequestLeaseError)
{
    return QStringLiteral("The capture session changed before the request completed.");
}

QString rawValue(PlanProposalError error)
{
    return error == PlanProposalError::namedTaskUnavailable ? QStringLiteral("named_task_unavailable")
                                                            : QStringLiteral("no_priorities");
}

std::optional<PlanProposalError> planProposalErrorFromRaw(const QString &raw)
{
    if (raw == QLatin1String("named_task_unavailable"))
        return PlanProposalError::namedTaskUnavailable;
    if (raw == QLatin1String("no_priorities"))
        return PlanProposalError::noPriorities;
    return std::nullopt;
}

QString description(const ServiceFailure &failure)
{
    struct Visitor {
        QString operator()(const CaptureAPIError &e) const { return e.description(); }
        QString operator()(CaptureAPIRequestLeaseError e) const { return pacted::description(e); }
        QString operator()(const PlatformError &e) const { return e.description; }
        QString operator()(IntelligenceFeatureError e) const { return message(e); }
        QString operator()(PlanProposalError e) const
        {
            return QStringLiteral("The operation couldn't be completed. (%1)").arg(rawValue(e));
        }
        QString operator()(const TaskCancelled &) const { return QStringLiteral("The operation was cancelled."); }
        QString operator()(CaptureAgentStreamError e) const { return pacted::description(e); }
        QString operator()(const JSONDecodingError &e) const
        {
            return QStringLiteral("The data couldn't be read because it isn't in the correct format. (%1)")
                .arg(e.description);
        }
    };
    return std::visit(Visitor{}, failure);
}

QString description(CaptureAgentStreamError error)
{
    switch (error) {
    case CaptureAgentStreamError::malformedEvent: return QStringLiteral("The capture stream could not be read.");
    case CaptureAgentStreamError::protocolFailure:
    case CaptureAgentStreamError::toolReportedFailure: return QStringLiteral("The capture agent could not finish every requested write.");
    case CaptureAgentStreamError::missingStart: return QStringLiteral("The capture stream did not match this saved capture.");
    case CaptureAgentStreamError::unsuccessfulFinish:
    case CaptureAgentStreamError::missingFinish:
    case CaptureAgentStreamError::missingDone: return QStringLiteral("The capture stream ended before completion was confirmed.");
    case CaptureAgentStreamError::missingSuccessfulCreate: return QStringLiteral("The capture agent did not confirm a created item.");
    case CaptureAgentStreamError::missingSourceCoverage:
        return QStringLiteral("The capture agent did not prove that it preserved the complete request.");
    }
    return {};
}

} // namespace pacted
