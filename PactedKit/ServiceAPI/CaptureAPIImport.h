#pragma once

#include "PactedKit/Calendar/ImportJob.h"
#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"

#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

namespace pacted {

// The service's Notion import routes under "/api/import/": whether the import
// is offered, start, confirm the person's authorization, list, read and cancel
// jobs. Each goes through the leased request core of CaptureAPI.
class CaptureAPIImport {
public:
    template <typename T>
    using ImportResult = tl::expected<T, ServiceFailure>;

    static inline const QString importAvailabilityPath = QStringLiteral("/api/import/availability");
    static inline const QString importNotionStartPath = QStringLiteral("/api/import/notion/start");
    static inline const QString importJobsPath = QStringLiteral("/api/import/jobs");

    struct ImportStart {
        std::optional<QUrl> url;
        std::optional<QUuid> jobId;
        bool operator==(const ImportStart &) const = default;
    };

    // True only for an answer whose "notion" is true; every failure is false.
    static QCoro::Task<bool> importAvailability(std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<ImportResult<ImportStart>> startNotionImport(QString mode,
                                                                    std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<ImportResult<ImportJob>> confirmImport(QUuid jobID, QString receipt,
                                                              std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<ImportResult<std::vector<ImportJob>>> importJobs(std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<ImportResult<ImportJob>> importJob(QUuid id, std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<ImportResult<ImportJob>> cancelImport(QUuid jobID, std::optional<CaptureAPIRequestLease> lease);

    // "/api/import/jobs/<lower-case id>" with an optional action.
    static QString jobPath(const QUuid &id, const QString &action = {});
};

// The code a failed import call ends with on the client's side: a 501 is
// `notConfigured`, the network's offline errors `offline`, anything else
// `internal`.
ImportErrorCode classifyImportFailure(const ServiceFailure &failure);

} // namespace pacted
