#pragma once

#include "PactedKit/Support/Log.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace pacted {

// The one logger of the write queue and its send pass.
const Logger &writeQueueLog();

// The operation a queued write performs; the raw value is its stored and wire form.
enum class WriteOp {
    insert,
    update,
    upsert,
    remove, // raw value "delete"
    dailyNoteUpsert,
    taskDeleteHold,
    taskPersonIntent,
};

QString writeOpRawValue(WriteOp op);
// Exactly the seven raw values, case-sensitive; anything else gives none.
std::optional<WriteOp> writeOpFromRawValue(const QString &raw);

// Row filters: column name -> value as text.
using WriteMatch = std::map<QString, QString>;

// One queued change to one row of the service's tables, or one procedure call.
// `expectedMatch` and `payload`, when present, are JSON objects whose values pass
// through untouched (integers stay integers, doubles stay doubles).
struct PendingWrite
{
    QUuid id;
    QString table;
    WriteOp op = WriteOp::insert;
    std::optional<WriteMatch> match;
    std::optional<nlohmann::json> expectedMatch;
    std::optional<QString> onConflict;
    std::optional<nlohmann::json> payload;
    std::optional<QDateTime> queuedAt;
    std::optional<std::set<QString>> supersededTaskFields;
    std::optional<bool> supersededTaskOperation;
    std::optional<QDateTime> foreignKeyRevivedAt;
    std::optional<QDateTime> foreignKeyFirstRefusedAt;
    std::optional<qint64> foreignKeyRefusals;
    std::optional<bool> heldForUndo;
    std::optional<bool> replaysReceipt;

    static PendingWrite make(QUuid id, QString table, WriteOp op, std::optional<WriteMatch> match = {},
                             std::optional<nlohmann::json> expectedMatch = {}, std::optional<QString> onConflict = {},
                             std::optional<nlohmann::json> payload = {}, std::optional<QDateTime> queuedAt = {});

    // The UUID of the row the write targets: match "id", else a string payload "id".
    std::optional<QUuid> recordID() const;
    // "title", then "name", then "label" of the payload, trimmed, when a non-empty string.
    std::optional<QString> displayTitle() const;
    bool isHeldForUndo() const { return heldForUndo.value_or(false); }

    nlohmann::json toJson() const;
    static std::optional<PendingWrite> fromJson(const nlohmann::json &json);
    // The same, moving "payload" and "expectedMatch" out of `json` instead of copying them.
    static std::optional<PendingWrite> fromJson(nlohmann::json &&json);

    bool operator==(const PendingWrite &other) const;
};

// A write the service refused, kept for review, retry or discard.
struct RejectedWrite
{
    PendingWrite write;
    QString reason;
    QDateTime droppedAt;
    std::optional<std::set<QString>> supersededFields;
    std::optional<bool> supersededOperation;
    std::optional<QString> recordedFailureCode;
    std::optional<QUuid> retryWriteID;

    static RejectedWrite make(const PendingWrite &write, const QString &reason, const QDateTime &droppedAt);

    QUuid id() const { return write.id; }
    std::optional<QUuid> recordID() const { return write.recordID(); }
    // The recorded code, else the ASCII letters, digits and "_" after the first "code=".
    std::optional<QString> failureCode() const;
    bool isRetry(const QUuid &writeID) const { return retryWriteID && *retryWriteID == writeID; }
    // A "23503" refusal of an insert or upsert that was never taken back for a parent.
    bool isParentRaceRejection() const;

    nlohmann::json toJson() const;
    static std::optional<RejectedWrite> fromJson(const nlohmann::json &json);
    // The same, moving the write's JSON objects out of `json` instead of copying them.
    static std::optional<RejectedWrite> fromJson(nlohmann::json &&json);

    bool operator==(const RejectedWrite &other) const = default;
};

// The answer to a wait for writes to leave the queue.
struct SettleOutcome
{
    enum class Kind { settled, timedOut, accountChanged };
    Kind kind = Kind::settled;
    QSet<QUuid> ids; // rejected ids (settled) or remaining ids (timedOut)

    static SettleOutcome settled(QSet<QUuid> rejected) { return {Kind::settled, std::move(rejected)}; }
    static SettleOutcome timedOut(QSet<QUuid> remaining) { return {Kind::timedOut, std::move(remaining)}; }
    static SettleOutcome accountChanged() { return {Kind::accountChanged, {}}; }

    bool settledCleanly() const { return kind == Kind::settled && ids.isEmpty(); }
    bool operator==(const SettleOutcome &other) const
    {
        return kind == other.kind && (kind == Kind::accountChanged || ids == other.ids);
    }
};

// One request of a send pass: a leading write, the ids of every write it settles,
// and for a packed insert the further rows sent after the leading payload.
struct PlannedOp
{
    PendingWrite write;
    std::vector<QUuid> covers;
    std::optional<std::vector<nlohmann::json>> batchedPayloads;
    // For a packed insert: the covers of each batched row, in the order of
    // batchedPayloads, so a refused batch can be resent row by row.
    std::vector<std::vector<QUuid>> batchedCovers;

    static PlannedOp single(const PendingWrite &write) { return {write, {write.id}, std::nullopt, {}}; }
    // The rows of a packed insert as single operations (the leader with its own covers
    // first); a plain operation gives itself.
    std::vector<PlannedOp> splitRows() const;
    bool operator==(const PlannedOp &other) const = default;
};

// A "profiles" update or upsert whose payload holds one of the six legacy cloud-AI
// consent keys. Consent changes only through ordered consent mutations.
bool isUnsafeLegacyConsentWrite(const PendingWrite &write);

// Dates in the journal: seconds since 2001-01-01T00:00:00Z as a JSON number.
nlohmann::json encodeJournalDate(const QDateTime &date);
std::optional<QDateTime> decodeJournalDate(const nlohmann::json &value);

// The record id rule shared by holds and task custody: the match's "id" read as a
// UUID, else a string payload "id" read as a UUID.
std::optional<QUuid> matchOrPayloadUuid(const PendingWrite &write, const char *key);

} // namespace pacted
