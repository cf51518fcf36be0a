#include "PactedKit/ServiceAPI/CaptureRequestBodies.h"

#include <QtCore/QMutex>

#include <cmath>

namespace pacted {

namespace {

using nlohmann::json;

std::string u8(const QString &s) { return wire::toUtf8(s); }

json texts(const QStringList &list)
{
    json a = json::array();
    for (const auto &s : list)
        a.push_back(u8(s));
    return a;
}

void putText(json &o, const char *key, const std::optional<QString> &v)
{
    if (v)
        o[key] = u8(*v);
}

template <typename N>
void putInteger(json &o, const char *key, const std::optional<N> &v)
{
    if (v)
        o[key] = *v;
}

// A decimal number, written without a fraction when whole; false when it has
// no JSON form.
bool putNumber(json &o, const char *key, const std::optional<double> &v)
{
    if (!v)
        return true;
    if (!std::isfinite(*v))
        return false;
    o[key] = wire::encodeDouble(*v);
    return true;
}

QString &platformText()
{
    static QString text = QStringLiteral("mac");
    return text;
}

QMutex &platformLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

QString clientPlatformText()
{
    QMutexLocker locker(&platformLock());
    return platformText();
}

void setClientPlatformText(const QString &text)
{
    QMutexLocker locker(&platformLock());
    platformText() = text;
}

json BriefingOpenedRequestBody::toJson() const
{
    json o = {{"action", u8(action)}};
    putText(o, "brief_date", briefDate);
    if (expectedUserID)
        o["expected_user_id"] = u8(wire::uuidText(*expectedUserID));
    putText(o, "source", source);
    putText(o, "location", location);
    return o;
}

json ReviewedOutcome::toJson() const
{
    json o = {{"lead_task_id", u8(leadTaskId)}, {"suggested_title", u8(suggestedTitle)},
              {"member_task_ids", texts(memberTaskIds)}, {"note_ids", texts(noteIds)}};
    putText(o, "goal_id", goalId);
    return o;
}

Decoded<PlanGenerateReceiptWire> PlanGenerateReceiptWire::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    PlanGenerateReceiptWire w;
    if (auto it = o.find("status"); it != o.end() && !it->is_null()) {
        if (!it->is_string())
            return decodingFailure(QStringLiteral("not text"), QStringLiteral("status"));
        w.status = wire::fromUtf8(it->get<std::string>());
    }
    if (auto it = o.find("pending"); it != o.end() && !it->is_null()) {
        if (!it->is_boolean())
            return decodingFailure(QStringLiteral("not a Boolean"), QStringLiteral("pending"));
        w.pending = it->get<bool>();
    }
    return w;
}

Decoded<PlanProposalErrorEnvelope> PlanProposalErrorEnvelope::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    PlanProposalErrorEnvelope e;
    auto it = o.find("code");
    if (it == o.end() || it->is_null())
        return e;
    if (!it->is_string())
        return decodingFailure(QStringLiteral("not text"), QStringLiteral("code"));
    e.code = planProposalErrorFromRaw(wire::fromUtf8(it->get<std::string>()));
    if (!e.code)
        return decodingFailure(QStringLiteral("unknown code"), QStringLiteral("code"));
    return e;
}

QString rawValue(CaptureCommittedEntityType type)
{
    switch (type) {
    case CaptureCommittedEntityType::task: return QStringLiteral("task");
    case CaptureCommittedEntityType::event: return QStringLiteral("event");
    case CaptureCommittedEntityType::note: return QStringLiteral("note");
    case CaptureCommittedEntityType::protocol: return QStringLiteral("protocol");
    case CaptureCommittedEntityType::goal: return QStringLiteral("goal");
    }
    return {};
}

std::optional<CaptureCommittedEntityType> captureCommittedEntityTypeFromRaw(const QString &raw)
{
    using T = CaptureCommittedEntityType;
    for (auto t : {T::task, T::event, T::note, T::protocol, T::goal})
        if (rawValue(t) == raw)
            return t;
    return std::nullopt;
}

json CapturePicks::toJson() const
{
    json o = {{"kind", u8(kind)}};
    putText(o, "title", title);
    putText(o, "detail", detail);
    putText(o, "area", area);
    putText(o, "priority", priority);
    putText(o, "due", due);
    putText(o, "date", date);
    putText(o, "start", start);
    putText(o, "end", end);
    putText(o, "location", location);
    return o;
}

Encoded<json> CaptureTelemetry::toJson() const
{
    json o = {{"consent", consent}, {"cloud_called", cloudCalled}, {"agent_used", agentUsed},
              {"kind_overridden", kindOverridden}, {"committed", committed}, {"abandoned", abandoned}};
    putText(o, "input_text", inputText);
    putInteger(o, "input_len", inputLen);
    putText(o, "device_model", deviceModel);
    putText(o, "os_version", osVersion);
    putText(o, "network", network);
    putText(o, "ondevice_kind", ondeviceKind);
    if (!putNumber(o, "ondevice_confidence", ondeviceConfidence))
        return tl::unexpected(BodyEncodingError{QStringLiteral("ondevice_confidence")});
    putInteger(o, "ondevice_latency_ms", ondeviceLatencyMs);
    putText(o, "cloud_kind", cloudKind);
    if (!putNumber(o, "cloud_confidence", cloudConfidence))
        return tl::unexpected(BodyEncodingError{QStringLiteral("cloud_confidence")});
    putInteger(o, "cloud_latency_ms", cloudLatencyMs);
    putInteger(o, "first_signal_ms", firstSignalMs);
    putText(o, "final_kind", finalKind);
    if (fieldsEdited)
        o["fields_edited"] = texts(*fieldsEdited);
    putInteger(o, "time_to_commit_ms", timeToCommitMs);
    putText(o, "prompt_variant", promptVariant);
    putText(o, "source", source);
    for (auto [key, route] : {std::pair{"ondevice_route", &ondeviceRoute}, std::pair{"cloud_route", &cloudRoute}}) {
        if (!*route)
            continue;
        if (!std::isfinite((*route)->confidence))
            return tl::unexpected(BodyEncodingError{QString::fromLatin1(key)});
        o[key] = (*route)->toJson();
    }
    if (committedFields)
        o["committed_fields"] = committedFields->toJson();
    putText(o, "router_version", routerVersion);
    if (committedEntityType)
        o["committed_entity_type"] = u8(rawValue(*committedEntityType));
    if (committedEntityId)
        o["committed_entity_id"] = u8(wire::uuidText(*committedEntityId));
    return o;
}

json PlanAcceptanceBody::toJson() const
{
    json o = {{"action", "accept"},
              {"date", u8(date)},
              {"timezone", u8(timezone)},
              {"steer", u8(steer)},
              {"proposalTaskIds", texts(proposalTaskIds)},
              {"proposalContextToken", u8(proposalContextToken)},
              {"proposalContextAsOf", u8(proposalContextAsOf)},
              {"proposalContextRevision", proposalContextRevision}};
    if (excludeTaskIds)
        o["excludeTaskIds"] = texts(*excludeTaskIds);
    putText(o, "expectedGeneratedAt", expectedGeneratedAt);
    if (rememberSteer)
        o["rememberSteer"] = true;
    if (reviewedOutcomes) {
        json list = json::array();
        for (const auto &r : *reviewedOutcomes)
            list.push_back(r.toJson());
        o["reviewedOutcomes"] = list;
    }
    return o;
}

json planGuidanceClearingBody() { return {{"action", "clear_guidance"}}; }
json briefingRegenerationBody() { return {{"action", "regenerate"}}; }
json nowBriefBody(const QString &now, const QString &timezone) { return {{"now", u8(now)}, {"timezone", u8(timezone)}}; }

json RunningPlanImportPreviewBody::toJson() const
{
    json o = {{"action", "preview"}, {"kind", u8(kind)}, {"content", u8(content)}};
    putText(o, "mime", mime);
    putText(o, "raceDate", raceDate);
    putText(o, "goalId", goalId);
    return o;
}

json RunningPlanImportCommitBody::toJson() const
{
    json o = {{"action", "commit"}, {"plan", plan}};
    putText(o, "raceDate", raceDate);
    putText(o, "goalId", goalId);
    return o;
}

Encoded<json> BodyMetricsBody::toJson() const
{
    json o = json::object();
    putText(o, "dob", dob);
    putText(o, "biological_sex", biologicalSex);
    putText(o, "gender_identity", genderIdentity);
    for (auto [key, value] : {std::pair{"height_cm", &heightCm}, std::pair{"weight_kg", &weightKg},
                              std::pair{"body_fat_pct", &bodyFatPct}}) {
        if (!putNumber(o, key, *value))
            return tl::unexpected(BodyEncodingError{QString::fromLatin1(key)});
    }
    return o;
}

} // namespace pacted
