#pragma once

#include "PactedKit/Intelligence/IntelligenceSettingsClient.h"

namespace pacted {

// The client of "/api/intelligence" through the service API core.
class LiveIntelligenceSettingsClient final : public IntelligenceSettingsClient {
public:
    static constexpr const char *route = "/api/intelligence";
    QCoro::Task<IntelligenceFetchOutcome> fetch() override;
    QCoro::Task<IntelligenceSaveOutcome> save(AiLevel level, std::optional<AiSwitchMap> switches,
                                              AiSettingsSource source, qint64 expectedRevision) override;
};

} // namespace pacted
