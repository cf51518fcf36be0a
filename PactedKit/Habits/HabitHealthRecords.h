#pragma once

// Habit health rules and what travels with them: the rule a habit is checked in by, the
// day's measurement (in full and as sent in a batch), the service's receipt of one
// evaluation, the receipt id read off a habit log row, and the parameters and counts of
// the service's procedures. Each is decoded only from an object with exactly its keys,
// and checked again when written.

#include "PactedKit/Habits/HabitHealthChecks.h"

#include <QtCore/QUuid>

#include <optional>
#include <vector>

namespace pacted {

enum class HabitHealthMetric { asleepMin, activeKcal, workoutMin };
enum class HabitHealthReceiptOutcome { applied, suppressed, corrected };

namespace HabitHealthMetrics {
QString rawValue(HabitHealthMetric metric);
std::optional<HabitHealthMetric> fromRaw(const QString &raw);
const QList<HabitHealthMetric> &allCases();
} // namespace HabitHealthMetrics

namespace HabitHealthOutcomes {
QString rawValue(HabitHealthReceiptOutcome outcome);
std::optional<HabitHealthReceiptOutcome> fromRaw(const QString &raw);
} // namespace HabitHealthOutcomes

struct HabitHealthRule
{
    QUuid habitId;
    QUuid userId;
    HabitHealthMetric metric = HabitHealthMetric::asleepMin;
    double threshold = 0;
    bool enabled = false;
    qint64 revision = 0;
    QString enabledAt;
    QString timezone;
    qint64 firstWeekday = 1;
    QString updatedAt;

    static Decoded<HabitHealthRule> fromJson(const nlohmann::json &json);
    HabitHealthEncoded<nlohmann::json> toJson() const;
    bool operator==(const HabitHealthRule &) const = default;
};

struct HabitHealthObservation
{
    QUuid userId;
    HabitHealthMetric metric = HabitHealthMetric::asleepMin;
    QString date;
    double value = 0;
    QString observedAt;
    QString periodEnd;
    QString timezone;
    QUuid revision;

    static Decoded<HabitHealthObservation> fromJson(const nlohmann::json &json);
    HabitHealthEncoded<nlohmann::json> toJson() const;
    bool operator==(const HabitHealthObservation &) const = default;
};

// An observation as an element of a publish batch: without owner and revision.
struct HabitHealthObservationWire
{
    HabitHealthMetric metric = HabitHealthMetric::asleepMin;
    QString date;
    double value = 0;
    QString observedAt;
    QString periodEnd;
    QString timezone;

    static Decoded<HabitHealthObservationWire> fromJson(const nlohmann::json &json);
    HabitHealthEncoded<nlohmann::json> toJson() const;
    bool operator==(const HabitHealthObservationWire &) const = default;
};

struct HabitHealthReceipt
{
    QUuid id;
    QUuid habitId;
    QUuid userId;
    QString date;
    qint64 ruleRevision = 1;
    QUuid sourceRevision;
    QString observedAt;
    HabitHealthMetric metric = HabitHealthMetric::asleepMin;
    double value = 0;
    double threshold = 0;
    HabitHealthReceiptOutcome outcome = HabitHealthReceiptOutcome::applied;
    QString updatedAt;
    std::optional<QString> timezone;

    static Decoded<HabitHealthReceipt> fromJson(const nlohmann::json &json);
    HabitHealthEncoded<nlohmann::json> toJson() const;
    bool operator==(const HabitHealthReceipt &) const = default;
};

// The receipt id of a habit log row, read alone from the row's many keys.
struct HabitHealthLogReceiptOverlay
{
    std::optional<QUuid> healthReceiptId;

    static Decoded<HabitHealthLogReceiptOverlay> fromJson(const nlohmann::json &json);
    bool operator==(const HabitHealthLogReceiptOverlay &) const = default;
};

// The parameters of "put_habit_health_rule": the revision last read (0 for no rule yet)
// and the owner the writer acts for fence the write.
struct PutHabitHealthRuleRequest
{
    QUuid habitId;
    HabitHealthMetric metric = HabitHealthMetric::asleepMin;
    double threshold = 0;
    bool enabled = false;
    QString timezone;
    qint64 firstWeekday = 1;
    qint64 expectedRevision = 0;
    QUuid expectedOwnerId;

    static Decoded<PutHabitHealthRuleRequest> fromJson(const nlohmann::json &json);
    HabitHealthEncoded<nlohmann::json> toJson() const;
    bool operator==(const PutHabitHealthRuleRequest &) const = default;
};

struct PublishHabitHealthObservationsRequest
{
    static constexpr qsizetype observationBatchLimit = 28;
    std::vector<HabitHealthObservationWire> observations;
    QUuid expectedOwnerId;

    static Decoded<PublishHabitHealthObservationsRequest> fromJson(const nlohmann::json &json);
    HabitHealthEncoded<nlohmann::json> toJson() const;
    bool operator==(const PublishHabitHealthObservationsRequest &) const = default;
};

struct UndoHabitHealthCheckinRequest
{
    QUuid receiptId;
    QUuid expectedOwnerId;

    static Decoded<UndoHabitHealthCheckinRequest> fromJson(const nlohmann::json &json);
    HabitHealthEncoded<nlohmann::json> toJson() const;
    bool operator==(const UndoHabitHealthCheckinRequest &) const = default;
};

struct EvaluateHabitHealthResult
{
    qint64 evaluated = 0;
    qint64 applied = 0;
    qint64 corrected = 0;
    qint64 suppressed = 0;

    static Decoded<EvaluateHabitHealthResult> fromJson(const nlohmann::json &json);
    HabitHealthEncoded<nlohmann::json> toJson() const;
    bool operator==(const EvaluateHabitHealthResult &) const = default;
};

} // namespace pacted
