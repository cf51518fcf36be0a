#include "PactedKit/Document/DocTableEditor.h"

#include "PactedKit/Records/DocRichText.h"
#include "PactedKit/Records/DocTextRuns.h"

#include <cmath>

namespace pacted {

namespace {

const QString kCells = QStringLiteral("cells");

PactedDocTextRun labelRun(int column) { return PactedDocTextRun(QStringLiteral("Column %1").arg(column + 1)); }

DocTableEditor::Result run(DocModel &model, const QString &label, std::vector<DocCommand> commands)
{
    auto applied = model.applyTransaction(label, commands);
    if (!applied)
        return tl::unexpected(applied.error());
    return {};
}

DocTableEditor::Result setOne(DocModel &model, const QString &label, const QString &id, const QString &key, JSONValue value)
{
    return run(model, label, {DocCommands::SetAttrs{id, {{key, std::move(value)}}}});
}

JSONValue numbers(const std::vector<double> &values)
{
    JSONArray out;
    for (double v : values)
        out.emplace_back(v);
    return out;
}

JSONValue alignmentNames(const std::vector<DocTableAlignment> &alignments)
{
    JSONArray out;
    for (auto a : alignments)
        out.emplace_back(DocTableAlignments::rawValue(a));
    return out;
}

} // namespace

QString DocTableAlignments::rawValue(DocTableAlignment alignment)
{
    switch (alignment) {
    case DocTableAlignment::leading: return QStringLiteral("leading");
    case DocTableAlignment::center: return QStringLiteral("center");
    case DocTableAlignment::trailing: return QStringLiteral("trailing");
    }
    return {};
}

std::optional<DocTableAlignment> DocTableAlignments::fromRaw(const QString &raw)
{
    for (auto a : {DocTableAlignment::leading, DocTableAlignment::center, DocTableAlignment::trailing}) {
        if (rawValue(a) == raw)
            return a;
    }
    return std::nullopt;
}

std::vector<PactedDocTextRuns> DocTableBlock::cells(const PactedDocBlock &row)
{
    return DocRichText::runsFromJSON(row.attr(kCells));
}

int DocTableBlock::columnCount(const PactedDocBlock &table)
{
    const JSONValue width = table.attr(QStringLiteral("width"));
    if (width.isNumber()) {
        const double w = width.number();
        if (std::isfinite(w) && std::floor(w) == w && w > 0 && w <= double(maxColumnCount))
            return int(w);
    }
    if (table.children && !table.children->empty())
        return std::max<int>(1, int(std::min<size_t>(cells(table.children->front()).size(), size_t(maxColumnCount))));
    return 1;
}

double DocTableBlock::minimumRowHeight(const PactedDocBlock &row)
{
    const JSONValue height = row.attr(QStringLiteral("min_height"));
    if (height.isNumber() && std::isfinite(height.number()) && height.number() >= 36 && height.number() <= 480)
        return height.number();
    return 36;
}

PactedDocBlock DocTableEditor::makeTableBlock(int rows, int columns, bool headerRow,
                                              const std::optional<std::vector<std::vector<PactedDocTextRuns>>> &cells)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    PactedDocBlocks children;
    for (int r = 0; r < rows; ++r) {
        std::vector<PactedDocTextRuns> rowCells;
        for (int c = 0; c < columns; ++c) {
            if (cells && r < int(cells->size()) && c < int((*cells)[r].size()))
                rowCells.push_back(DocTextRuns::normalize((*cells)[r][c]));
            else if (headerRow && r == 0)
                rowCells.push_back({labelRun(c)});
            else
                rowCells.emplace_back();
        }
        children.emplace_back(newBlockID(), QStringLiteral("table_row"), std::nullopt, std::nullopt,
                              JSONObject{{kCells, DocRichText::runListsJSON(rowCells)}});
    }
    PactedDocBlock table(newBlockID(), QStringLiteral("table"));
    table.attrs = JSONObject{{QStringLiteral("header_row"), headerRow},
                             {QStringLiteral("width"), columns},
                             {QStringLiteral("col_widths"), numbers(std::vector<double>(columns, 1.0 / columns))}};
    table.children = std::move(children);
    return table;
}

std::optional<std::vector<PactedDocTextRuns>> DocTableEditor::parsePipeRow(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('|')))
        return std::nullopt;
    QStringList pieces = trimmed.split(QLatin1Char('|'));
    pieces.removeFirst();
    if (trimmed.endsWith(QLatin1Char('|')) && !pieces.isEmpty())
        pieces.removeLast();
    if (pieces.size() <= 1)
        return std::nullopt;
    std::vector<PactedDocTextRuns> out;
    for (const QString &piece : pieces) {
        const QString text = piece.trimmed();
        out.push_back(text.isEmpty() ? PactedDocTextRuns() : PactedDocTextRuns{PactedDocTextRun(text)});
    }
    return out;
}

std::optional<DocTableLayout> DocTableEditor::layout(const QString &tableID, const DocModel &model)
{
    const auto table = model.materializedBlock(tableID);
    if (!table)
        return std::nullopt;
    DocTableLayout out;
    out.count = DocTableBlock::columnCount(*table);
    const JSONValue widths = table->attr(QStringLiteral("col_widths"));
    std::vector<double> read;
    for (const JSONValue &v : widths.array()) {
        if (v.isNumber())
            read.push_back(v.number());
    }
    out.widths = int(read.size()) == out.count ? read : std::vector<double>(out.count, 1.0 / out.count);
    std::vector<DocTableAlignment> alignments;
    for (const QString &name : table->attr(QStringLiteral("alignments")).stringArray().value_or(QStringList())) {
        if (const auto a = DocTableAlignments::fromRaw(name))
            alignments.push_back(*a);
    }
    out.alignments = int(alignments.size()) == out.count ? alignments
                                                         : std::vector<DocTableAlignment>(out.count, DocTableAlignment::leading);
    return out;
}

DocCommands::AttrPatch DocTableEditor::layoutAttrs(const DocTableLayout &layout)
{
    return {{QStringLiteral("width"), JSONValue(layout.count)},
            {QStringLiteral("col_widths"), numbers(layout.widths)},
            {QStringLiteral("alignments"), alignmentNames(layout.alignments)}};
}

double DocTableEditor::snapColumnFraction(double fraction)
{
    const double candidates[] = {1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 3.0 / 4};
    double best = candidates[0];
    for (double candidate : candidates) {
        if (std::fabs(candidate - fraction) < std::fabs(best - fraction))
            best = candidate;
    }
    return std::fabs(best - fraction) <= 0.025 ? best : fraction;
}

bool DocTableEditor::isDefaultColumnLabel(const QString &text, int column)
{
    return text == QStringLiteral("Column %1").arg(column + 1);
}

tl::expected<QString, DocFailure> DocTableEditor::insertRow(const QString &tableID, int index, DocModel &model)
{
    const auto table = model.materializedBlock(tableID);
    if (!table)
        return tl::unexpected(DocFailure(DocModelError::blockNotFound(tableID)));
    const int count = DocTableBlock::columnCount(*table);
    PactedDocBlock row(newBlockID(), QStringLiteral("table_row"), std::nullopt, std::nullopt,
                       JSONObject{{kCells, DocRichText::runListsJSON(std::vector<PactedDocTextRuns>(count))}});
    const QString id = row.id;
    if (auto done = run(model, QStringLiteral("Insert table row"), {DocCommands::InsertTableRow{tableID, std::move(row), index}}); !done)
        return tl::unexpected(done.error());
    return id;
}

DocTableEditor::Result DocTableEditor::deleteRow(const QString &tableID, const QString &rowID, DocModel &model)
{
    return run(model, QStringLiteral("Delete table row"), {DocCommands::DeleteTableRow{tableID, rowID}});
}

DocTableEditor::Result DocTableEditor::moveRow(const QString &tableID, const QString &rowID, int toIndex, DocModel &model)
{
    return run(model, QStringLiteral("Move table row"), {DocCommands::MoveTableRow{tableID, rowID, toIndex}});
}

DocTableEditor::Result DocTableEditor::insertColumn(const QString &tableID, int index, DocModel &model)
{
    auto current = layout(tableID, model);
    if (!current || index < 0 || index > current->count)
        return {};
    DocTableLayout next;
    next.count = current->count + 1;
    next.widths.assign(next.count, 1.0 / next.count);
    next.alignments = current->alignments;
    next.alignments.insert(next.alignments.begin() + index, DocTableAlignment::leading);
    return run(model, QStringLiteral("Insert table column"),
               {DocCommands::InsertTableColumn{tableID, index, {}}, DocCommands::SetAttrs{tableID, layoutAttrs(next)}});
}

DocTableEditor::Result DocTableEditor::deleteColumn(const QString &tableID, int index, DocModel &model)
{
    const auto table = model.materializedBlock(tableID);
    auto current = layout(tableID, model);
    if (!table || !current || current->count < 2 || index < 0 || index >= int(current->widths.size()))
        return {};
    std::vector<DocCommand> relabels;
    const JSONValue headerFlag = table->attr(QStringLiteral("header_row"));
    if (!(headerFlag.isBool() && !headerFlag.boolValue()) && table->children && !table->children->empty()) {
        const PactedDocBlock &first = table->children->front();
        const auto cells = DocTableBlock::cells(first);
        for (int i = 0; i < int(cells.size()); ++i) {
            if (i == index || cells[i] != PactedDocTextRuns{labelRun(i)})
                continue;
            const int j = i > index ? i - 1 : i;
            relabels.push_back(DocCommands::UpdateTableCell{first.id, j, {labelRun(j)}});
        }
    }
    DocTableLayout next;
    next.count = current->count - 1;
    next.widths.assign(next.count, 1.0 / next.count);
    next.alignments = current->alignments;
    next.alignments.erase(next.alignments.begin() + index);
    std::vector<DocCommand> commands{DocCommands::DeleteTableColumn{tableID, index}, DocCommands::SetAttrs{tableID, layoutAttrs(next)}};
    commands.insert(commands.end(), relabels.begin(), relabels.end());
    return run(model, QStringLiteral("Delete table column"), std::move(commands));
}

DocTableEditor::Result DocTableEditor::moveColumn(const QString &tableID, int from, int to, DocModel &model)
{
    auto current = layout(tableID, model);
    if (!current || from < 0 || to < 0 || from >= current->count || to >= current->count)
        return {};
    DocTableLayout next = *current;
    const double width = next.widths[from];
    next.widths.erase(next.widths.begin() + from);
    next.widths.insert(next.widths.begin() + to, width);
    const DocTableAlignment alignment = next.alignments[from];
    next.alignments.erase(next.alignments.begin() + from);
    next.alignments.insert(next.alignments.begin() + to, alignment);
    return run(model, QStringLiteral("Move table column"),
               {DocCommands::MoveTableColumn{tableID, from, to}, DocCommands::SetAttrs{tableID, layoutAttrs(next)}});
}

DocTableEditor::Result DocTableEditor::alignColumn(const QString &tableID, int column, DocTableAlignment alignment,
                                                   DocModel &model)
{
    auto current = layout(tableID, model);
    if (!current || column < 0 || column >= int(current->alignments.size()))
        return {};
    current->alignments[column] = alignment;
    return setOne(model, QStringLiteral("Align table column"), tableID, QStringLiteral("alignments"),
                  alignmentNames(current->alignments));
}

DocTableEditor::Result DocTableEditor::resizeColumn(const QString &tableID, int column, double fraction, DocModel &model)
{
    auto current = layout(tableID, model);
    if (!current || column < 0 || column >= int(current->widths.size()))
        return {};
    const double clamped = std::isnan(fraction) ? 0.1 : std::clamp(fraction, 0.1, 0.9);
    const double target = snapColumnFraction(clamped);
    double others = 0;
    for (int j = 0; j < int(current->widths.size()); ++j) {
        if (j != column)
            others += current->widths[j];
    }
    std::vector<double> widths = current->widths;
    if (widths.size() == 1) {
        widths[0] = 1.0;
    } else {
        widths[column] = target;
        const double remaining = std::max(1 - target, 0.1);
        for (int j = 0; j < int(widths.size()); ++j) {
            if (j == column)
                continue;
            widths[j] = others > 0 ? remaining * current->widths[j] / others : remaining / double(widths.size() - 1);
        }
    }
    return setOne(model, QStringLiteral("Resize table column"), tableID, QStringLiteral("col_widths"), numbers(widths));
}

DocTableEditor::Result DocTableEditor::setHeaderRow(bool on, const QString &tableID, DocModel &model)
{
    return setOne(model, QStringLiteral("Toggle table header row"), tableID, QStringLiteral("header_row"), on);
}

DocTableEditor::Result DocTableEditor::setHeaderColumn(bool on, const QString &tableID, DocModel &model)
{
    return setOne(model, QStringLiteral("Toggle table header column"), tableID, QStringLiteral("header_col"), on);
}

DocTableEditor::Result DocTableEditor::setPinnedHeader(bool on, const QString &tableID, DocModel &model)
{
    const auto table = model.materializedBlock(tableID);
    if (!table || table->type != QLatin1String("table"))
        return tl::unexpected(DocFailure(DocModelError::invalidStructure(QStringLiteral("header pinning requires a table"))));
    return setOne(model, on ? QStringLiteral("Pin table header") : QStringLiteral("Unpin table header"), tableID,
                  QStringLiteral("pin_header"), on);
}

DocTableEditor::Result DocTableEditor::resizeRow(const QString &rowID, double height, DocModel &model)
{
    const auto row = model.materializedBlock(rowID);
    if (!row || row->type != QLatin1String("table_row"))
        return tl::unexpected(DocFailure(DocModelError::invalidStructure(QStringLiteral("row sizing requires a table row"))));
    if (!std::isfinite(height))
        return tl::unexpected(DocFailure(DocModelError::invalidStructure(QStringLiteral("row height must be finite"))));
    return setOne(model, QStringLiteral("Resize table row"), rowID, QStringLiteral("min_height"), std::clamp(height, 36.0, 480.0));
}

} // namespace pacted
