#pragma once

#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <map>
#include <optional>
#include <vector>

namespace pacted {

using WritePlan = std::map<QString, std::vector<PlannedOp>>;

// Tables whose rows hang on a task; a mute of "tasks" extends to them.
const QSet<QString> &taskDependentTables();

// A packed insert carries at most this many rows and this many payload bytes, so one
// request stays a reasonable size and one refused batch is small to resend row by row.
inline constexpr int kMaxBatchedInsertRows = 100;
inline constexpr qsizetype kMaxBatchedInsertBytes = 1024 * 1024;

struct CoalescedWrites
{
    std::vector<PlannedOp> operations;
    QSet<QUuid> covered; // ids of insert/delete pairs that cancelled out
};

// The row a write targets, as text; none for conditional writes, holds, person intents
// and writes without the needed columns.
std::optional<QString> rowKey(const PendingWrite &write);
std::optional<PlannedOp> mergeIntoPlannedOp(const PlannedOp &existing, const PendingWrite &incoming);
nlohmann::json mergePayload(const std::optional<nlohmann::json> &earlier, const std::optional<nlohmann::json> &later);
nlohmann::json mergeInsertPayload(const std::optional<nlohmann::json> &earlier,
                                  const std::optional<nlohmann::json> &later);
QHash<QString, int> rowKeyIndex(const std::vector<PlannedOp> &operations);
// Folds one table's writes, in queue order, into one operation per row.
CoalescedWrites coalesceWrites(const std::vector<PendingWrite> &writes);

std::vector<PlannedOp> reorderParentNoteUpdates(std::vector<PlannedOp> operations);
std::vector<PlannedOp> batchConsecutiveInserts(const std::vector<PlannedOp> &operations,
                                               const QSet<QUuid> &foreignKeyHeldIDs);

struct SendPlan
{
    WritePlan plan;
    QSet<QUuid> covered;
};

// Pure: groups by table, folds rows, moves parent note updates behind child inserts and
// packs inserts (never for "notes" or "cloud_ai_consent_mutations"). Held task deletions
// are left out.
SendPlan planSendPass(const std::vector<PendingWrite> &writes, const QSet<QUuid> &foreignKeyHeldIDs);

// ---------------------------------------------------------------- retry ledgers

struct SchemaDeferralBackoff
{
    double current = 30.0;
    bool operator==(const SchemaDeferralBackoff &) const = default;
};

// Per-table schema deferral delays: 30, 60, 120 ... 900 seconds.
struct SchemaDeferralLadder
{
    std::map<QString, SchemaDeferralBackoff> rungs;

    // Moves every table one rung up; returns the shortest delay read.
    double advance(const QSet<QString> &tables);
    void removeRung(const QString &table) { rungs.erase(table); }
    bool operator==(const SchemaDeferralLadder &) const = default;
};

// Waits for parent rows still on their way: refusal n waits delays[n-1]; one refusal
// more than there are delays exhausts the ledger.
struct ForeignKeyRaceRetry
{
    struct Hold
    {
        qint64 refusals = 0;
        QDateTime nextAttemptAt;
        QDateTime firstRefusedAt;
        bool operator==(const Hold &) const = default;
    };

    std::vector<double> delays{2, 4, 8, 16, 30, 30};
    std::map<QUuid, Hold> holds;

    // True when the ledger is exhausted for these writes (their holds are removed).
    bool registerRefusal(const std::vector<QUuid> &covers, const QDateTime &now);
    std::optional<QDateTime> earliestAttempt(const QDateTime &after) const;
    double totalDelay() const;
    bool operator==(const ForeignKeyRaceRetry &) const = default;
};

bool isSchemaOnlyFailure(const QSet<QString> &failedTables, const QSet<QString> &deferredTables);

} // namespace pacted
