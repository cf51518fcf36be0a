#pragma once

#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureRouteTypes.h"
#include "PactedKit/Support/Json.h"

#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <optional>

namespace pacted {

// Request bodies and small answer envelopes of the capture, plan, briefing,
// import and body-metrics routes. Optional members are left out when absent,
// never written as null.

// A number that JSON cannot hold (NaN, infinity) makes a body unencodable.
struct BodyEncodingError {
    QString key;
    QString description() const { return QStringLiteral("The value of %1 cannot be written as JSON.").arg(key); }
};
template <typename T>
using Encoded = tl::expected<T, BodyEncodingError>;

// POST "/api/briefing" when a briefing was opened.
struct BriefingOpenedRequestBody {
    QString action = QStringLiteral("opened");
    std::optional<QString> briefDate;
    std::optional<QUuid> expectedUserID; // upper-case standard text
    std::optional<QString> source;
    std::optional<QString> location; // "today", "do_home", "do_thread" or "push"
    nlohmann::json toJson() const;
    bool operator==(const BriefingOpenedRequestBody &) const = default;
};

// The process-wide client platform text the application sets at launch ("mac").
QString clientPlatformText();
void setClientPlatformText(const QString &text);

// One outcome reviewed before a plan is accepted.
struct ReviewedOutcome {
    QString leadTaskId;
    QString suggestedTitle;
    std::optional<QString> goalId;
    QStringList memberTaskIds;
    QStringList noteIds;
    nlohmann::json toJson() const;
};

// The answer of a plan generation request.
struct PlanGenerateReceiptWire {
    std::optional<QString> status;
    std::optional<bool> pending;
    static Decoded<PlanGenerateReceiptWire> fromJson(const nlohmann::json &json);
};

// The error body of a refused plan request.
struct PlanProposalErrorEnvelope {
    std::optional<PlanProposalError> code;
    static Decoded<PlanProposalErrorEnvelope> fromJson(const nlohmann::json &json);
};

// One-member answer wrappers ({"proposal": ...}, {"brief": ...}, {"briefing": ...}).
// A required member missing or null fails; an optional one gives nothing.
template <typename T>
Decoded<T> decodeRequiredMember(const nlohmann::json &json, const char *key)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return decodingFailure(QStringLiteral("keyNotFound"), QString::fromLatin1(key));
    auto value = T::fromJson(*it);
    if (!value)
        return tl::unexpected(value.error().prefixed(QString::fromLatin1(key)));
    return *value;
}
template <typename T>
Decoded<std::optional<T>> decodeOptionalMember(const nlohmann::json &json, const char *key)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::optional<T>();
    auto value = T::fromJson(*it);
    if (!value)
        return tl::unexpected(value.error().prefixed(QString::fromLatin1(key)));
    return std::optional<T>(*value);
}

enum class CaptureCommittedEntityType { task, event, note, protocol, goal };
QString rawValue(CaptureCommittedEntityType type);
std::optional<CaptureCommittedEntityType> captureCommittedEntityTypeFromRaw(const QString &raw);

// The fields of a capture as committed.
struct CapturePicks {
    QString kind;
    std::optional<QString> title, detail, area, priority, due, date, start, end, location;
    nlohmann::json toJson() const;
};

// The record of one capture from opening to commit or abandonment, sent with
// POST "/api/telemetry/capture".
struct CaptureTelemetry {
    bool consent = false;
    std::optional<QString> inputText;
    std::optional<qint64> inputLen;
    std::optional<QString> deviceModel;
    std::optional<QString> osVersion;
    std::optional<QString> network;
    std::optional<QString> ondeviceKind;
    std::optional<double> ondeviceConfidence;
    std::optional<qint64> ondeviceLatencyMs;
    bool cloudCalled = false;
    std::optional<QString> cloudKind;
    std::optional<double> cloudConfidence;
    std::optional<qint64> cloudLatencyMs;
    std::optional<qint64> firstSignalMs;
    bool agentUsed = false;
    std::optional<QString> finalKind;
    bool kindOverridden = false;
    std::optional<QStringList> fieldsEdited;
    std::optional<qint64> timeToCommitMs;
    bool committed = false;
    bool abandoned = false;
    std::optional<QString> promptVariant;
    std::optional<QString> source;
    std::optional<CaptureRoute> ondeviceRoute;
    std::optional<CaptureRoute> cloudRoute;
    std::optional<CapturePicks> committedFields;
    std::optional<QString> routerVersion;
    std::optional<CaptureCommittedEntityType> committedEntityType;
    std::optional<QUuid> committedEntityId;

    Encoded<nlohmann::json> toJson() const;
};

// POST "/api/plan/generate" accepting a proposal.
struct PlanAcceptanceBody {
    QString date;
    QString timezone;
    QString steer;
    QStringList proposalTaskIds;
    std::optional<QStringList> excludeTaskIds;
    std::optional<QString> expectedGeneratedAt;
    QString proposalContextToken;
    QString proposalContextAsOf;
    qint64 proposalContextRevision = 0;
    bool rememberSteer = false; // written only when true
    std::optional<std::vector<ReviewedOutcome>> reviewedOutcomes;
    nlohmann::json toJson() const;
};

// {"action": "clear_guidance"} for "/api/plan/generate"; {"action": "regenerate"} for "/api/briefing".
nlohmann::json planGuidanceClearingBody();
nlohmann::json briefingRegenerationBody();
// POST "/api/now".
nlohmann::json nowBriefBody(const QString &now, const QString &timezone);

// POST "/api/running/plan/import": preview of imported content, or commit of a plan.
struct RunningPlanImportPreviewBody {
    QString kind;
    QString content;
    std::optional<QString> mime;
    std::optional<QString> raceDate;
    std::optional<QString> goalId;
    nlohmann::json toJson() const;
};
struct RunningPlanImportCommitBody {
    nlohmann::json plan; // the imported plan payload, as its own encoder wrote it
    std::optional<QString> raceDate;
    std::optional<QString> goalId;
    nlohmann::json toJson() const;
};

// POST "/api/health/metrics"; every key only when present.
struct BodyMetricsBody {
    std::optional<QString> dob;
    std::optional<QString> biologicalSex;
    std::optional<QString> genderIdentity;
    std::optional<double> heightCm;
    std::optional<double> weightKg;
    std::optional<double> bodyFatPct;
    Encoded<nlohmann::json> toJson() const;
};

} // namespace pacted
