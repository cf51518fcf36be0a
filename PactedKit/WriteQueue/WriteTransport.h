#pragma once

#include "PactedKit/Backend/BackendError.h"
#include "PactedKit/WriteQueue/WritePlanning.h"

#include <QCoro/QCoroTask>

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <map>
#include <memory>
#include <vector>

namespace pacted {

// Consecutive permanent refusals per write id, kept for as long as the transport lives.
struct StuckWriteEscalation
{
    QHash<QUuid, int> streaks;

    // Keeps only the streaks of ids in either set, adds one for each permanently refused
    // id, and returns the ids whose streak is above 4.
    QSet<QUuid> record(const QSet<QUuid> &permanentlyRefused, const QSet<QUuid> &notAttempted);
};

// The sender of planned writes. The queue owns one for its whole life, reaches it from
// the main thread only and awaits one send pass per flush iteration.
//
// The send pass (sendPass) is implemented here: waves, parent tables first, deferral of
// task child tables and the stuck report. A concrete transport implements sendGroups:
// send every group of the map concurrently (one request per planned operation, in list
// order within a table; a packed insert sends its leading payload then batchedPayloads
// as one multi-row insert) and merge each group's result into the outcome.
class WriteTransport
{
public:
    struct ForeignKeyRefusal
    {
        std::vector<QUuid> covers;
        QString table;
        QString op;
        QString reason;
        bool operator==(const ForeignKeyRefusal &) const = default;
    };

    struct PermanentPactedFailure
    {
        QUuid id;
        QString table;
        QString op;
        QString description;
    };

    struct Outcome
    {
        QSet<QUuid> completed;             // delivered
        QSet<QUuid> paused;                // not attempted in this pass
        std::map<QUuid, QString> dropped;  // refused for good, with the refusal text
        QSet<QUuid> conflicted;            // lost a conditional write
        QSet<QString> conflictTables;
        bool failed = false;
        bool requiresAuthRefresh = false;
        QSet<QUuid> stuck;
        QSet<QString> schemaDeferredTables;
        QSet<QString> failedTables;
        std::vector<ForeignKeyRefusal> foreignKeyRefused;
        QSet<QUuid> foreignKeyWaiting;     // refused for a parent whose hold is not yet due
        // Filled by sendGroups, read by the send pass for the stuck report.
        std::vector<PermanentPactedFailure> permanentFailures;
    };

    virtual ~WriteTransport();

    // Sends the groups concurrently and merges each group's result into `outcome`.
    // `heldWriteIDs`: writes whose foreign-key hold is not yet due (report them in
    // foreignKeyWaiting instead of sending, or send and treat a parent refusal as
    // waiting). Returns true when the group of table "tasks" failed. Never throws.
    //
    // Refusal rules for implementers (see the classification functions below): a
    // foreign-key refusal of an insert or upsert goes to foreignKeyRefused (logged with
    // logPlannedOpFailure at the default level); a permanent refusal puts every covered
    // id into dropped and permanentFailures (logged as "DROPPED"); a packed insert refused
    // permanently is resent row by row so one bad row never drops its neighbours; a
    // schema refusal adds the table to schemaDeferredTables and failedTables; an auth
    // refusal sets requiresAuthRefresh and failed; anything else is transient (failed,
    // failedTables, logPlannedOpRetry).
    virtual QCoro::Task<bool> sendGroups(WritePlan groups, Outcome *outcome, QSet<QUuid> heldWriteIDs) = 0;

    // One send pass over a plan: deferred tables (and the task child tables when "tasks"
    // is deferred) are held back; "goals" goes before "tasks"; the task child tables go in
    // a second wave only when the "tasks" group did not fail.
    QCoro::Task<Outcome> sendPass(WritePlan plan, QSet<QString> deferredTables, QSet<QUuid> heldWriteIDs);

    StuckWriteEscalation stuckEscalation;
};

// ---------------------------------------------------------------- refusal classification

// One-line summary for logs, without row contents.
QString writeErrorSummary(const backend::BackendError &error);
// The payload to send: notes lose their server-generated columns; weight log sources
// are normalised to "healthkit" or "manual".
nlohmann::json preparePayload(const std::optional<nlohmann::json> &payload, const QString &table);
// Lower-case row ids a planned operation targets; none when they cannot be named.
std::optional<QSet<QString>> targetRowIDs(const PlannedOp &op);
bool isForeignKeyRefusal(const backend::BackendError &error, const PendingWrite &write);
bool isPermanentRefusal(const backend::BackendError &error);
bool isPermanentRefusalFor(const backend::BackendError &error, const PendingWrite &write);
bool isAuthRefusal(const backend::BackendError &error);
bool isSchemaRefusal(const backend::BackendError &error);
bool isSchemaCode(const QString &code);

enum class PlannedOpLogLevel { waiting, dropped };
void logPlannedOpFailure(const PlannedOp &op, const backend::BackendError &error, PlannedOpLogLevel level);
void logPlannedOpRetry(const PlannedOp &op, const backend::BackendError &error);

} // namespace pacted
