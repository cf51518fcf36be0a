#pragma once

// Which blocks fold, whether one is folded, the disclosure glyph beside it and
// whether a dropped block may land inside it. A "toggle" always folds; any
// other block folds once its attributes hold "collapsed", and only the boolean
// true means folded.

#include "PactedKit/Records/PactedDocContent.h"

#include <QtCore/QSet>

namespace pacted::DocFoldCapability {

bool isCollapsible(const PactedDocBlock &block);
bool isCollapsed(const PactedDocBlock &block);
// False for a block that cannot fold.
bool isExpanded(const PactedDocBlock &block);
const QSet<QString> &foldableTypes();
bool isFoldable(const PactedDocBlock &block);
bool isFoldableType(const QString &type);
bool isListLike(const QString &type);
QString glyph(bool collapsed);
// None for blocks that cannot fold and for to-dos and list items.
std::optional<QString> disclosureGlyph(const PactedDocBlock &block);
// List items always; other blocks when they fold and are open.
bool acceptsChildren(const PactedDocBlock &block);

} // namespace pacted::DocFoldCapability
