#pragma once

// The typed table engine's command steps and the checks they share. A step
// takes a working copy of one typed table and one command, tests the
// command's preconditions in a fixed order, changes the copy and reports the
// commands that undo it, the ids it touched and what became stale; the first
// failed precondition refuses the whole command with one rejection and the
// caller drops the copy. Value code: no state, any thread.

#include "PactedKit/Document/TypedTableResults.h"
#include "PactedKit/Document/TypedTableValues.h"

#include <functional>

namespace pacted::PactedTableEngine {

// A typed table being edited: rows are the block's children, everything else
// lives in the decoded attributes.
struct Work {
    PactedDocBlock table;
    PactedTableAttrs attrs;

    // The children without the header row, in order.
    std::vector<const PactedDocBlock *> dataRows() const;
    // The table block with the attributes written back into it.
    PactedDocBlock block() const;
};

// What one command reports.
struct Step {
    std::vector<PactedTableCommand> inverse;
    QStringList rows;
    QStringList properties;
    QStringList views;
    bool table = false;
    std::vector<PactedTableInvalidation> invalidations;
    // Record rows whose plain cells must be written again; none means all.
    std::optional<QStringList> project;
};

// A "table" block whose attributes decode as an editable typed table.
PactedTableResult<Work> work(const PactedDocBlock &block);

// Absent counts as 0.
PactedTableResult<void> checkRevision(std::optional<qint64> current, qint64 expected);
// At most 200 Unicode scalars.
PactedTableResult<void> checkName(const QString &name);
PactedTableResult<int> viewIndex(const Work &work, const QString &viewID);
// Index among all children; the header row is refused.
PactedTableResult<int> recordRowIndex(const Work &work, const QString &rowID);
PactedTableResult<int> propertyIndex(const Work &work, const QString &propertyID);
// Known type, name length, options (select kinds only, at most 64, unique
// ids, names, known colours) and width 48...960.
PactedTableResult<void> validateProperty(const PactedTableColumn &property);

// Null when the row has no such value.
JSONValue rowValue(const PactedDocBlock &row, const QString &propertyID);
// Null removes the value; "props" is written even when it ends up empty.
void setRowValue(PactedDocBlock &row, const QString &propertyID, const JSONValue &value);
// The SHA-256 of the canonical text of [[row id, value], ...] over the record
// rows sorted by id, each value in its checked form when it passes the check.
QString sourceDigest(const PactedDocBlock &table, const QString &propertyID);

// The view definition check: kind, name, the definition reading back, every
// condition on a property of the table, and the grouping rules.
PactedTableResult<void> checkViewDefinition(const Work &work, const PactedTableViewDefinition &definition);
// Why a condition does not fit its property, or none when it does (a
// property of an unknown type accepts every condition).
std::optional<QString> conditionProblem(const PactedTableColumn &property, const PactedTableFilterCondition &condition);

// A value of one column converted to another column: the converted JSON, or
// the reason it does not convert ("is not a number").
tl::expected<JSONValue, QString> convertValue(const PactedTableColumn &from, const PactedTableColumn &to,
                                              const JSONValue &value);
// What retyping a property would do to each record row, with the digest of
// its current values that the confirming update must present. Fails only for
// a table without attributes or with attributes that do not read.
PactedTableDecoded<PactedTableRetypePreview> previewRetype(const PactedDocBlock &table, const QString &propertyID,
                                                           const QString &type,
                                                           const std::optional<std::vector<PactedTableOption>> &options);
// The step of a property update: rename, new options (with a remap of the
// removed ones), width, alignment, or a retype guarded by the source digest.
PactedTableResult<Step> updateProperty(Work &work, const PactedTableCommands::PropertyUpdate &command);

// Applies one command to the working copy. Table creation and adoption have
// their own entry points and are refused here.
PactedTableResult<Step> step(Work &work, const PactedTableCommand &command);

// The plain shape of a typed table ("width", "header_row", "col_widths",
// "alignments" on the block, "cells" on every row) rewritten from its typed
// data: every record row without `rowIDs`, only those named with it; the
// header row always. "props" is never touched.
void project(Work &work, const std::optional<QSet<QString>> &rowIDs = std::nullopt);
// One cell per column: the column's name as one run, or no run when empty.
JSONValue headerCells(const std::vector<PactedTableColumn> &columns);
// A stored value as a plain cell: runs for titles and texts, one linked run
// for a link, one run of the display text otherwise, no run when empty.
JSONValue cellJSON(const PactedTableColumn &column, const JSONValue &value);
// Rows, the header row included, whose stored "cells" differ from their
// projection; none when the typed attributes do not read.
QStringList staleProjectionRows(const PactedDocBlock &table);
// The block re-derived from its typed data.
PactedTableDecoded<PactedDocBlock> canonicalBlock(const PactedDocBlock &table);

// The expected revisions of an inverse list brought into line with the table
// as it will stand when the list runs, starting from the attributes after
// the batch.
std::vector<PactedTableCommand> stampInverse(const PactedTableAttrs &after, std::vector<PactedTableCommand> inverse);

// Runs a batch on a table block: every command's step in order, then one
// projection, the size limit and the merged outcome. A refusal names the
// refused command's position; nothing of a refused batch survives.
PactedTableResult<PactedTableApplied> run(const std::vector<PactedTableCommand> &commands, const PactedDocBlock &table);
inline PactedTableResult<PactedTableApplied> runCommand(const PactedTableCommand &command, const PactedDocBlock &table)
{
    return run({command}, table);
}

// A plain grid's "width" read as a column count: none unless it is a finite
// number from 0 to the plain tables' column bound (truncated), so a hostile
// value never becomes a huge or undefined integer.
std::optional<int> plainGridWidth(const PactedDocBlock &grid);

// The SHA-256 of the canonical text of [grid], children included.
QString snapshotHash(const PactedDocBlock &grid);
// The attribute map without the seven typed keys.
JSONObject extraAttributes(const JSONObject &attrs);
// The adoption of a plain grid as it was read: names from its header row, a
// Title and Text properties, one table view; ids from `nextID` in a fixed
// order (columns, the header row when there is none, the view, its filters).
PactedTableCommand proposeAdoption(const PactedDocBlock &grid, const std::function<QString()> &nextID);
// Turns the grid into a typed table when it is still the grid the command
// was made from.
PactedTableResult<PactedTableApplied> adopt(const PactedDocBlock &grid, const PactedTableCommand &command);

} // namespace pacted::PactedTableEngine
