#pragma once

#include "PactedKit/Records/PactedDocContent.h"

#include <optional>
#include <vector>

namespace pacted {

// The reading of a columns block: its children each name their column in
// "col", its widths sit in "widths".
namespace DocColumnsLayout {

constexpr int maximumColumnCount = 4;
// The most lanes a stored columns block is read with, whatever its "col"s say.
constexpr qint64 maximumLaneCount = 64;
constexpr double minimumColumnWidth = 220;
constexpr double columnGap = 16;
constexpr double minimumColumnHeight = 28;
constexpr double columnInset = 14;
constexpr double columnEdgeDwellSeconds = 0.12;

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
// Equal widths for a count raised to at least 1 and capped at four.
std::vector<double> evenWidths(int count);
// A new column taking an equal share at the position; four stay four.
std::vector<double> insertingWidth(const std::vector<double> &widths, int position);
std::vector<double> removingWidth(const std::vector<double> &widths, int position);
// Widths after dragging divider `divider` (between columns divider and
// divider + 1) so that the left column takes `proposed` of the row.
std::vector<double> resizingWidths(const std::vector<double> &widths, int divider, double proposed, double totalWidth);
std::vector<double> equalizingPair(const std::vector<double> &widths, int divider);
// Each column's width in points; a row too narrow for its narrowest column is
// laid out wider than the available space.
std::vector<double> pointWidths(const std::vector<double> &widths, double available, double minimumWidth);
bool canAddColumn(int count, double available);
bool fits(int count, double available);
JSONValue columnValue(int index);
JSONValue widthsValue(const std::vector<double> &widths);
// "%.6f" without trailing zeros and point, then " 1 0"; "1 1 0" for a width
// that is not a positive finite number.
QString flexText(double width);

} // namespace DocColumnsLayout

} // namespace pacted
