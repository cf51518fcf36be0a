#include "PactedKit/Document/DocBlockMove.h"

#include "PactedKit/Document/DocEditorInteraction.h"

namespace pacted::DocBlockMove {

namespace {

// The neighbour that crosses the run and where it goes.
std::optional<DocCommands::MoveBlock> crossing(const DocBlockSelection::SiblingRun &run, Direction direction)
{
    if (direction == Direction::down) {
        if (run.lastIndex + 1 >= run.siblingIDs.size())
            return std::nullopt;
        return DocCommands::MoveBlock{run.siblingIDs[run.lastIndex + 1], {run.parentID, run.firstIndex}};
    }
    if (run.firstIndex <= 0)
        return std::nullopt;
    return DocCommands::MoveBlock{run.siblingIDs[run.firstIndex - 1], {run.parentID, run.lastIndex}};
}

} // namespace

tl::expected<MultiMoveResult, DocFailure> moveBlocks(const QStringList &ids, Direction direction,
                                                     const std::optional<DocUndoSelection> &selection, DocModel &model)
{
    MultiMoveResult result{{}, selection};
    const auto run = DocBlockSelection::siblingRun(ids, model);
    if (!run)
        return result;
    const auto command = crossing(*run, direction);
    if (!command)
        return result;
    const QString label = run->blockIDs.size() == 1 ? QStringLiteral("Move block") : QStringLiteral("Move blocks");
    if (auto applied = model.applyTransaction(label, {*command}); !applied)
        return tl::unexpected(applied.error());
    result.movedBlockIDs = run->blockIDs;
    return result;
}

bool canMoveBlocks(const QStringList &ids, Direction direction, const DocModel &model)
{
    if (model.isMutationHeld)
        return false;
    const auto run = DocBlockSelection::siblingRun(ids, model);
    return run && crossing(*run, direction);
}

std::optional<DocBlockPosition> stepTarget(const QString &id, Direction direction, const DocModel &model)
{
    const auto position = model.position(id);
    if (!position)
        return std::nullopt;
    const qsizetype count = model.children(position->parentID).value_or(QStringList()).size();
    if (direction == Direction::down)
        return position->index + 1 < count ? std::optional(DocBlockPosition{position->parentID, position->index + 1}) : std::nullopt;
    return position->index > 0 ? std::optional(DocBlockPosition{position->parentID, position->index - 1}) : std::nullopt;
}

bool canMove(const QString &id, Direction direction, const DocModel &model)
{
    return !model.isMutationHeld && stepTarget(id, direction, model).has_value();
}

tl::expected<bool, DocFailure> move(const QString &id, Direction direction, DocModel &model)
{
    const auto target = stepTarget(id, direction, model);
    if (!target)
        return false;
    if (auto moved = DocEditorInteraction::moveBlockBy(id, direction == Direction::down ? 1 : -1, model); !moved)
        return tl::unexpected(moved.error());
    return true;
}

} // namespace pacted::DocBlockMove
