#pragma once

#include "PactedKit/Document/PactedDocContent.h"

#include <optional>
#include <vector>

namespace pacted {

// The reading of a columns block: its children each name their column in
// "col", its widths sit in "widths".
namespace DocColumnsLayout {

constexpr int maximumColumnCount = 4;
constexpr double minimumColumnWidth = 220;
constexpr double columnGap = 16;

struct Lane
{
    int index = 0;
    double width = 1;
    PactedDocBlocks children;
    friend bool operator==(const Lane &, const Lane &) = default;
};

bool isColumns(const PactedDocBlock &block);
// The block's "col": a whole, non-negative number; none otherwise.
std::optional<qint64> columnIndex(const PactedDocBlock &block);
// The stored widths when every entry is a positive finite number, else empty.
std::vector<double> authoredWidths(const PactedDocBlock &block);
// Positive finite entries, divided by their sum.
std::vector<double> normalizedWidths(const std::vector<double> &widths);
std::vector<Lane> lanes(const PactedDocBlock &block);
PactedDocBlocks childrenInColumnOrder(const PactedDocBlock &block);
int filledColumnCount(const PactedDocBlock &block);
// "%.6f" without trailing zeros and point, then " 1 0"; "1 1 0" for a width
// that is not a positive finite number.
QString flexText(double width);

} // namespace DocColumnsLayout

} // namespace pacted
