#pragma once

#include "PactedKit/ServiceAPI/CaptureAPI.h"

#include <QtCore/QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace pacted {

struct ModelImprovementConsentStatus {
    bool enabled = false;
    QString purpose;
    qint64 revision = 0;
    std::optional<qint64> consentVersion;
    std::optional<QString> noticeVersion;
    std::optional<QString> consentedAt;
    std::optional<QString> revokedAt;

    static tl::expected<ModelImprovementConsentStatus, QString> fromJson(const nlohmann::json &json);
    friend bool operator==(const ModelImprovementConsentStatus &, const ModelImprovementConsentStatus &) = default;
};

struct ModelImprovementConsentMutationRequest {
    enum class Intent { grant, revoke };
    Intent intent = Intent::grant;
    qint64 expectedRevision = 0;
    QString source;
    nlohmann::json toJson() const;
    friend bool operator==(const ModelImprovementConsentMutationRequest &, const ModelImprovementConsentMutationRequest &) = default;
};

// The permission to use capture corrections for model improvement, kept on the
// service and changed with revision checks.
namespace ModelImprovementConsentContract {
inline constexpr const char *route = "/api/privacy/model-improvement-consent";
inline constexpr const char *purpose = "capture_corrections";
inline constexpr const char *noticeVersion = "model-improvement/1";
inline constexpr int consentVersion = 1;

QCoro::Task<APIResult<ModelImprovementConsentStatus>> fetchStatus(CaptureAPIRequestLease lease);
QCoro::Task<APIResult<ModelImprovementConsentStatus>> grant(qint64 expectedRevision, QString source,
                                                            CaptureAPIRequestLease lease);
QCoro::Task<APIResult<ModelImprovementConsentStatus>> revoke(qint64 expectedRevision, QString source,
                                                             CaptureAPIRequestLease lease);
} // namespace ModelImprovementConsentContract

} // namespace pacted
