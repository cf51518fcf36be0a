#pragma once

// Plain tables: a "table" block whose "table_row" children keep their cells
// as run lists under "cells", with the column layout ("width", "col_widths",
// "alignments") and header flags on the table block. `DocTableBlock` reads
// them; `DocTableEditor` builds new tables and turns each structural gesture
// of the table editor into exactly one transaction of the document model under
// a fixed action name, so one Undo reverts the whole gesture.

#include "PactedKit/Document/DocModel.h"

namespace pacted {

enum class DocTableAlignment { leading, center, trailing };

namespace DocTableAlignments {
QString rawValue(DocTableAlignment alignment);
std::optional<DocTableAlignment> fromRaw(const QString &raw);
} // namespace DocTableAlignments

namespace DocTableBlock {
// A "width" above this reads as unreadable: no plain table is that wide, and
// a hostile note must not make us allocate for it.
constexpr qint64 maxColumnCount = 1000;
std::vector<PactedDocTextRuns> cells(const PactedDocBlock &row);
// "width" when whole, positive and at most `maxColumnCount`; else the first
// row's cell count (at least 1); 1 for a table without rows.
int columnCount(const PactedDocBlock &table);
// "min_height" when finite and within 36...480, else 36.
double minimumRowHeight(const PactedDocBlock &row);
} // namespace DocTableBlock

struct DocTableLayout {
    int count = 1;
    std::vector<double> widths;
    std::vector<DocTableAlignment> alignments;
    bool operator==(const DocTableLayout &) const = default;
};

namespace DocTableEditor {

using Result = tl::expected<void, DocFailure>;

PactedDocBlock makeTableBlock(int rows, int columns, bool headerRow,
                              const std::optional<std::vector<std::vector<PactedDocTextRuns>>> &cells = std::nullopt);
// "| a | b |" gives two cells; none for a line not starting with a bar or
// with fewer than two cells.
std::optional<std::vector<PactedDocTextRuns>> parsePipeRow(const QString &line);

std::optional<DocTableLayout> layout(const QString &tableID, const DocModel &model);
DocCommands::AttrPatch layoutAttrs(const DocTableLayout &layout);
// Near 1/4, 1/3, 1/2, 2/3 or 3/4 (within 0.025) snaps to it.
double snapColumnFraction(double fraction);
bool isDefaultColumnLabel(const QString &text, int column);

tl::expected<QString, DocFailure> insertRow(const QString &tableID, int index, DocModel &model);
Result deleteRow(const QString &tableID, const QString &rowID, DocModel &model);
Result moveRow(const QString &tableID, const QString &rowID, int toIndex, DocModel &model);
// The layout-driven column gestures leave the document alone for a missing
// table or an index outside it.
Result insertColumn(const QString &tableID, int index, DocModel &model);
Result deleteColumn(const QString &tableID, int index, DocModel &model);
Result moveColumn(const QString &tableID, int from, int to, DocModel &model);
Result alignColumn(const QString &tableID, int column, DocTableAlignment alignment, DocModel &model);
Result resizeColumn(const QString &tableID, int column, double fraction, DocModel &model);
Result setHeaderRow(bool on, const QString &tableID, DocModel &model);
Result setHeaderColumn(bool on, const QString &tableID, DocModel &model);
Result setPinnedHeader(bool on, const QString &tableID, DocModel &model);
Result resizeRow(const QString &rowID, double height, DocModel &model);

} // namespace DocTableEditor

} // namespace pacted
