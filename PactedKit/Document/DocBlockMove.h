#pragma once

// Moving the selected blocks one step up or down: the selection becomes one
// run of siblings, and the one neighbour beyond the run moves across it in a
// single command, so the run keeps its parent, columns and order. Single
// blocks step among their siblings. Each move is one transaction.

#include "PactedKit/Document/DocBlockSelection.h"
#include "PactedKit/Document/DocUndoSelection.h"

namespace pacted::DocBlockMove {

enum class Direction { up, down };

struct MultiMoveResult {
    QStringList movedBlockIDs;
    std::optional<DocUndoSelection> selection;
    bool didMove() const { return !movedBlockIDs.isEmpty(); }
    bool operator==(const MultiMoveResult &) const = default;
};

// Under "Move block" for a run of one block, "Move blocks" otherwise.
tl::expected<MultiMoveResult, DocFailure> moveBlocks(const QStringList &ids, Direction direction,
                                                     const std::optional<DocUndoSelection> &selection, DocModel &model);
bool canMoveBlocks(const QStringList &ids, Direction direction, const DocModel &model);
std::optional<DocBlockPosition> stepTarget(const QString &id, Direction direction, const DocModel &model);
bool canMove(const QString &id, Direction direction, const DocModel &model);
// False without a step; else the block moves one place under "Move block".
tl::expected<bool, DocFailure> move(const QString &id, Direction direction, DocModel &model);

} // namespace pacted::DocBlockMove
