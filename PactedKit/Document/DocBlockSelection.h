#pragma once

// Which blocks a text selection of the editor touches, and the one run of
// sibling blocks that block actions (moves, conversions, columns) treat as the
// selected blocks when the selection spans depths or columns. Pure reads of
// the model.

#include "PactedKit/Document/DocModel.h"

namespace pacted {

namespace DocBlockSelection {

// One block's characters in the editor's whole text (UTF-16 units).
struct BlockSpan {
    QString blockID;
    DocTextRange range;
    bool operator==(const BlockSpan &) const = default;
};

struct SiblingRun {
    std::optional<QString> parentID;
    int firstIndex = 0;
    int lastIndex = 0;
    QStringList blockIDs;
    QStringList siblingIDs;
    bool operator==(const SiblingRun &) const = default;
};

// A caret belongs to the first span holding it, ends included; a range to
// every span it shares a unit with, and to every empty span strictly inside.
QStringList blockIDs(const std::vector<BlockSpan> &spans, qint64 location, qint64 length);
// The same, only blocks the model holds that carry text.
QStringList textBlockIDs(const std::vector<BlockSpan> &spans, qint64 location, qint64 length, const DocModel &model);
// The siblings from the first to the last selected block, taken at the depth
// of the shallowest selected block but never below their deepest common
// ancestor; none when the model knows none of the ids.
std::optional<SiblingRun> siblingRun(const QStringList &ids, const DocModel &model);

} // namespace DocBlockSelection

} // namespace pacted
