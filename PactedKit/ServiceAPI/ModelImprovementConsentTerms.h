#pragma once

#include "PactedKit/ServiceAPI/ModelImprovementConsent.h"

namespace pacted {

// Whether a consent record the service returned grants exactly the terms the
// application asks for: on, for "capture_corrections", a revision of zero or
// more, consent version 1, notice "model-improvement/1", a consent time (any
// text) and no revocation.
inline bool isActiveGrant(const ModelImprovementConsentStatus &status)
{
    return status.enabled && status.purpose == QLatin1String(ModelImprovementConsentContract::purpose)
        && status.revision >= 0 && status.consentVersion == ModelImprovementConsentContract::consentVersion
        && status.noticeVersion == QLatin1String(ModelImprovementConsentContract::noticeVersion)
        && status.consentedAt.has_value() && !status.revokedAt.has_value();
}

} // namespace pacted
