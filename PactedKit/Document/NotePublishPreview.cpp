#include "PactedKit/Document/NotePublishPreview.h"

#include "PactedKit/Document/TypedTable.h"

#include <map>

namespace pacted::NotePublishPreview {

std::optional<std::vector<Row>> typedTableRows(const PactedDocBlock &block, int rowBudget)
{
    if (block.blockType() != PactedDocBlockType::table)
        return std::nullopt;
    if (PactedTableAttrs::typedTableStatus(block.attrs) != 1)
        return std::nullopt;
    const auto attrs = PactedTableAttrs::fromAttrs(*block.attrs);
    if (!attrs)
        return std::nullopt;
    const auto view = attrs->view(attrs->defaultViewID);
    if (!view)
        return std::nullopt;
    const auto result = PactedTableQuery::run(block, view->id);
    if (!result)
        return std::nullopt;

    std::vector<PactedTableColumn> columns;
    for (const QString &id : result->visiblePropertyIDs) {
        if (auto column = attrs->column(id))
            columns.push_back(std::move(*column));
    }

    // The header row is never a data row; of two rows with one id the later wins.
    std::map<QString, const PactedDocBlock *> rows;
    if (block.children) {
        for (const auto &child : *block.children) {
            if (child.blockType() == PactedDocBlockType::tableRow && child.id != attrs->headerRowID)
                rows.insert_or_assign(child.id, &child);
        }
    }

    QStringList order;
    if (result->groups) {
        for (const auto &group : *result->groups)
            order += group.rowIDs;
    } else {
        order = result->rowIDs;
    }

    std::vector<Row> out;
    Row header;
    for (const auto &column : columns)
        header.push_back(Cell{column.name, true});
    out.push_back(std::move(header));

    const qsizetype dataRows = std::min<qsizetype>(order.size(), std::max(0, rowBudget - 1));
    for (qsizetype i = 0; i < dataRows; ++i) {
        PactedTableRowValues values;
        const auto found = rows.find(order.at(i));
        if (found != rows.end() && found->second->hasAttr(QStringLiteral("props"))) {
            if (auto decoded = decodeTableRowValues(found->second->attr(QStringLiteral("props"))))
                values = std::move(*decoded);
        }
        Row row;
        for (const auto &column : columns) {
            const auto stored = values.find(column.id);
            const std::optional<JSONValue> value =
                stored == values.end() ? std::nullopt : std::optional<JSONValue>(stored->second);
            row.push_back(Cell{PactedTableText::cellText(column, value), false});
        }
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace pacted::NotePublishPreview
