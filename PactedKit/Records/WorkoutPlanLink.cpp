#include "PactedKit/Records/WorkoutPlanLink.h"

#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>

namespace pacted {

namespace WorkoutPlanLinkRules {

namespace {

// Value of a run of ASCII digits of exactly `length` characters; none otherwise.
std::optional<int> digits(QStringView text, qsizetype length)
{
    if (text.size() != length)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.d+".
bool isClockTime(QStringView text)
{
    if (text.size() < 5 || text[2] != QLatin1Char(':'))
        return false;
    const auto hour = digits(text.first(2), 2);
    const auto minute = digits(text.sliced(3, 2), 2);
    if (!hour || !minute || *hour > 23 || *minute > 59)
        return false;
    if (text.size() == 5)
        return true;
    if (text.size() < 8 || text[5] != QLatin1Char(':'))
        return false;
    const auto second = digits(text.sliced(6, 2), 2);
    if (!second || *second > 59)
        return false;
    if (text.size() == 8)
        return true;
    const QStringView fraction = text.sliced(8);
    return fraction.size() >= 2 && fraction[0] == QLatin1Char('.')
        && std::all_of(fraction.begin() + 1, fraction.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// "+HHMM" or "+HH:MM" (or "-"), hour below 24, minute below 60.
bool isZoneOffset(QStringView text)
{
    if (text.size() != 5 && text.size() != 6)
        return false;
    if (text.size() == 6 && text[3] != QLatin1Char(':'))
        return false;
    const auto hour = digits(text.sliced(1, 2), 2);
    const auto minute = digits(text.sliced(text.size() - 2), 2);
    return hour && minute && *hour < 24 && *minute < 60;
}

QString quotedSortedList(QStringList keys)
{
    std::sort(keys.begin(), keys.end());
    QStringList quoted;
    for (const QString &key : keys)
        quoted.append(QLatin1Char('"') + key + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

bool isDayKey(const QString &text)
{
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return false;
    const auto year = digits(QStringView(text).first(4), 4);
    const auto month = digits(QStringView(text).sliced(5, 2), 2);
    const auto day = digits(QStringView(text).sliced(8, 2), 2);
    if (!year || !month || !day || *year < 1 || *month < 1 || *month > 12 || *day < 1)
        return false;
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int length = (*month == 2 && isLeapYear(*year)) ? 29 : lengths[*month - 1];
    return *day <= length;
}

bool isOffsetISOTimestamp(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('T'));
    if (parts.size() != 2 || !isDayKey(parts[0]))
        return false;
    const QStringView rest(parts[1]);
    if (rest.endsWith(QLatin1Char('Z')))
        return isClockTime(rest.chopped(1));
    const qsizetype sign = std::max(rest.lastIndexOf(QLatin1Char('+')), rest.lastIndexOf(QLatin1Char('-')));
    if (sign < 0)
        return false;
    return isClockTime(rest.first(sign)) && isZoneOffset(rest.sliced(sign));
}

bool isIANATimeZone(const QString &text)
{
    if (text.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(text.toUtf8()))
        return false;
    return text == QLatin1String("UTC") || text == QLatin1String("GMT") || text.contains(QLatin1Char('/'));
}

bool isValidLabel(const std::optional<QString> &label)
{
    if (!label)
        return true;
    const QList<uint> scalars = label->toUcs4();
    return scalars.size() <= 200 && !scalars.contains(0u);
}

bool isValidConfidence(double confidence)
{
    return std::isfinite(confidence) && confidence >= 0 && confidence <= 1;
}

bool isValidExpectedRevision(qint64 revision)
{
    return static_cast<quint64>(revision) <= expectedRevisionBound;
}

bool isSafeRevision(qint64 revision)
{
    return static_cast<quint64>(revision) <= safeIntegerBound;
}

std::optional<DecodingError> exactKeysFailure(const nlohmann::json &object, const QSet<QString> &keys)
{
    if (!object.is_object())
        return DecodingError{{}, QStringLiteral("expected an object")};
    QSet<QString> found;
    for (auto it = object.begin(); it != object.end(); ++it)
        found.insert(wire::fromUtf8(it.key()));
    if (found == keys)
        return std::nullopt;
    return DecodingError{{},
                         QStringLiteral("expected keys ") + quotedSortedList(keys.values()) + QStringLiteral(" found ")
                             + quotedSortedList(found.values())};
}

} // namespace WorkoutPlanLinkRules

namespace WorkoutPlanLinkJSON {

namespace {
QSet<QString> textSet(std::initializer_list<const char *> texts)
{
    QSet<QString> set;
    for (const char *text : texts)
        set.insert(QString::fromLatin1(text));
    return set;
}
} // namespace

const QSet<QString> &linkRequestKeys()
{
    static const QSet<QString> keys = textSet(
        {"p_operation_id", "p_requested_at", "p_expected_owner_id", "p_workout_id", "p_session_id",
         "p_expected_workout_revision", "p_expected_session_revision", "p_expected_session_date", "p_time_zone",
         "p_label", "p_match_confidence", "p_confirmed"});
    return keys;
}

const QSet<QString> &operationRequestKeys()
{
    static const QSet<QString> keys = textSet({"p_operation_id", "p_expected_owner_id"});
    return keys;
}

const QSet<QString> &workoutSnapshotKeys()
{
    static const QSet<QString> keys = textSet({"id", "user_id", "status", "matched_session_id", "match_confidence",
                                               "label", "link_revision", "planned", "logged_at", "healthkit_uuid"});
    return keys;
}

const QSet<QString> &sessionSnapshotKeys()
{
    static const QSet<QString> keys =
        textSet({"id", "user_id", "plan_id", "date", "type", "status", "workout_id", "link_revision"});
    return keys;
}

const QSet<QString> &resultKeys()
{
    static const QSet<QString> keys = textSet({"outcome", "operation_id", "workout_id", "session_id",
                                               "workout_revision", "session_revision", "workout", "session"});
    return keys;
}

const QSet<QString> &workoutStatuses()
{
    static const QSet<QString> values = textSet({"planned", "done", "skipped", "auto"});
    return values;
}

const QSet<QString> &sessionStatuses()
{
    static const QSet<QString> values = textSet({"planned", "done", "skipped"});
    return values;
}

const QSet<QString> &sessionTypes()
{
    static const QSet<QString> values = textSet({"easy", "long", "tempo", "interval", "strength", "rest", "race"});
    return values;
}

} // namespace WorkoutPlanLinkJSON

namespace {

using namespace WorkoutPlanLinkRules;

using KeyCheck = std::optional<QString>;

// Decodes a record from its field table in table order, after checking that the
// object has exactly `keys`. `check(key, record)` runs right after each key is read
// and may name a broken rule, which fails the decoding at that key.
template <class R, class Table, class Check>
Decoded<R> decodeStrict(const Table &table, const nlohmann::json &json, const QSet<QString> &keys, Check check)
{
    if (auto broken = exactKeysFailure(json, keys))
        return tl::unexpected(*broken);
    R record{};
    DecodingError error;
    const auto readOne = [&](const auto &f) {
        if (!decodeField(f, json, record, error))
            return false;
        if (KeyCheck broken = check(QLatin1String(f.key), record)) {
            error = {QString::fromLatin1(f.key), *broken};
            return false;
        }
        return true;
    };
    const bool ok = std::apply([&](const auto &...f) { return (readOne(f) && ...); }, table);
    if (!ok)
        return tl::unexpected(error);
    return record;
}

bool sameText(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (!a || !b)
        return !a && !b;
    return sameText(*a, *b);
}

bool knownText(const std::optional<QString> &value, const QSet<QString> &allowed)
{
    return !value || allowed.contains(*value);
}

// ---- link request ----------------------------------------------------------

const auto &linkRequestFields()
{
    using T = LinkRecordedWorkoutRequest;
    static const auto table = std::tuple{
        field("p_operation_id", &T::operationId, Rule::Required),
        field("p_requested_at", &T::requestedAt, Rule::Required),
        field("p_expected_owner_id", &T::expectedOwnerId, Rule::Required),
        field("p_workout_id", &T::workoutId, Rule::Required),
        field("p_session_id", &T::sessionId, Rule::Required),
        field("p_expected_workout_revision", &T::expectedWorkoutRevision, Rule::Required),
        field("p_expected_session_revision", &T::expectedSessionRevision, Rule::Required),
        field("p_expected_session_date", &T::expectedSessionDate, Rule::Required),
        field("p_time_zone", &T::timeZone, Rule::Required),
        field("p_label", &T::label, Rule::Optional, WhenAbsent::WriteNull),
        field("p_match_confidence", &T::matchConfidence, Rule::Required),
        field("p_confirmed", &T::confirmed, Rule::Required),
    };
    return table;
}

const auto &operationRequestFields()
{
    using T = WorkoutPlanLinkOperationRequest;
    static const auto table = std::tuple{
        field("p_operation_id", &T::operationId, Rule::Required),
        field("p_expected_owner_id", &T::expectedOwnerId, Rule::Required),
    };
    return table;
}

// ---- snapshots and result --------------------------------------------------

const auto &workoutSnapshotFields()
{
    using T = WorkoutPlanLinkWorkoutSnapshot;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("status", &T::status, Rule::Optional, WhenAbsent::WriteNull),
        field("matched_session_id", &T::matchedSessionId, Rule::Optional, WhenAbsent::WriteNull),
        field("match_confidence", &T::matchConfidence, Rule::Optional, WhenAbsent::WriteNull),
        field("label", &T::label, Rule::Optional, WhenAbsent::WriteNull),
        field("link_revision", &T::linkRevision, Rule::Required),
        field("planned", &T::planned, Rule::Required),
        field("logged_at", &T::loggedAt, Rule::Optional, WhenAbsent::WriteNull),
        field("healthkit_uuid", &T::healthkitUuid, Rule::Optional, WhenAbsent::WriteNull),
    };
    return table;
}

const auto &sessionSnapshotFields()
{
    using T = WorkoutPlanLinkSessionSnapshot;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("plan_id", &T::planId, Rule::Required),
        field("date", &T::date, Rule::Required),
        field("type", &T::type, Rule::Optional, WhenAbsent::WriteNull),
        field("status", &T::status, Rule::Optional, WhenAbsent::WriteNull),
        field("workout_id", &T::workoutId, Rule::Optional, WhenAbsent::WriteNull),
        field("link_revision", &T::linkRevision, Rule::Required),
    };
    return table;
}

// A snapshot nested in a result: decoded by its own strict rules, written without
// checks (a consistent result only holds valid snapshots).
template <class T, auto Fields>
struct SnapshotCodec
{
    static Decoded<T> decode(const nlohmann::json &v) { return T::fromJson(v); }
    template <class J = nlohmann::json>
    static J encode(const T &v) { return encodeRecord<J>(Fields(), v); }
};

const auto &resultFields()
{
    using T = WorkoutPlanLinkResult;
    using WorkoutCodec = SnapshotCodec<WorkoutPlanLinkWorkoutSnapshot, workoutSnapshotFields>;
    using SessionCodec = SnapshotCodec<WorkoutPlanLinkSessionSnapshot, sessionSnapshotFields>;
    static const auto table = std::tuple{
        field("outcome", &T::outcome, Rule::Required),
        field("operation_id", &T::operationId, Rule::Optional, WhenAbsent::WriteNull),
        field("workout_id", &T::workoutId, Rule::Optional, WhenAbsent::WriteNull),
        field("session_id", &T::sessionId, Rule::Optional, WhenAbsent::WriteNull),
        field("workout_revision", &T::workoutRevision, Rule::Optional, WhenAbsent::WriteNull),
        field("session_revision", &T::sessionRevision, Rule::Optional, WhenAbsent::WriteNull),
        field<WorkoutCodec>("workout", &T::workout, Rule::Optional, WhenAbsent::WriteNull),
        field<SessionCodec>("session", &T::session, Rule::Optional, WhenAbsent::WriteNull),
    };
    return table;
}

QString invariantsText(WorkoutPlanLinkOutcome outcome)
{
    return QStringLiteral("workout_plan_link_result violates outcome invariants for ") + enumToWire(outcome);
}

const QString snapshotRevisionText = QStringLiteral("snapshot link revision must be a nonnegative safe integer");

} // namespace

// ---- LinkRecordedWorkoutRequest ---------------------------------------------

tl::expected<LinkRecordedWorkoutRequest, WorkoutPlanLinkRequestError> LinkRecordedWorkoutRequest::make(
    QUuid operationId, QString requestedAt, QUuid expectedOwnerId, QUuid workoutId, QUuid sessionId,
    qint64 expectedWorkoutRevision, qint64 expectedSessionRevision, QString expectedSessionDate, QString timeZone,
    std::optional<QString> label, double matchConfidence, bool confirmed)
{
    LinkRecordedWorkoutRequest request{operationId,
                                       std::move(requestedAt),
                                       expectedOwnerId,
                                       workoutId,
                                       sessionId,
                                       expectedWorkoutRevision,
                                       expectedSessionRevision,
                                       std::move(expectedSessionDate),
                                       std::move(timeZone),
                                       std::move(label),
                                       matchConfidence,
                                       confirmed};
    if (const auto broken = request.brokenRule())
        return tl::unexpected(*broken);
    return request;
}

std::optional<WorkoutPlanLinkRequestError> LinkRecordedWorkoutRequest::brokenRule() const
{
    using E = WorkoutPlanLinkRequestError;
    if (!isOffsetISOTimestamp(requestedAt))
        return E::invalidTimestamp;
    if (!isDayKey(expectedSessionDate))
        return E::invalidSessionDate;
    if (!isIANATimeZone(timeZone))
        return E::invalidTimeZone;
    if (!isValidExpectedRevision(expectedWorkoutRevision) || !isValidExpectedRevision(expectedSessionRevision))
        return E::invalidRevision;
    if (!isValidLabel(label))
        return E::invalidLabel;
    if (!isValidConfidence(matchConfidence))
        return E::invalidConfidence;
    return std::nullopt;
}

Decoded<LinkRecordedWorkoutRequest> LinkRecordedWorkoutRequest::fromJson(const nlohmann::json &json)
{
    using T = LinkRecordedWorkoutRequest;
    const auto check = [](QLatin1String key, const T &r) -> KeyCheck {
        if (key == QLatin1String("p_requested_at") && !isOffsetISOTimestamp(r.requestedAt))
            return QStringLiteral("offset ISO timestamp required");
        if (key == QLatin1String("p_expected_session_date") && !isDayKey(r.expectedSessionDate))
            return QStringLiteral("valid YYYY-MM-DD day key required");
        if (key == QLatin1String("p_time_zone") && !isIANATimeZone(r.timeZone))
            return QStringLiteral("IANA timezone required");
        return std::nullopt;
    };
    auto request = decodeStrict<T>(linkRequestFields(), json, WorkoutPlanLinkJSON::linkRequestKeys(), check);
    if (!request)
        return request;
    if (!isValidExpectedRevision(request->expectedWorkoutRevision))
        return decodingFailure(
            QStringLiteral("expected workout revision must be a nonnegative, incrementable safe integer"),
            QStringLiteral("p_expected_workout_revision"));
    if (!isValidExpectedRevision(request->expectedSessionRevision))
        return decodingFailure(
            QStringLiteral("expected session revision must be a nonnegative, incrementable safe integer"),
            QStringLiteral("p_expected_session_revision"));
    if (!isValidLabel(request->label))
        return decodingFailure(QStringLiteral("label must be <= 200 Unicode scalars with no NUL"),
                               QStringLiteral("p_label"));
    if (!isValidConfidence(request->matchConfidence))
        return decodingFailure(QStringLiteral("match confidence must be finite in [0, 1]"),
                               QStringLiteral("p_match_confidence"));
    return request;
}

WorkoutPlanLinkEncoded<nlohmann::json> LinkRecordedWorkoutRequest::toJson() const
{
    using E = WorkoutPlanLinkRequestError;
    const auto refuse = [](const char *text, nlohmann::json value) {
        return tl::unexpected(WorkoutPlanLinkEncodingError{QString::fromLatin1(text), std::move(value)});
    };
    const nlohmann::json written = encodeRecord<nlohmann::json>(linkRequestFields(), *this);
    if (const auto broken = brokenRule()) {
        switch (*broken) {
        case E::invalidTimestamp: return refuse("invalid requestedAt timestamp", written["p_requested_at"]);
        case E::invalidSessionDate: return refuse("invalid expectedSessionDate", written["p_expected_session_date"]);
        case E::invalidTimeZone: return refuse("invalid timeZone", written["p_time_zone"]);
        case E::invalidRevision: return refuse("invalid expected revision", written);
        case E::invalidLabel: return refuse("invalid label", written["p_label"]);
        case E::invalidConfidence: return refuse("invalid matchConfidence", written["p_match_confidence"]);
        }
    }
    return written;
}

bool LinkRecordedWorkoutRequest::operator==(const LinkRecordedWorkoutRequest &other) const
{
    return operationId == other.operationId && sameText(requestedAt, other.requestedAt)
        && expectedOwnerId == other.expectedOwnerId && workoutId == other.workoutId && sessionId == other.sessionId
        && expectedWorkoutRevision == other.expectedWorkoutRevision
        && expectedSessionRevision == other.expectedSessionRevision
        && sameText(expectedSessionDate, other.expectedSessionDate) && sameText(timeZone, other.timeZone)
        && sameText(label, other.label) && matchConfidence == other.matchConfidence && confirmed == other.confirmed;
}

size_t qHash(const LinkRecordedWorkoutRequest &value, size_t seed) noexcept
{
    // Texts hash in one normal form, as canonically equivalent texts compare equal.
    LinkRecordedWorkoutRequest normal = value;
    normal.requestedAt = value.requestedAt.normalized(QString::NormalizationForm_C);
    normal.expectedSessionDate = value.expectedSessionDate.normalized(QString::NormalizationForm_C);
    normal.timeZone = value.timeZone.normalized(QString::NormalizationForm_C);
    if (value.label)
        normal.label = value.label->normalized(QString::NormalizationForm_C);
    return hashRecord(linkRequestFields(), normal, seed);
}

// ---- WorkoutPlanLinkOperationRequest ------------------------------------------

Decoded<WorkoutPlanLinkOperationRequest> WorkoutPlanLinkOperationRequest::fromJson(const nlohmann::json &json)
{
    const auto noRule = [](QLatin1String, const WorkoutPlanLinkOperationRequest &) -> KeyCheck { return std::nullopt; };
    return decodeStrict<WorkoutPlanLinkOperationRequest>(operationRequestFields(), json,
                                                         WorkoutPlanLinkJSON::operationRequestKeys(), noRule);
}

nlohmann::json WorkoutPlanLinkOperationRequest::toJson() const
{
    return encodeRecord<nlohmann::json>(operationRequestFields(), *this);
}

size_t qHash(const WorkoutPlanLinkOperationRequest &value, size_t seed) noexcept
{
    return hashRecord(operationRequestFields(), value, seed);
}

// ---- snapshots ------------------------------------------------------------------

bool WorkoutPlanLinkWorkoutSnapshot::isValid() const
{
    return isSafeRevision(linkRevision) && !(label && label->contains(QChar(0)))
        && knownText(status, WorkoutPlanLinkJSON::workoutStatuses()) && (!loggedAt || isOffsetISOTimestamp(*loggedAt))
        && (!matchConfidence || std::isfinite(*matchConfidence));
}

Decoded<WorkoutPlanLinkWorkoutSnapshot> WorkoutPlanLinkWorkoutSnapshot::fromJson(const nlohmann::json &json)
{
    using T = WorkoutPlanLinkWorkoutSnapshot;
    const auto check = [](QLatin1String key, const T &r) -> KeyCheck {
        if (key == QLatin1String("status") && !knownText(r.status, WorkoutPlanLinkJSON::workoutStatuses()))
            return QStringLiteral("snapshot workout status must be planned, done, skipped, auto, or null");
        if (key == QLatin1String("match_confidence") && r.matchConfidence && !std::isfinite(*r.matchConfidence))
            return QStringLiteral("snapshot match confidence must be finite");
        if (key == QLatin1String("label") && r.label && r.label->contains(QChar(0)))
            return QStringLiteral("snapshot label must not contain NUL");
        if (key == QLatin1String("link_revision") && !isSafeRevision(r.linkRevision))
            return snapshotRevisionText;
        if (key == QLatin1String("logged_at") && r.loggedAt && !isOffsetISOTimestamp(*r.loggedAt))
            return QStringLiteral("snapshot loggedAt must be an offset ISO timestamp");
        return std::nullopt;
    };
    return decodeStrict<T>(workoutSnapshotFields(), json, WorkoutPlanLinkJSON::workoutSnapshotKeys(), check);
}

WorkoutPlanLinkEncoded<nlohmann::json> WorkoutPlanLinkWorkoutSnapshot::toJson() const
{
    const nlohmann::json written = encodeRecord<nlohmann::json>(workoutSnapshotFields(), *this);
    const auto refuse = [&](const char *text, const char *key) {
        return tl::unexpected(WorkoutPlanLinkEncodingError{QString::fromLatin1(text), written[key]});
    };
    if (!isSafeRevision(linkRevision))
        return refuse("invalid snapshot link revision", "link_revision");
    if (matchConfidence && !std::isfinite(*matchConfidence))
        return tl::unexpected(WorkoutPlanLinkEncodingError{QStringLiteral("invalid snapshot match confidence"),
                                                           nlohmann::json(*matchConfidence)});
    if (label && label->contains(QChar(0)))
        return refuse("invalid snapshot label", "label");
    if (!knownText(status, WorkoutPlanLinkJSON::workoutStatuses()))
        return refuse("invalid snapshot workout status", "status");
    if (loggedAt && !isOffsetISOTimestamp(*loggedAt))
        return refuse("invalid snapshot loggedAt", "logged_at");
    return written;
}

size_t qHash(const WorkoutPlanLinkWorkoutSnapshot &value, size_t seed) noexcept
{
    return hashRecord(workoutSnapshotFields(), value, seed);
}

bool WorkoutPlanLinkSessionSnapshot::isValid() const
{
    return isSafeRevision(linkRevision) && isDayKey(date) && knownText(type, WorkoutPlanLinkJSON::sessionTypes())
        && knownText(status, WorkoutPlanLinkJSON::sessionStatuses());
}

Decoded<WorkoutPlanLinkSessionSnapshot> WorkoutPlanLinkSessionSnapshot::fromJson(const nlohmann::json &json)
{
    using T = WorkoutPlanLinkSessionSnapshot;
    const auto check = [](QLatin1String key, const T &r) -> KeyCheck {
        if (key == QLatin1String("date") && !isDayKey(r.date))
            return QStringLiteral("valid YYYY-MM-DD day key required");
        if (key == QLatin1String("type") && !knownText(r.type, WorkoutPlanLinkJSON::sessionTypes()))
            return QStringLiteral("snapshot session type must be a known plan type or null");
        if (key == QLatin1String("status") && !knownText(r.status, WorkoutPlanLinkJSON::sessionStatuses()))
            return QStringLiteral("snapshot session status must be planned, done, skipped, or null");
        if (key == QLatin1String("link_revision") && !isSafeRevision(r.linkRevision))
            return snapshotRevisionText;
        return std::nullopt;
    };
    return decodeStrict<T>(sessionSnapshotFields(), json, WorkoutPlanLinkJSON::sessionSnapshotKeys(), check);
}

WorkoutPlanLinkEncoded<nlohmann::json> WorkoutPlanLinkSessionSnapshot::toJson() const
{
    const nlohmann::json written = encodeRecord<nlohmann::json>(sessionSnapshotFields(), *this);
    const auto refuse = [&](const char *text, const char *key) {
        return tl::unexpected(WorkoutPlanLinkEncodingError{QString::fromLatin1(text), written[key]});
    };
    if (!isDayKey(date))
        return refuse("invalid snapshot date", "date");
    if (!isSafeRevision(linkRevision))
        return refuse("invalid snapshot link revision", "link_revision");
    if (!knownText(type, WorkoutPlanLinkJSON::sessionTypes()))
        return refuse("invalid snapshot session type", "type");
    if (!knownText(status, WorkoutPlanLinkJSON::sessionStatuses()))
        return refuse("invalid snapshot session status", "status");
    return written;
}

size_t qHash(const WorkoutPlanLinkSessionSnapshot &value, size_t seed) noexcept
{
    return hashRecord(sessionSnapshotFields(), value, seed);
}

// ---- WorkoutPlanLinkResult --------------------------------------------------------

namespace {

// The rules of "linked", "replayed" and "undone" on the snapshots and revisions: each
// present snapshot names the result's row and revision (a revision needs its
// snapshot), both belong to one owner, revisions are safe and snapshots valid.
bool rowsFit(const WorkoutPlanLinkResult &r)
{
    if (r.workout) {
        if (r.workout->id != r.workoutId || !r.workoutRevision || r.workout->linkRevision != *r.workoutRevision)
            return false;
    } else if (r.workoutRevision) {
        return false;
    }
    if (r.session) {
        if (r.session->id != r.sessionId || !r.sessionRevision || r.session->linkRevision != *r.sessionRevision)
            return false;
    } else if (r.sessionRevision) {
        return false;
    }
    if (r.workout && r.session && r.workout->userId != r.session->userId)
        return false;
    if ((r.workoutRevision && !isSafeRevision(*r.workoutRevision))
        || (r.sessionRevision && !isSafeRevision(*r.sessionRevision)))
        return false;
    return (!r.workout || r.workout->isValid()) && (!r.session || r.session->isValid());
}

// The further rules of a made link: both rows done and pointing at each other, the
// workout no longer planned, with a confidence in [0, 1] and a label a request may carry.
bool linkFits(const WorkoutPlanLinkResult &r)
{
    if (!r.workout || !r.session)
        return false;
    const auto &workout = *r.workout;
    const auto &session = *r.session;
    const QString done = QStringLiteral("done");
    return !workout.planned && workout.status == done && session.status == done
        && workout.matchedSessionId == session.id && session.workoutId == workout.id && workout.matchConfidence
        && isValidConfidence(*workout.matchConfidence) && isValidLabel(workout.label);
}

// The operation and owner test shared by both acceptance checks.
bool answersOperation(const WorkoutPlanLinkResult &r, const QUuid &operationId, const QUuid &owner)
{
    if (r.operationId && *r.operationId != operationId)
        return false;
    if (r.outcome != WorkoutPlanLinkOutcome::uncertain && !r.operationId)
        return false;
    if (r.workout && r.workout->userId != owner)
        return false;
    return !(r.session && r.session->userId != owner);
}

} // namespace

tl::expected<WorkoutPlanLinkResult, WorkoutPlanLinkResultError>
WorkoutPlanLinkResult::make(WorkoutPlanLinkOutcome outcome, std::optional<QUuid> operationId,
                            std::optional<QUuid> workoutId, std::optional<QUuid> sessionId,
                            std::optional<qint64> workoutRevision, std::optional<qint64> sessionRevision,
                            std::optional<WorkoutPlanLinkWorkoutSnapshot> workout,
                            std::optional<WorkoutPlanLinkSessionSnapshot> session)
{
    WorkoutPlanLinkResult result{outcome,         operationId,     workoutId,          sessionId,
                                 workoutRevision, sessionRevision, std::move(workout), std::move(session)};
    if (result.violatesOutcomeInvariants())
        return tl::unexpected(WorkoutPlanLinkResultError::inconsistent);
    return result;
}

bool WorkoutPlanLinkResult::violatesOutcomeInvariants() const
{
    using O = WorkoutPlanLinkOutcome;
    const bool idsPresent = operationId && workoutId && sessionId;
    const bool nothingAttached = !workout && !session && !workoutRevision && !sessionRevision;
    switch (outcome) {
    case O::uncertain:
        return workoutId || sessionId || !nothingAttached;
    case O::changed:
        return !idsPresent || !nothingAttached;
    case O::undone:
        return !idsPresent || !rowsFit(*this);
    case O::linked:
    case O::replayed:
        return !idsPresent || !rowsFit(*this) || !linkFits(*this);
    }
    return true;
}

bool WorkoutPlanLinkResult::answers(const LinkRecordedWorkoutRequest &request) const
{
    if (violatesOutcomeInvariants() || !answersOperation(*this, request.operationId, request.expectedOwnerId))
        return false;
    if ((workoutId && *workoutId != request.workoutId) || (sessionId && *sessionId != request.sessionId))
        return false;
    if (outcome != WorkoutPlanLinkOutcome::linked && outcome != WorkoutPlanLinkOutcome::replayed)
        return true;
    if (!isValidExpectedRevision(request.expectedWorkoutRevision)
        || !isValidExpectedRevision(request.expectedSessionRevision) || !isValidConfidence(request.matchConfidence)
        || !isValidLabel(request.label))
        return false;
    if (workoutRevision != request.expectedWorkoutRevision + 1
        || sessionRevision != request.expectedSessionRevision + 1)
        return false;
    if (!workout || !sameText(workout->label, request.label))
        return false;
    if (!workout->matchConfidence || *workout->matchConfidence != request.matchConfidence)
        return false;
    return session && session->date == request.expectedSessionDate;
}

bool WorkoutPlanLinkResult::answers(const WorkoutPlanLinkOperationRequest &request) const
{
    return !violatesOutcomeInvariants() && answersOperation(*this, request.operationId, request.expectedOwnerId);
}

Decoded<WorkoutPlanLinkResult> WorkoutPlanLinkResult::fromJson(const nlohmann::json &json)
{
    const auto noRule = [](QLatin1String, const WorkoutPlanLinkResult &) -> KeyCheck { return std::nullopt; };
    auto result = decodeStrict<WorkoutPlanLinkResult>(resultFields(), json, WorkoutPlanLinkJSON::resultKeys(), noRule);
    if (!result)
        return result;
    if (result->workoutRevision && !isSafeRevision(*result->workoutRevision))
        return decodingFailure(QStringLiteral("workout_revision must be a nonnegative safe integer"),
                               QStringLiteral("workout_revision"));
    if (result->sessionRevision && !isSafeRevision(*result->sessionRevision))
        return decodingFailure(QStringLiteral("session_revision must be a nonnegative safe integer"),
                               QStringLiteral("session_revision"));
    if (result->violatesOutcomeInvariants())
        return decodingFailure(invariantsText(result->outcome));
    return result;
}

WorkoutPlanLinkEncoded<nlohmann::json> WorkoutPlanLinkResult::toJson() const
{
    nlohmann::json written = encodeRecord<nlohmann::json>(resultFields(), *this);
    if (violatesOutcomeInvariants())
        return tl::unexpected(WorkoutPlanLinkEncodingError{invariantsText(outcome), std::move(written)});
    return written;
}

size_t qHash(const WorkoutPlanLinkResult &value, size_t seed) noexcept
{
    return hashRecord(resultFields(), value, seed);
}

} // namespace pacted
