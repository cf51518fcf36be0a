#pragma once

// The faint word an empty block shows under the caret, naming what the block
// is, and the heading level that other editing commands read too.

#include "PactedKit/Records/PactedDocContent.h"

namespace pacted::DocEmptyBlockCue {

inline const QString defaultText = QStringLiteral("Text");

// "Heading 1".."Heading 3", "Quote" or "Text" for headings, quotes and
// paragraphs; none for every other block and for no block.
std::optional<QString> text(const PactedDocBlock *block);
// 1, 2 or 3: "level" truncated, 1 for a missing or unreadable one, 3 for
// anything beyond 2.
int headingLevel(const PactedDocBlock &block);

} // namespace pacted::DocEmptyBlockCue
