#include "PactedKit/Document/DocColumnsLayout.h"

#include "PactedKit/Records/PactedFilingMark.h"

#include <algorithm>
#include <cmath>

namespace pacted {

namespace DocColumnsLayout {

bool isColumns(const PactedDocBlock &block)
{
    return block.type == QLatin1String("columns");
}

std::optional<qint64> columnIndex(const PactedDocBlock &block)
{
    const auto column = wholeNumber(block.attr(QStringLiteral("col")));
    if (!column || *column < 0)
        return std::nullopt;
    return column;
}

std::vector<double> authoredWidths(const PactedDocBlock &block)
{
    const JSONValue widths = block.attr(QStringLiteral("widths"));
    if (!widths.isArray())
        return {};
    std::vector<double> out;
    for (const JSONValue &entry : widths.array()) {
        const auto value = entry.asNumber();
        if (!value || !std::isfinite(*value) || *value <= 0)
            return {};
        out.push_back(*value);
    }
    return out;
}

std::vector<double> normalizedWidths(const std::vector<double> &widths)
{
    std::vector<double> kept;
    double sum = 0;
    for (double w : widths) {
        if (std::isfinite(w) && w > 0) {
            kept.push_back(w);
            sum += w;
        }
    }
    for (double &w : kept)
        w = sum > 0 ? w / sum : 1.0 / double(kept.size());
    return kept;
}

std::vector<Lane> lanes(const PactedDocBlock &block)
{
    const std::vector<double> stored = authoredWidths(block);
    const qint64 stored_count = qint64(stored.size());
    std::optional<qint64> highest;
    if (block.children) {
        for (const auto &child : *block.children) {
            if (auto column = columnIndex(child))
                highest = std::max(highest.value_or(0), *column);
        }
    }
    qint64 count = stored_count >= 2 ? stored_count : (highest ? *highest + 1 : 1);
    // A hostile "col" must not size the lanes: beyond the bound, blocks land
    // in the last lane as any column past the count does.
    count = std::clamp<qint64>(count, 1, maximumLaneCount);
    std::vector<double> widths = stored_count == count && stored_count != 0
                                     ? normalizedWidths(stored)
                                     : std::vector<double>(size_t(count), 1.0 / double(count));
    std::vector<Lane> out;
    for (qint64 i = 0; i < count; ++i)
        out.push_back(Lane{int(i), widths[size_t(i)], {}});
    if (block.children) {
        for (const auto &child : *block.children) {
            const auto column = columnIndex(child);
            const qint64 lane = column ? std::min(*column, count - 1) : count - 1;
            out[size_t(lane)].children.push_back(child);
        }
    }
    return out;
}

PactedDocBlocks childrenInColumnOrder(const PactedDocBlock &block)
{
    PactedDocBlocks out;
    for (auto &lane : lanes(block)) {
        for (auto &child : lane.children)
            out.push_back(std::move(child));
    }
    return out;
}

int filledColumnCount(const PactedDocBlock &block)
{
    int filled = 0;
    for (const auto &lane : lanes(block)) {
        if (!lane.children.empty())
            ++filled;
    }
    return filled;
}

std::vector<double> evenWidths(int count)
{
    const int n = std::clamp(count, 1, maximumColumnCount);
    return std::vector<double>(size_t(n), 1.0 / double(n));
}

std::vector<double> insertingWidth(const std::vector<double> &widths, int position)
{
    std::vector<double> w = normalizedWidths(widths);
    if (w.size() >= size_t(maximumColumnCount))
        return w;
    const double n = double(w.size());
    for (double &entry : w)
        entry *= n / (n + 1);
    const int at = std::clamp(position, 0, int(w.size()));
    w.insert(w.begin() + at, 1.0 / (n + 1));
    return normalizedWidths(w);
}

std::vector<double> removingWidth(const std::vector<double> &widths, int position)
{
    std::vector<double> w = normalizedWidths(widths);
    if (position < 0 || size_t(position) >= w.size() || w.size() <= 1)
        return w;
    w.erase(w.begin() + position);
    return normalizedWidths(w);
}

std::vector<double> resizingWidths(const std::vector<double> &widths, int divider, double proposed, double totalWidth)
{
    std::vector<double> w = normalizedWidths(widths);
    if (divider < 0 || divider >= int(w.size()) - 1)
        return w;
    const double pair = w[size_t(divider)] + w[size_t(divider) + 1];
    if (!(pair > 0))
        return w;
    double smallest = totalWidth > 0 ? minimumColumnWidth / totalWidth : 0.08;
    smallest = std::min(std::max(smallest, 0.08), pair / 2);
    const double left = std::min(std::max(proposed, smallest), pair - smallest);
    w[size_t(divider)] = left;
    w[size_t(divider) + 1] = pair - left;
    return normalizedWidths(w);
}

std::vector<double> equalizingPair(const std::vector<double> &widths, int divider)
{
    std::vector<double> w = normalizedWidths(widths);
    if (divider < 0 || divider >= int(w.size()) - 1)
        return w;
    const double half = (w[size_t(divider)] + w[size_t(divider) + 1]) / 2;
    w[size_t(divider)] = half;
    w[size_t(divider) + 1] = half;
    return normalizedWidths(w);
}

std::vector<double> pointWidths(const std::vector<double> &widths, double available, double minimumWidth)
{
    const std::vector<double> w = normalizedWidths(widths);
    if (w.empty())
        return {};
    const double smallest = *std::min_element(w.begin(), w.end());
    double content = std::max(0.0, available - columnGap * double(w.size() - 1));
    content = std::max(content, minimumWidth / smallest);
    std::vector<double> out;
    for (double fraction : w)
        out.push_back(fraction * content);
    return out;
}

bool canAddColumn(int count, double available)
{
    return count >= 1 && count <= 3 && available >= minimumColumnWidth * (count + 1) + columnGap * count;
}

bool fits(int count, double available)
{
    return count >= 2 && count <= maximumColumnCount && available >= minimumColumnWidth * count + columnGap * (count - 1);
}

JSONValue columnValue(int index)
{
    return JSONValue(double(index));
}

JSONValue widthsValue(const std::vector<double> &widths)
{
    JSONArray out;
    for (double w : normalizedWidths(widths))
        out.emplace_back(w);
    return JSONValue(std::move(out));
}

QString flexText(double width)
{
    if (!std::isfinite(width) || width <= 0)
        return QStringLiteral("1 1 0");
    QString text = QString::asprintf("%.6f", width);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QStringLiteral(" 1 0");
}

} // namespace DocColumnsLayout

} // namespace pacted
