#pragma once

#include "PactedKit/Records/PactedDocContent.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pacted::NotePublishPreview {

// One cell of a preview table.
struct Cell {
    QString text;
    bool isHeader = false;
    bool operator==(const Cell &) const = default;
};

using Row = std::vector<Cell>;

// The preview rows of a typed table block as its default view shows it: a
// header row of the shown properties' names, then at most `rowBudget` - 1 data
// rows in the view's order (groups one after another), each with the display
// text of every shown property. None for any block that is not a well-formed
// typed table whose default view exists and runs; the caller then previews the
// table from its row blocks. Never fails.
std::optional<std::vector<Row>> typedTableRows(const PactedDocBlock &block, int rowBudget);

} // namespace pacted::NotePublishPreview
