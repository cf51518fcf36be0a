#include "PactedKit/Sync/TimedRequest.h"

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

namespace pacted {

TimedRequest::TimedRequest(QString method, QString route)
    : m_method(std::move(method))
    , m_route(std::move(route))
{
    m_timer.start();
}

qint64 TimedRequest::elapsedMs() const
{
    return std::max<qint64>(0, m_timer.elapsed());
}

backend::BackendError TimedRequest::failed(backend::BackendError error) const
{
    PactedApiErrorLog::shared().record(platformErrorFrom(error), m_method, m_route, elapsedMs());
    return error;
}

} // namespace pacted
