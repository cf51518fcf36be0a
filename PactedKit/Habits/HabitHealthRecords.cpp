#include "PactedKit/Habits/HabitHealthRecords.h"

namespace pacted {

using namespace HabitHealthChecks;

namespace {

// Unwraps a decoded field into `out`, or returns its error from the enclosing function.
#define PACTED_HH_READ(out, expr)                                                                                      \
    do {                                                                                                               \
        auto value_ = (expr);                                                                                          \
        if (!value_)                                                                                                   \
            return tl::unexpected(value_.error());                                                                     \
        out = std::move(*value_);                                                                                      \
    } while (false)

#define PACTED_HH_WRITE(expr)                                                                                          \
    do {                                                                                                               \
        auto written_ = (expr);                                                                                        \
        if (!written_)                                                                                                 \
            return tl::unexpected(written_.error());                                                                   \
    } while (false)

tl::unexpected<HabitHealthEncodingError> refused(const QString &message, const QString &path = {})
{
    return tl::unexpected(HabitHealthEncodingError{path, message});
}

QSet<QString> keySet(std::initializer_list<const char *> keys)
{
    QSet<QString> set;
    for (const auto *key : keys)
        set.insert(QString::fromLatin1(key));
    return set;
}

std::string text(const QString &value) { return value.toStdString(); }
std::string uuid(const QUuid &value) { return wire::uuidText(value).toStdString(); }

Decoded<HabitHealthMetric> readMetric(const HabitHealthFields &fields, const char *key)
{
    const auto raw = fields.read<QString>(key);
    if (!raw)
        return tl::unexpected(raw.error());
    const auto metric = HabitHealthMetrics::fromRaw(*raw);
    if (!metric)
        return decodingFailure(QStringLiteral("unknown raw value ") + *raw, QString::fromLatin1(key));
    return *metric;
}

} // namespace

namespace HabitHealthMetrics {
QString rawValue(HabitHealthMetric metric)
{
    switch (metric) {
    case HabitHealthMetric::asleepMin: return QStringLiteral("asleep_min");
    case HabitHealthMetric::activeKcal: return QStringLiteral("active_kcal");
    case HabitHealthMetric::workoutMin: return QStringLiteral("workout_min");
    }
    return {};
}
const QList<HabitHealthMetric> &allCases()
{
    static const QList<HabitHealthMetric> cases{HabitHealthMetric::asleepMin, HabitHealthMetric::activeKcal,
                                                HabitHealthMetric::workoutMin};
    return cases;
}
std::optional<HabitHealthMetric> fromRaw(const QString &raw)
{
    for (const auto metric : allCases())
        if (rawValue(metric) == raw)
            return metric;
    return std::nullopt;
}
} // namespace HabitHealthMetrics

namespace HabitHealthOutcomes {
QString rawValue(HabitHealthReceiptOutcome outcome)
{
    switch (outcome) {
    case HabitHealthReceiptOutcome::applied: return QStringLiteral("applied");
    case HabitHealthReceiptOutcome::suppressed: return QStringLiteral("suppressed");
    case HabitHealthReceiptOutcome::corrected: return QStringLiteral("corrected");
    }
    return {};
}
std::optional<HabitHealthReceiptOutcome> fromRaw(const QString &raw)
{
    for (const auto outcome : {HabitHealthReceiptOutcome::applied, HabitHealthReceiptOutcome::suppressed,
                               HabitHealthReceiptOutcome::corrected})
        if (rawValue(outcome) == raw)
            return outcome;
    return std::nullopt;
}
} // namespace HabitHealthOutcomes

// ---- rule

Decoded<HabitHealthRule> HabitHealthRule::fromJson(const nlohmann::json &json)
{
    static const auto keys = keySet({"habit_id", "user_id", "metric", "threshold", "enabled", "revision", "enabled_at",
                                     "timezone", "first_weekday", "updated_at"});
    PACTED_HH_WRITE(decodeObject(json, keys));
    const HabitHealthFields fields(json);
    HabitHealthRule rule;
    PACTED_HH_READ(rule.habitId, fields.read<QUuid>("habit_id"));
    PACTED_HH_READ(rule.userId, fields.read<QUuid>("user_id"));
    PACTED_HH_READ(rule.metric, readMetric(fields, "metric"));
    PACTED_HH_READ(rule.threshold, fields.finitePositiveNumber("threshold"));
    PACTED_HH_READ(rule.enabled, fields.read<bool>("enabled"));
    PACTED_HH_READ(rule.revision, fields.positiveSafeInteger("revision"));
    PACTED_HH_READ(rule.enabledAt, fields.offsetISOTimestamp("enabled_at"));
    PACTED_HH_READ(rule.timezone, fields.ianaTimezone("timezone"));
    PACTED_HH_READ(rule.firstWeekday, fields.firstWeekday("first_weekday"));
    PACTED_HH_READ(rule.updatedAt, fields.offsetISOTimestamp("updated_at"));
    return rule;
}

HabitHealthEncoded<nlohmann::json> HabitHealthRule::toJson() const
{
    nlohmann::json out = {{"habit_id", uuid(habitId)}, {"user_id", uuid(userId)},
                          {"metric", text(HabitHealthMetrics::rawValue(metric))}};
    PACTED_HH_WRITE(encodeFinitePositiveNumber(out, "threshold", threshold));
    out["enabled"] = enabled;
    if (!isPositiveSafeInteger(revision))
        return refused(QStringLiteral("positive safe integer revision required"));
    out["revision"] = revision;
    if (!isOffsetISOTimestamp(enabledAt) || !isOffsetISOTimestamp(updatedAt) || !isIANATimezone(timezone)
        || !isFirstWeekday(firstWeekday))
        return refused(QStringLiteral("rule timezone, weekday, or timestamp invalid"));
    out["enabled_at"] = text(enabledAt);
    out["timezone"] = text(timezone);
    out["first_weekday"] = firstWeekday;
    out["updated_at"] = text(updatedAt);
    return out;
}

// ---- observations

namespace {
const QString observationGroupMessage = QStringLiteral("observation timezone or timestamp invalid");
const QString dayKeyWriteMessage = QStringLiteral("valid day key required");

template <class T>
Decoded<void> readObservationFields(const HabitHealthFields &fields, T &out)
{
    PACTED_HH_READ(out.metric, readMetric(fields, "metric"));
    PACTED_HH_READ(out.date, fields.calendarDayKey("date"));
    PACTED_HH_READ(out.value, fields.finiteNonnegativeNumber("value"));
    PACTED_HH_READ(out.observedAt, fields.offsetISOTimestamp("observed_at"));
    PACTED_HH_READ(out.periodEnd, fields.offsetISOTimestamp("period_end"));
    PACTED_HH_READ(out.timezone, fields.ianaTimezone("timezone"));
    return {};
}

template <class T>
HabitHealthEncoded<void> writeObservationFields(const T &in, nlohmann::json &out)
{
    out["metric"] = text(HabitHealthMetrics::rawValue(in.metric));
    if (!isCalendarDayKey(in.date))
        return refused(dayKeyWriteMessage);
    out["date"] = text(in.date);
    PACTED_HH_WRITE(encodeFiniteNonnegativeNumber(out, "value", in.value));
    if (!isOffsetISOTimestamp(in.observedAt) || !isOffsetISOTimestamp(in.periodEnd) || !isIANATimezone(in.timezone))
        return refused(observationGroupMessage);
    out["observed_at"] = text(in.observedAt);
    out["period_end"] = text(in.periodEnd);
    out["timezone"] = text(in.timezone);
    return {};
}
} // namespace

Decoded<HabitHealthObservation> HabitHealthObservation::fromJson(const nlohmann::json &json)
{
    static const auto keys =
        keySet({"user_id", "metric", "date", "value", "observed_at", "period_end", "timezone", "revision"});
    PACTED_HH_WRITE(decodeObject(json, keys));
    const HabitHealthFields fields(json);
    HabitHealthObservation observation;
    PACTED_HH_READ(observation.userId, fields.read<QUuid>("user_id"));
    PACTED_HH_WRITE(readObservationFields(fields, observation));
    PACTED_HH_READ(observation.revision, fields.read<QUuid>("revision"));
    return observation;
}

HabitHealthEncoded<nlohmann::json> HabitHealthObservation::toJson() const
{
    nlohmann::json out = {{"user_id", uuid(userId)}};
    PACTED_HH_WRITE(writeObservationFields(*this, out));
    out["revision"] = uuid(revision);
    return out;
}

Decoded<HabitHealthObservationWire> HabitHealthObservationWire::fromJson(const nlohmann::json &json)
{
    static const auto keys = keySet({"metric", "date", "value", "observed_at", "period_end", "timezone"});
    PACTED_HH_WRITE(decodeObject(json, keys));
    HabitHealthObservationWire wireValue;
    PACTED_HH_WRITE(readObservationFields(HabitHealthFields(json), wireValue));
    return wireValue;
}

HabitHealthEncoded<nlohmann::json> HabitHealthObservationWire::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    PACTED_HH_WRITE(writeObservationFields(*this, out));
    return out;
}

// ---- receipt

namespace {
const QString receiptTimezoneMessage = QStringLiteral("receipt timezone invalid");
}

Decoded<HabitHealthReceipt> HabitHealthReceipt::fromJson(const nlohmann::json &json)
{
    static const auto keys = keySet({"id", "habit_id", "user_id", "date", "rule_revision", "source_revision",
                                     "observed_at", "metric", "value", "threshold", "outcome", "updated_at", "timezone"});
    PACTED_HH_WRITE(decodeObject(json, keys));
    const HabitHealthFields fields(json);
    HabitHealthReceipt receipt;
    PACTED_HH_READ(receipt.id, fields.read<QUuid>("id"));
    PACTED_HH_READ(receipt.habitId, fields.read<QUuid>("habit_id"));
    PACTED_HH_READ(receipt.userId, fields.read<QUuid>("user_id"));
    PACTED_HH_READ(receipt.date, fields.calendarDayKey("date"));
    PACTED_HH_READ(receipt.ruleRevision, fields.positiveSafeInteger("rule_revision"));
    PACTED_HH_READ(receipt.sourceRevision, fields.read<QUuid>("source_revision"));
    PACTED_HH_READ(receipt.observedAt, fields.offsetISOTimestamp("observed_at"));
    PACTED_HH_READ(receipt.metric, readMetric(fields, "metric"));
    PACTED_HH_READ(receipt.value, fields.finiteNonnegativeNumber("value"));
    PACTED_HH_READ(receipt.threshold, fields.finitePositiveNumber("threshold"));
    const auto outcome = fields.read<QString>("outcome");
    if (!outcome)
        return tl::unexpected(outcome.error());
    const auto parsed = HabitHealthOutcomes::fromRaw(*outcome);
    if (!parsed)
        return decodingFailure(QStringLiteral("unknown raw value ") + *outcome, QStringLiteral("outcome"));
    receipt.outcome = *parsed;
    PACTED_HH_READ(receipt.updatedAt, fields.offsetISOTimestamp("updated_at"));
    PACTED_HH_READ(receipt.timezone, fields.readOptional<QString>("timezone"));
    if (receipt.timezone && !isIANATimezone(*receipt.timezone))
        return decodingFailure(receiptTimezoneMessage, QStringLiteral("timezone"));
    return receipt;
}

HabitHealthEncoded<nlohmann::json> HabitHealthReceipt::toJson() const
{
    nlohmann::json out = {{"id", uuid(id)}, {"habit_id", uuid(habitId)}, {"user_id", uuid(userId)}};
    if (!isCalendarDayKey(date) || !isPositiveSafeInteger(ruleRevision))
        return refused(QStringLiteral("receipt date or revision invalid"));
    out["date"] = text(date);
    out["rule_revision"] = ruleRevision;
    out["source_revision"] = uuid(sourceRevision);
    if (!isOffsetISOTimestamp(observedAt) || !isOffsetISOTimestamp(updatedAt))
        return refused(QStringLiteral("receipt timestamp invalid"));
    out["observed_at"] = text(observedAt);
    out["metric"] = text(HabitHealthMetrics::rawValue(metric));
    PACTED_HH_WRITE(encodeFiniteNonnegativeNumber(out, "value", value));
    PACTED_HH_WRITE(encodeFinitePositiveNumber(out, "threshold", threshold));
    out["outcome"] = text(HabitHealthOutcomes::rawValue(outcome));
    out["updated_at"] = text(updatedAt);
    if (timezone && !isIANATimezone(*timezone))
        return refused(receiptTimezoneMessage);
    out["timezone"] = timezone ? nlohmann::json(text(*timezone)) : nlohmann::json(nullptr);
    return out;
}

Decoded<HabitHealthLogReceiptOverlay> HabitHealthLogReceiptOverlay::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    HabitHealthLogReceiptOverlay overlay;
    PACTED_HH_READ(overlay.healthReceiptId, HabitHealthFields(json).readOptional<QUuid>("health_receipt_id"));
    return overlay;
}

// ---- procedure parameters and results

Decoded<PutHabitHealthRuleRequest> PutHabitHealthRuleRequest::fromJson(const nlohmann::json &json)
{
    static const auto keys = keySet({"p_habit_id", "p_metric", "p_threshold", "p_enabled", "p_timezone",
                                     "p_first_weekday", "p_expected_revision", "p_expected_owner_id"});
    PACTED_HH_WRITE(decodeObject(json, keys));
    const HabitHealthFields fields(json);
    PutHabitHealthRuleRequest request;
    PACTED_HH_READ(request.habitId, fields.read<QUuid>("p_habit_id"));
    PACTED_HH_READ(request.metric, readMetric(fields, "p_metric"));
    PACTED_HH_READ(request.threshold, fields.finitePositiveNumber("p_threshold"));
    PACTED_HH_READ(request.enabled, fields.read<bool>("p_enabled"));
    PACTED_HH_READ(request.timezone, fields.ianaTimezone("p_timezone"));
    PACTED_HH_READ(request.firstWeekday, fields.firstWeekday("p_first_weekday"));
    PACTED_HH_READ(request.expectedRevision, fields.nonnegativeSafeInteger("p_expected_revision"));
    PACTED_HH_READ(request.expectedOwnerId, fields.read<QUuid>("p_expected_owner_id"));
    return request;
}

HabitHealthEncoded<nlohmann::json> PutHabitHealthRuleRequest::toJson() const
{
    nlohmann::json out = {{"p_habit_id", uuid(habitId)}, {"p_metric", text(HabitHealthMetrics::rawValue(metric))}};
    PACTED_HH_WRITE(encodeFinitePositiveNumber(out, "p_threshold", threshold));
    out["p_enabled"] = enabled;
    if (!isIANATimezone(timezone) || !isFirstWeekday(firstWeekday) || !isNonnegativeSafeInteger(expectedRevision))
        return refused(QStringLiteral("put rule fence or timezone invalid"));
    out["p_timezone"] = text(timezone);
    out["p_first_weekday"] = firstWeekday;
    out["p_expected_revision"] = expectedRevision;
    out["p_expected_owner_id"] = uuid(expectedOwnerId);
    return out;
}

namespace {
const QString batchMessage = QStringLiteral("observation batch exceeds 28");
}

Decoded<PublishHabitHealthObservationsRequest> PublishHabitHealthObservationsRequest::fromJson(const nlohmann::json &json)
{
    static const auto keys = keySet({"p_observations", "p_expected_owner_id"});
    PACTED_HH_WRITE(decodeObject(json, keys));
    const auto &list = json["p_observations"];
    if (!list.is_array())
        return decodingFailure(QStringLiteral("expected an array"), QStringLiteral("p_observations"));
    PublishHabitHealthObservationsRequest request;
    for (size_t i = 0; i < list.size(); ++i) {
        auto element = HabitHealthObservationWire::fromJson(list[i]);
        if (!element)
            return tl::unexpected(element.error().prefixed(QStringLiteral("p_observations[%1]").arg(i)));
        request.observations.push_back(std::move(*element));
    }
    if (qsizetype(request.observations.size()) > observationBatchLimit)
        return decodingFailure(batchMessage, QStringLiteral("p_observations"));
    PACTED_HH_READ(request.expectedOwnerId, HabitHealthFields(json).read<QUuid>("p_expected_owner_id"));
    return request;
}

HabitHealthEncoded<nlohmann::json> PublishHabitHealthObservationsRequest::toJson() const
{
    if (qsizetype(observations.size()) > observationBatchLimit)
        return refused(batchMessage);
    nlohmann::json list = nlohmann::json::array();
    for (const auto &observation : observations) {
        auto element = observation.toJson();
        if (!element)
            return tl::unexpected(element.error());
        list.push_back(std::move(*element));
    }
    return nlohmann::json{{"p_observations", std::move(list)}, {"p_expected_owner_id", uuid(expectedOwnerId)}};
}

Decoded<UndoHabitHealthCheckinRequest> UndoHabitHealthCheckinRequest::fromJson(const nlohmann::json &json)
{
    static const auto keys = keySet({"p_receipt_id", "p_expected_owner_id"});
    PACTED_HH_WRITE(decodeObject(json, keys));
    const HabitHealthFields fields(json);
    UndoHabitHealthCheckinRequest request;
    PACTED_HH_READ(request.receiptId, fields.read<QUuid>("p_receipt_id"));
    PACTED_HH_READ(request.expectedOwnerId, fields.read<QUuid>("p_expected_owner_id"));
    return request;
}

HabitHealthEncoded<nlohmann::json> UndoHabitHealthCheckinRequest::toJson() const
{
    return nlohmann::json{{"p_receipt_id", uuid(receiptId)}, {"p_expected_owner_id", uuid(expectedOwnerId)}};
}

Decoded<EvaluateHabitHealthResult> EvaluateHabitHealthResult::fromJson(const nlohmann::json &json)
{
    static const auto keys = keySet({"evaluated", "applied", "corrected", "suppressed"});
    PACTED_HH_WRITE(decodeObject(json, keys));
    const HabitHealthFields fields(json);
    EvaluateHabitHealthResult result;
    PACTED_HH_READ(result.evaluated, fields.nonnegativeSafeInteger("evaluated"));
    PACTED_HH_READ(result.applied, fields.nonnegativeSafeInteger("applied"));
    PACTED_HH_READ(result.corrected, fields.nonnegativeSafeInteger("corrected"));
    PACTED_HH_READ(result.suppressed, fields.nonnegativeSafeInteger("suppressed"));
    return result;
}

HabitHealthEncoded<nlohmann::json> EvaluateHabitHealthResult::toJson() const
{
    for (const auto count : {evaluated, applied, corrected, suppressed})
        if (!isNonnegativeSafeInteger(count))
            return refused(QStringLiteral("evaluate counts must be nonnegative safe integers"));
    return nlohmann::json{{"evaluated", evaluated}, {"applied", applied}, {"corrected", corrected}, {"suppressed", suppressed}};
}

#undef PACTED_HH_READ
#undef PACTED_HH_WRITE

} // namespace pacted
