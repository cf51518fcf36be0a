#pragma once

#include "PactedKit/Backend/ServiceFailure.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <optional>

namespace pacted {

// The body of POST "/api/agent/capture". Every key is always written.
struct CaptureAgentRequestBody {
    QString text;
    QString today;
    QString timezone;
    QString captureID;    // lower-case standard text
    QString requestToken; // lower-case standard text
    int protocolEpoch = 3;
    int requestHashEpoch = 2;
    int coverageEpoch = 3;

    static CaptureAgentRequestBody make(QString text, QString today, QString timezone, const QUuid &captureID,
                                        const QUuid &requestToken);
    nlohmann::json toJson() const;
    bool operator==(const CaptureAgentRequestBody &) const = default;
};

// The agent's progress as last reported by the stream.
struct CaptureAgentProgress {
    enum class Phase { planning, materializing, completed };
    Phase phase = Phase::planning;
    int completed = 0; // materializing only
    int total = 0;     // materializing and completed

    static CaptureAgentProgress planning() { return {Phase::planning, 0, 0}; }
    static CaptureAgentProgress materializing(int completed, int total) { return {Phase::materializing, completed, total}; }
    static CaptureAgentProgress completedAll(int total) { return {Phase::completed, total, total}; }
    bool operator==(const CaptureAgentProgress &) const = default;
};


// Holds one agent event stream to its acceptance contract, line by line: the
// run started for this capture, created exactly one note, proved that the
// captured text was kept whole, finished normally and said "[DONE]".
class CaptureAgentSSEValidator {
public:
    using Step = tl::expected<void, CaptureAgentStreamError>;

    explicit CaptureAgentSSEValidator(QString expectedCaptureID);

    static const QSet<QString> &createToolNames();
    static const QSet<QString> &failureEventTypes();

    Step consume(const QString &line);
    Step validateCompletion() const;

    const std::optional<CaptureAgentProgress> &latestProgress() const { return m_latestProgress; }

private:
    Step consumeEvent(const QString &type, const nlohmann::json &event);

    QString m_expectedCaptureID;
    QHash<QString, QString> m_toolNamesByCallID;
    QSet<QString> m_successfulCreateCallIDs;
    bool m_sawStart = false;
    bool m_sawSuccessfulCreate = false;
    int m_successfulCreateCount = 0;
    bool m_sawSourceCoverage = false;
    bool m_sawFinish = false;
    bool m_sawDone = false;
    std::optional<CaptureAgentProgress> m_latestProgress;
};

} // namespace pacted
