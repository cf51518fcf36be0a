#include "PactedKit/Document/DocEditorInteraction.h"

namespace pacted::DocEditorInteraction {

tl::expected<int, DocFailure> moveBlockBy(const QString &blockID, int offset, DocModel &model)
{
    const auto position = model.position(blockID);
    if (!position)
        return tl::unexpected(DocFailure(DocModelError::blockNotFound(blockID)));
    if (offset == 0)
        return position->index;
    const qint64 count = model.children(position->parentID).value_or(QStringList()).size();
    const qint64 target = std::clamp<qint64>(qint64(position->index) + offset, 0, std::max<qint64>(count - 1, 0));
    if (target == position->index)
        return position->index;
    const DocCommands::MoveBlock move{blockID, {position->parentID, int(target)}};
    if (auto applied = model.applyTransaction(QStringLiteral("Move block"), {move}); !applied)
        return tl::unexpected(applied.error());
    return int(target);
}

std::optional<PactedDocBlock> nextSibling(const QString &blockID, const DocModel &model)
{
    const auto position = model.position(blockID);
    if (!position)
        return std::nullopt;
    const QStringList siblings = model.children(position->parentID).value_or(QStringList());
    if (position->index + 1 >= siblings.size())
        return std::nullopt;
    return model.materializedBlock(siblings[position->index + 1]);
}

} // namespace pacted::DocEditorInteraction
