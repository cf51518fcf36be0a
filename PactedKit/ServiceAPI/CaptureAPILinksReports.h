#pragma once

#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/AppOpenTelemetry.h"

#include <QtCore/QList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>
#include <variant>

namespace pacted {

// A link's title and site icon as the service fetched them.
struct DocBookmarkFetchedPreview {
    std::optional<QString> title;
    std::optional<QString> faviconDataURI;
    bool operator==(const DocBookmarkFetchedPreview &) const = default;
};

// The service has link previews switched off (disabled), or cannot give one.
enum class LinkPreviewClientError { disabled, unavailable };
using LinkPreviewFailure = std::variant<LinkPreviewClientError, ServiceFailure>;
QString description(const LinkPreviewFailure &failure);

// The service's acknowledgement of a bug report.
struct BugReportSubmitResponse {
    bool ok = false;
    QString id;
    static Decoded<BugReportSubmitResponse> fromJson(const nlohmann::json &json);
    bool operator==(const BugReportSubmitResponse &) const = default;
};


// Link previews ("/api/links/preview", 8 s, no lease) and bug reports
// ("/api/bug-reports", 30 s). A base of CaptureAPI.
class CaptureAPILinksReports {
public:
    // A preview, nothing (the service has none, refused quietly, or nobody is
    // signed in), or LinkPreviewClientError::disabled (switched off, or 404).
    static QCoro::Task<tl::expected<std::optional<DocBookmarkFetchedPreview>, LinkPreviewFailure>> linkPreview(QString url);

    // `report` is the bug report as its record's encoder wrote it; it is sent unchanged.
    static QCoro::Task<tl::expected<BugReportSubmitResponse, ServiceFailure>>
    submitBugReport(nlohmann::json report, CaptureAPIRequestLease lease);
};

} // namespace pacted
