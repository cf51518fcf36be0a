#pragma once

// Small structural operations of the editor over the model: moving a block
// among its siblings by an offset, and the block that follows a block.

#include "PactedKit/Document/DocModel.h"

namespace pacted::DocEditorInteraction {

// Moves the block by `offset` places within its parent (clamped to the
// siblings) under "Move block" and answers its new index; nothing is applied
// when the index stays.
tl::expected<int, DocFailure> moveBlockBy(const QString &blockID, int offset, DocModel &model);
// The materialised block after the given one among its siblings.
std::optional<PactedDocBlock> nextSibling(const QString &blockID, const DocModel &model);

} // namespace pacted::DocEditorInteraction
