#pragma once

// Carrying one typed table operation into a note: the operation is checked
// against the note, the new table block is worked out, the difference to the
// current block becomes an ordered list of document changes, and those are
// proved on a private scratch copy of the note (placement, the 1 MiB limit)
// before they are handed back. The caller's model is only read; the caller
// applies the list with `DocModel::applyRemoteChanges` and the same flag, and
// turns a failure of that into a rejection with `tableRejectionFromError`.

#include "PactedKit/Document/DocModel.h"
#include "PactedKit/Document/TypedTableEngine.h"

namespace pacted {

namespace PactedTableEngine {

PactedTableResult<std::vector<DocRemoteChange>> apply(const PactedTableOp &op, const DocModel &model,
                                                      bool placementValidationSuspended);
// The block without its children in the document's own coding, or null.
JSONValue ownFieldsValue(const PactedDocBlock &block);
// UTF-8 bytes of the canonical text of the stored content.
qsizetype noteSize(const PactedDocContent &content);

} // namespace PactedTableEngine

// A failure of placing table changes as a table rejection: a duplicate block
// id reads "block id is in use", any other model failure "invalid table
// placement".
PactedTableRejection tableRejectionFromError(const DocFailure &failure);

} // namespace pacted
