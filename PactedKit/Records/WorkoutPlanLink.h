#pragma once

// Linking a recorded workout to a planned session of the person's running plan.
//
// The service links, unlinks and reports on a link in remote procedures; this file
// holds what the client sends them (`LinkRecordedWorkoutRequest`,
// `WorkoutPlanLinkOperationRequest`) and the one answer they all give
// (`WorkoutPlanLinkResult` with its workout and session snapshots), together with the
// checks the client applies before it believes an answer:
//   1. strict decoding: every object has exactly its keys, every value meets its rule;
//   2. the outcome invariants (`violatesOutcomeInvariants`);
//   3. acceptance (`answers`): the answer belongs to the request that was sent.
//
// Requests refuse invalid values before they can leave the device: the validating
// constructor `make` fails with the first broken rule, and `toJson` refuses a record
// that breaks one (a record whose fields were set directly).

#include "PactedKit/Support/Json.h"

#include <QtCore/QSet>

namespace pacted {

// Validators shared by the link records.
namespace WorkoutPlanLinkRules {

// "YYYY-MM-DD" of ASCII digits (exactly ten bytes) naming a real Gregorian day.
bool isDayKey(const QString &text);
// A day key, "T", a time "HH:MM" with optional ":SS" and optional fraction ".d+", then
// "Z" or an offset "+HH:MM", "+HHMM" (or "-"); hour 0-23, minutes and seconds 0-59.
bool isOffsetISOTimestamp(const QString &text);
// Non-empty, known to the time-zone database, and "UTC", "GMT" or containing "/"
// (abbreviations such as CET or EST are refused).
bool isIANATimeZone(const QString &text);
// At most 200 Unicode scalars and no U+0000; an absent or empty label passes.
bool isValidLabel(const std::optional<QString> &label);
// Finite and within [0, 1] (-0 passes).
bool isValidConfidence(double confidence);
// 0 to 9007199254740990, read as an unsigned number so negatives fail.
bool isValidExpectedRevision(qint64 revision);
// 0 to 9007199254740991, read as an unsigned number so negatives fail.
bool isSafeRevision(qint64 revision);

inline constexpr quint64 safeIntegerBound = 9007199254740991ULL;
inline constexpr quint64 expectedRevisionBound = 9007199254740990ULL;

// "expected keys [...] found [...]" when the object's keys are not exactly `keys`
// (a null value counts as a present key); nothing when they are.
std::optional<DecodingError> exactKeysFailure(const nlohmann::json &object, const QSet<QString> &keys);

} // namespace WorkoutPlanLinkRules

// A record that refuses to encode: the rule's text and the offending value.
struct WorkoutPlanLinkEncodingError
{
    QString message;
    nlohmann::json value;
    bool operator==(const WorkoutPlanLinkEncodingError &) const = default;
};

template <class T>
using WorkoutPlanLinkEncoded = tl::expected<T, WorkoutPlanLinkEncodingError>;

enum class WorkoutPlanLinkRequestError {
    invalidTimestamp,
    invalidSessionDate,
    invalidTimeZone,
    invalidRevision,
    invalidLabel,
    invalidConfidence,
};

// The parameters of "link_recorded_workout_to_plan_session".
struct LinkRecordedWorkoutRequest
{
    QUuid operationId;
    QString requestedAt;
    QUuid expectedOwnerId;
    QUuid workoutId;
    QUuid sessionId;
    qint64 expectedWorkoutRevision = 0;
    qint64 expectedSessionRevision = 0;
    QString expectedSessionDate;
    QString timeZone;
    std::optional<QString> label;
    double matchConfidence = 0;
    bool confirmed = false;

    // Checks the fields in this order and fails with the first broken rule: the
    // timestamp, the session date, the time zone, both revisions, the label, the
    // confidence.
    static tl::expected<LinkRecordedWorkoutRequest, WorkoutPlanLinkRequestError>
    make(QUuid operationId, QString requestedAt, QUuid expectedOwnerId, QUuid workoutId, QUuid sessionId,
         qint64 expectedWorkoutRevision, qint64 expectedSessionRevision, QString expectedSessionDate,
         QString timeZone, std::optional<QString> label, double matchConfidence, bool confirmed);
    // The first rule the fields break, in the order of `make`.
    std::optional<WorkoutPlanLinkRequestError> brokenRule() const;

    // Exactly the twelve keys; each rule is checked as its key is read, the revisions,
    // label and confidence once every key was read.
    static Decoded<LinkRecordedWorkoutRequest> fromJson(const nlohmann::json &json);
    // All twelve keys ("p_label" null when absent); refuses a record that breaks a rule.
    WorkoutPlanLinkEncoded<nlohmann::json> toJson() const;

    // Texts compare by canonical equivalence, the confidence numerically.
    bool operator==(const LinkRecordedWorkoutRequest &other) const;
};
size_t qHash(const LinkRecordedWorkoutRequest &value, size_t seed = 0) noexcept;

// The parameters of "undo_recorded_workout_plan_link" and
// "recorded_workout_plan_link_outcome": an earlier link operation and its owner.
struct WorkoutPlanLinkOperationRequest
{
    QUuid operationId;
    QUuid expectedOwnerId;

    static Decoded<WorkoutPlanLinkOperationRequest> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const WorkoutPlanLinkOperationRequest &) const = default;
};
size_t qHash(const WorkoutPlanLinkOperationRequest &value, size_t seed = 0) noexcept;

enum class WorkoutPlanLinkOutcome { linked, replayed, undone, changed, uncertain };

template <>
struct WireNames<WorkoutPlanLinkOutcome>
{
    static constexpr std::pair<WorkoutPlanLinkOutcome, const char *> names[] = {
        {WorkoutPlanLinkOutcome::linked, "linked"},
        {WorkoutPlanLinkOutcome::replayed, "replayed"},
        {WorkoutPlanLinkOutcome::undone, "undone"},
        {WorkoutPlanLinkOutcome::changed, "changed"},
        {WorkoutPlanLinkOutcome::uncertain, "uncertain"},
    };
};

// The workout row as the service left it.
struct WorkoutPlanLinkWorkoutSnapshot
{
    QUuid id;
    QUuid userId;
    std::optional<QString> status;
    std::optional<QUuid> matchedSessionId;
    std::optional<double> matchConfidence;
    std::optional<QString> label;
    qint64 linkRevision = 0;
    bool planned = false;
    std::optional<QString> loggedAt;
    std::optional<QString> healthkitUuid;

    // A safe link revision, a label without U+0000, a known status, an offset ISO
    // logged-at text and a finite confidence (each where present).
    bool isValid() const;

    static Decoded<WorkoutPlanLinkWorkoutSnapshot> fromJson(const nlohmann::json &json);
    // All ten keys, absent values as null; refuses an invalid snapshot.
    WorkoutPlanLinkEncoded<nlohmann::json> toJson() const;
    bool operator==(const WorkoutPlanLinkWorkoutSnapshot &) const = default;
};
size_t qHash(const WorkoutPlanLinkWorkoutSnapshot &value, size_t seed = 0) noexcept;

// The plan session row as the service left it.
struct WorkoutPlanLinkSessionSnapshot
{
    QUuid id;
    QUuid userId;
    QUuid planId;
    QString date;
    std::optional<QString> type;
    std::optional<QString> status;
    std::optional<QUuid> workoutId;
    qint64 linkRevision = 0;

    // A day key, a safe link revision, a known type and status (where present).
    bool isValid() const;

    static Decoded<WorkoutPlanLinkSessionSnapshot> fromJson(const nlohmann::json &json);
    // All eight keys, absent values as null; refuses an invalid snapshot.
    WorkoutPlanLinkEncoded<nlohmann::json> toJson() const;
    bool operator==(const WorkoutPlanLinkSessionSnapshot &) const = default;
};
size_t qHash(const WorkoutPlanLinkSessionSnapshot &value, size_t seed = 0) noexcept;

enum class WorkoutPlanLinkResultError { inconsistent };

// The answer of the link, undo and outcome procedures.
struct WorkoutPlanLinkResult
{
    WorkoutPlanLinkOutcome outcome = WorkoutPlanLinkOutcome::uncertain;
    std::optional<QUuid> operationId;
    std::optional<QUuid> workoutId;
    std::optional<QUuid> sessionId;
    std::optional<qint64> workoutRevision;
    std::optional<qint64> sessionRevision;
    std::optional<WorkoutPlanLinkWorkoutSnapshot> workout;
    std::optional<WorkoutPlanLinkSessionSnapshot> session;

    // Fails when the fields break the invariants of their outcome.
    static tl::expected<WorkoutPlanLinkResult, WorkoutPlanLinkResultError>
    make(WorkoutPlanLinkOutcome outcome, std::optional<QUuid> operationId, std::optional<QUuid> workoutId,
         std::optional<QUuid> sessionId, std::optional<qint64> workoutRevision,
         std::optional<qint64> sessionRevision, std::optional<WorkoutPlanLinkWorkoutSnapshot> workout,
         std::optional<WorkoutPlanLinkSessionSnapshot> session);

    // True when the result contradicts itself: its outcome, ids, revisions and
    // snapshots do not fit together.
    bool violatesOutcomeInvariants() const;
    // An acceptable answer to that link request: consistent, for the request's
    // operation and owner, naming its workout and session, and for a new link
    // ("linked", "replayed") carrying both revisions one above the expected ones with
    // the request's label, confidence and session date.
    bool answers(const LinkRecordedWorkoutRequest &request) const;
    // An acceptable answer to that undo or outcome request: consistent, for that
    // operation, with snapshots (where present) owned by the expected owner.
    bool answers(const WorkoutPlanLinkOperationRequest &request) const;

    static Decoded<WorkoutPlanLinkResult> fromJson(const nlohmann::json &json);
    // All eight keys, absent values as null; refuses an inconsistent result.
    WorkoutPlanLinkEncoded<nlohmann::json> toJson() const;
    bool operator==(const WorkoutPlanLinkResult &) const = default;
};
size_t qHash(const WorkoutPlanLinkResult &value, size_t seed = 0) noexcept;

// The fixed key and value sets of the link contract, built once.
namespace WorkoutPlanLinkJSON {
const QSet<QString> &linkRequestKeys();
const QSet<QString> &operationRequestKeys();
const QSet<QString> &workoutSnapshotKeys();
const QSet<QString> &sessionSnapshotKeys();
// The eight top-level members of a result.
const QSet<QString> &resultKeys();
const QSet<QString> &workoutStatuses();
const QSet<QString> &sessionStatuses();
const QSet<QString> &sessionTypes();
} // namespace WorkoutPlanLinkJSON

} // namespace pacted
