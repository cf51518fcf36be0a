#pragma once

#include "PactedKit/ServiceAPI/CaptureAPICapture.h"
#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureAPILinksReports.h"
#include "PactedKit/ServiceAPI/CaptureAPIMCP.h"
#include "PactedKit/ServiceAPI/CaptureAPIMemorySearch.h"
#include "PactedKit/ServiceAPI/CaptureAPINotes.h"
#include "PactedKit/ServiceAPI/CaptureAPIPlan.h"
#include "PactedKit/ServiceAPI/CaptureAPISkills.h"
#include "PactedKit/ServiceAPI/CaptureAPITaskEnrichment.h"
#include "PactedKit/ServiceAPI/CaptureAPIStreaming.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"
#include "PactedKit/Session/PactedURLSession.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

namespace pacted {

class PactedApiErrorLog;

template <typename T>
using APIResult = tl::expected<T, ServiceFailure>;

using QueryItems = QList<QPair<QString, QString>>;

// The client core of the service's own API under "/api/": the authorised
// request, the send engine (lease checks between steps, one retry after a first
// 401, the API error log) and the checked send. Every call is a static
// coroutine that runs on the caller's thread and holds no state. The streaming
// send and the endpoint families are declared in the bases.
class CaptureAPI : public CaptureAPIStreams, public CaptureAPICaptureRoutes, public CaptureAPIMCP,
                   public CaptureAPITaskEnrichment, public CaptureAPIMemorySearch,
                   public CaptureAPIPlan, public CaptureAPILinksReports, public CaptureAPINotes,
                   public CaptureAPISkills {
public:
    using RequestBuilder = std::function<QCoro::Task<APIResult<URLRequest>>()>;
    using Transfer = std::function<QCoro::Task<APIResult<URLAnswer>>(URLRequest)>;
    // One attempt that builds, reports its method and URL through the two
    // references, and transfers.
    using Attempt = std::function<QCoro::Task<APIResult<URLAnswer>>(std::optional<QString> &method,
                                                                    std::optional<QString> &url)>;

    // The authorised JSON request for a service path: base URL + path, the
    // path's own query then `queryItems`, POST, 60 s, Content-Type and bearer.
    static QCoro::Task<APIResult<URLRequest>> request(QString path, QueryItems queryItems = {});

    // The send engine: hands back every answer but a 401 that persists.
    static QCoro::Task<APIResult<URLAnswer>> send(std::optional<CaptureAPIRequestLease> lease, PactedApiErrorLog &log,
                                                  RequestBuilder makeRequest, Transfer transfer);
    static QCoro::Task<APIResult<URLAnswer>> sendAttempt(std::optional<CaptureAPIRequestLease> lease,
                                                         PactedApiErrorLog &log, Attempt attempt);

    // The standard whole-body transfer on the shared no-cache session, with a
    // lease check after the answer.
    static Transfer dataTransfer(std::optional<CaptureAPIRequestLease> lease);
    static Attempt dataAttempt(std::optional<CaptureAPIRequestLease> lease, RequestBuilder builder);
    // Lease check, build, lease check, transfer, lease check: one attempt of the engine.
    static Attempt buildThenTransfer(std::optional<CaptureAPIRequestLease> lease, RequestBuilder builder,
                                     Transfer transfer);
    static Attempt intelligenceAttempt(std::optional<CaptureAPIRequestLease> lease);
    static RequestBuilder makeBodyRequest(std::optional<CaptureAPIRequestLease> lease, QString path,
                                          QByteArray method, QByteArray body, std::optional<double> timeout);

    // The send that accepts only a 2xx answer and gives its body. Other
    // statuses throw the AI-feature refusal when the body carries one, the plan
    // proposal error for a 422 of "/api/plan/generate", or badStatus.
    static QCoro::Task<APIResult<QByteArray>> sendChecked(QByteArray method, QString path, QueryItems queryItems,
                                                          std::optional<QByteArray> body, std::optional<double> timeout,
                                                          std::optional<CaptureAPIRequestLease> lease,
                                                          PactedApiErrorLog &log);
    static QCoro::Task<APIResult<QByteArray>> get(QString path, QueryItems queryItems,
                                                  std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<APIResult<QByteArray>> post(QString path, nlohmann::json body, std::optional<double> timeout,
                                                   std::optional<CaptureAPIRequestLease> lease);

    // The text before the first "?" and the query items after it.
    static QPair<QString, QueryItems> splitPathAndQuery(const QString &path);

    // The status rule for endpoint code: 2xx gives the body, else badStatus.
    static APIResult<QByteArray> requireSuccess(const URLAnswer &answer);
    // The mapping of a non-2xx checked answer.
    static ServiceFailure checkedFailure(const QString &path, int status, const QByteArray &body);
};

} // namespace pacted
