#pragma once

// Where a dragged block lands and whether it may: from the pointer's place
// over the block under it a drop zone, and from the zone, the model and the
// editor's fences a verdict, either an exact destination or a refusal with
// its message. The policy never changes the document; it runs on every
// pointer move, so it reads only the blocks it needs (never whole subtrees).

#include "PactedKit/Document/DocModel.h"

#include <variant>

namespace pacted {

struct DocBlockDropDestination {
    enum class Kind { before, inside, after, columnLeading, columnTrailing, intoColumn };
    std::optional<QString> parentID;
    int index = 0;
    Kind kind = Kind::before;
    QString anchorID;
    std::optional<int> columnIndex;
    bool operator==(const DocBlockDropDestination &) const = default;

    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString &name);
};

enum class DocBlockDropRefusal {
    selfMove, subtree, foldNesting, tableRow, listDepth, columnNesting, columnLimit, columnWidth, readOnly,
    recoveryHeld, mutationHeld, invalid,
};

namespace DocBlockDropRefusals {
QString message(DocBlockDropRefusal refusal);
} // namespace DocBlockDropRefusals

using DocBlockDropVerdict = std::variant<DocBlockDropDestination, DocBlockDropRefusal>;

struct DocBlockDropFences {
    bool readOnly = false;
    bool recoveryHeld = false;
    bool mutationHeld = false;
    bool operator==(const DocBlockDropFences &) const = default;
};

namespace DocBlockDropPolicy {

using Kind = DocBlockDropDestination::Kind;

// List items always take children; collapsible blocks unless folded.
bool acceptsChildren(const PactedDocBlock &block);
Kind verticalZone(const PactedDocBlock &target, double fraction);
Kind zone(const PactedDocBlock &target, double vertical, double horizontal, bool allowsColumns);
bool isColumnEdge(double horizontal);
DocBlockDropVerdict verdict(const QString &movingID, const QString &targetID, Kind kind, const DocModel &model,
                            double availableWidth, const DocBlockDropFences &fences,
                            std::optional<int> requestedColumn = std::nullopt);

} // namespace DocBlockDropPolicy

} // namespace pacted
