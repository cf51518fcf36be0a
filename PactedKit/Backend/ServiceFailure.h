#pragma once

#include "PactedKit/Backend/IntelligenceFeatureError.h"
#include "PactedKit/Backend/PlatformError.h"

#include <QtCore/QString>

#include <optional>
#include <variant>

namespace pacted {

// The errors of the service API client.
struct CaptureAPIError {
    enum class Kind { badStatus, notConfigured, unauthorized, decoding };
    Kind kind = Kind::badStatus;
    int status = 0; // badStatus only: the HTTP status, or -1 for an answer that is not HTTP

    static CaptureAPIError badStatus(int status) { return {Kind::badStatus, status}; }
    static CaptureAPIError notConfigured() { return {Kind::notConfigured, 0}; }
    static CaptureAPIError unauthorized() { return {Kind::unauthorized, 0}; }
    static CaptureAPIError decoding() { return {Kind::decoding, 0}; }

    QString description() const;
    friend bool operator==(const CaptureAPIError &a, const CaptureAPIError &b)
    {
        return a.kind == b.kind && (a.kind != Kind::badStatus || a.status == b.status);
    }
};

// The request lease no longer matches the signed-in user or the work that asked.
enum class CaptureAPIRequestLeaseError { invalidated };
QString description(CaptureAPIRequestLeaseError);

// The plan-proposal refusals of "/api/plan/generate".
enum class PlanProposalError { namedTaskUnavailable, noPriorities };
QString rawValue(PlanProposalError error);
std::optional<PlanProposalError> planProposalErrorFromRaw(const QString &raw);

// The calling work was cancelled (the coroutine equivalent of a task cancellation).
struct TaskCancelled {
    friend bool operator==(const TaskCancelled &, const TaskCancelled &) = default;
};

// A JSON body that did not decode as the expected type; `description` is the
// decoder's account of where ("keyNotFound title at data.0").
struct JSONDecodingError {
    QString description;
    friend bool operator==(const JSONDecodingError &, const JSONDecodingError &) = default;
};

// The acceptance failures of the capture agent's event stream (ServiceAPI/CaptureAgentStream.h).
enum class CaptureAgentStreamError {
    malformedEvent,
    protocolFailure,
    toolReportedFailure,
    missingStart,
    unsuccessfulFinish,
    missingFinish,
    missingDone,
    missingSuccessfulCreate,
    missingSourceCoverage,
};
QString description(CaptureAgentStreamError error);

// Any failure a service call can end with. Endpoint code passes these on
// unchanged; the API error log records them by kind.
using ServiceFailure = std::variant<CaptureAPIError, CaptureAPIRequestLeaseError, PlatformError,
                                    IntelligenceFeatureError, PlanProposalError, TaskCancelled, JSONDecodingError,
                                    CaptureAgentStreamError>;

QString description(const ServiceFailure &failure);

template <typename E>
const E *failureAs(const ServiceFailure &failure) { return std::get_if<E>(&failure); }

inline bool isUnauthorized(const ServiceFailure &f)
{
    auto e = failureAs<CaptureAPIError>(f);
    return e && e->kind == CaptureAPIError::Kind::unauthorized;
}

} // namespace pacted
