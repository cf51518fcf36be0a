#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Document/DocTableEditor.h"
#include "PactedKit/Document/TypedTableEngine.h"
#include "PactedKit/Document/TypedTableEnginePrivate.h"
#include "PactedKit/Support/Digest.h"

#include <cmath>

namespace pacted::PactedTableEngine {

namespace Cmd = PactedTableCommands;
using Code = PactedTableRejection::Code;

namespace {

const QString kCells = QStringLiteral("cells");

std::optional<PactedDocBlock> headerRowOf(const PactedDocBlock &grid)
{
    if (grid.attr(QStringLiteral("header_row")) != JSONValue(true) || !grid.children || grid.children->empty())
        return std::nullopt;
    return grid.children->front();
}

} // namespace

std::optional<int> plainGridWidth(const PactedDocBlock &grid)
{
    const JSONValue width = grid.attr(QStringLiteral("width"));
    if (!width.isNumber() || !std::isfinite(width.number()))
        return std::nullopt;
    const double truncated = std::trunc(width.number());
    if (truncated < 0 || truncated > double(DocTableBlock::maxColumnCount))
        return std::nullopt;
    return int(truncated);
}

QString snapshotHash(const PactedDocBlock &grid) { return CollabCanonical::hashBlocks({grid}); }

JSONObject extraAttributes(const JSONObject &attrs)
{
    static const QSet<QString> typed = {QStringLiteral("table_schema"),    QStringLiteral("name"),
                                        QStringLiteral("columns"),         QStringLiteral("views"),
                                        QStringLiteral("default_view_id"), QStringLiteral("header_row_id"),
                                        QStringLiteral("meta_rev")};
    JSONObject out;
    for (const auto &[key, value] : attrs) {
        if (!typed.contains(key))
            out.emplace(key, value);
    }
    return out;
}

PactedTableCommand proposeAdoption(const PactedDocBlock &grid, const std::function<QString()> &nextID)
{
    const int n = plainGridWidth(grid).value_or(1);
    const auto header = headerRowOf(grid);
    JSONArray headerCells;
    if (header && header->attr(kCells).isArray())
        headerCells = header->attr(kCells).array();
    Cmd::Adopt command;
    for (int k = 0; k < n; ++k) {
        QString name;
        if (k < int(headerCells.size()) && PactedTableText::isRunArray(headerCells[k]))
            name = PactedTableText::trimmed(PactedTableText::plainText(headerCells[k].array()));
        if (name.isEmpty())
            name = k == 0 ? PactedTableDefaults::titleName : QStringLiteral("Column %1").arg(k + 1);
        command.columns.push_back({nextID(), name, k == 0 ? PactedTablePropertyType::title : PactedTablePropertyType::text});
    }
    command.headerRowID = header ? header->id : nextID();
    PactedTableView view;
    view.id = nextID();
    view.definition.name = PactedTableDefaults::tableViewName;
    view.definition.kind = PactedTableCoding::viewKindName(PactedTableViewKind::table);
    view.definition.filters.id = nextID();
    for (const auto &column : command.columns) {
        view.definition.visiblePropertyIDs.append(column.id);
        view.definition.propertyOrder.append(column.id);
    }
    command.snapshotHash = snapshotHash(grid);
    command.defaultViewID = view.id;
    command.views = {std::move(view)};
    return command;
}

PactedTableResult<PactedTableApplied> adopt(const PactedDocBlock &grid, const PactedTableCommand &command)
{
    return guarded([&]() -> PactedTableApplied {
        const auto *c = command.as<Cmd::Adopt>();
        if (!c)
            refuse(Code::invalidCommand, QStringLiteral("not an adopt command"));
        if (grid.type != QLatin1String("table") || PactedTableCoding::tableMode(grid.attrs) != PactedTableMode::legacy)
            refuse(Code::notTypedTable, QStringLiteral("only an untyped grid can be adopted"));
        if (snapshotHash(grid) != c->snapshotHash)
            refuse(Code::snapshotMismatch, QStringLiteral("this grid changed since it was read"));
        const int count = int(c->columns.size());
        if (plainGridWidth(grid).value_or(0) != count)
            refuse(Code::invalidCommand, QStringLiteral("one property per column"));
        if (count > PactedTableLimits::maxProperties)
            refuse(Code::limitExceeded, QStringLiteral("a table has at most 12 properties"));
        bool shapes = count > 0 && c->columns.front().type == PactedTablePropertyType::title;
        for (int k = 1; k < count; ++k)
            shapes = shapes && c->columns[k].type == PactedTablePropertyType::text;
        if (!shapes)
            refuse(Code::invalidCommand, QStringLiteral("the first column becomes Title, the rest Text"));
        QSet<QString> ids;
        for (const auto &column : c->columns)
            ids.insert(column.id);
        if (ids.size() != count)
            refuse(Code::invalidCommand, QStringLiteral("duplicate property ids"));
        orRefuse(checkName(c->name));

        PactedDocBlocks rows = grid.children.value_or(PactedDocBlocks());
        const auto header = headerRowOf(grid);
        size_t firstData = 0;
        if (header) {
            if (header->id != c->headerRowID)
                refuse(Code::invalidCommand, QStringLiteral("the header row keeps its id"));
            firstData = 1;
        } else if (std::any_of(rows.begin(), rows.end(), [&](const PactedDocBlock &r) { return r.id == c->headerRowID; })) {
            refuse(Code::rowExists, QStringLiteral("header id in use"));
        }
        if (rows.size() - firstData > size_t(PactedTableLimits::maxRows))
            refuse(Code::limitExceeded, QStringLiteral("a table holds at most 1000 rows"));

        std::vector<std::optional<double>> widths(count);
        const JSONValue fractions = grid.attr(QStringLiteral("col_widths"));
        if (fractions.isArray() && int(fractions.array().size()) == count
            && std::all_of(fractions.array().begin(), fractions.array().end(), [](const JSONValue &v) {
                   return v.isNumber() && std::isfinite(v.number());
               })) {
            for (int k = 0; k < count; ++k)
                widths[k] = std::clamp(std::round(fractions.array()[k].number() * PactedTableDefaults::adoptedGridWidth),
                                       PactedTableLimits::minWidth, PactedTableLimits::maxWidth);
        }
        const QStringList alignments = grid.attr(QStringLiteral("alignments")).stringArray().value_or(QStringList());
        std::vector<PactedTableColumn> properties;
        for (int k = 0; k < count; ++k) {
            const auto &column = c->columns[k];
            orRefuse(checkName(column.name));
            PactedTableColumn property{column.id, column.name, PactedTableCoding::propertyTypeName(column.type),
                                       std::nullopt, widths[k], std::nullopt, std::nullopt, {}};
            if (alignments.size() == count
                && (alignments[k] == QLatin1String("center") || alignments[k] == QLatin1String("trailing")))
                property.align = alignments[k];
            properties.push_back(std::move(property));
        }

        QStringList marked;
        for (size_t r = firstData; r < rows.size(); ++r) {
            PactedDocBlock &row = rows[r];
            const JSONValue cellsValue = row.attr(kCells);
            const JSONArray cells = cellsValue.isArray() ? cellsValue.array() : JSONArray();
            JSONObject props;
            bool refused = false;
            for (int k = 0; k < count; ++k) {
                const JSONValue cell = k < int(cells.size()) ? cells[k] : JSONValue(JSONArray());
                const auto check = PactedTableValues::check(cell, properties[k]);
                if (!check.isOK())
                    refused = true;
                else if (!check.value.isNull())
                    props.emplace(properties[k].id, check.value);
            }
            if (refused)
                marked.append(row.id);
            if (!row.attrs)
                row.attrs = JSONObject();
            row.attrs->insert_or_assign(QStringLiteral("props"), std::move(props));
        }
        if (!marked.isEmpty())
            refuse(Code::limitExceeded, QStringLiteral("a cell is too long for its property"), marked);
        if (!header)
            rows.insert(rows.begin(), PactedDocBlock(c->headerRowID, QStringLiteral("table_row"), std::nullopt,
                                                     std::nullopt, JSONObject{{kCells, JSONArray()}}));

        PactedTableAttrs attrs;
        attrs.name = c->name;
        attrs.columns = std::move(properties);
        attrs.views = c->views;
        attrs.defaultViewID = c->defaultViewID;
        attrs.headerRowID = c->headerRowID;
        attrs.extra = extraAttributes(grid.attrs.value_or(JSONObject()));
        QSet<QString> viewIDs;
        for (const auto &view : attrs.views)
            viewIDs.insert(view.id);
        if (viewIDs.size() != int(attrs.views.size()))
            refuse(Code::viewExists, QStringLiteral("duplicate view ids"));
        PactedDocBlock table = grid;
        table.children = std::move(rows);
        Work work{std::move(table), std::move(attrs)};
        for (const auto &view : work.attrs.views)
            orRefuse(checkViewDefinition(work, view.definition));
        if (!viewIDs.contains(work.attrs.defaultViewID))
            refuse(Code::viewMissing, QStringLiteral("no default view"));
        project(work);
        PactedTableApplied applied;
        applied.table = work.block();
        if (CollabCanonical::encodeArray({applied.table}).toUtf8().size() > PactedTableLimits::maxTableBytes)
            refuse(Code::limitExceeded, QStringLiteral("this table would pass 1 MiB"));
        for (const auto *row : work.dataRows())
            applied.affected.rows.append(row->id);
        if (!header) {
            applied.affected.rows.clear();
            for (const auto &row : grid.children.value_or(PactedDocBlocks()))
                applied.affected.rows.append(row.id);
        }
        for (const auto &property : work.attrs.columns)
            applied.affected.properties.append(property.id);
        for (const auto &view : work.attrs.views)
            applied.affected.views.append(view.id);
        applied.affected.table = true;
        applied.invalidations.assign(PactedTableInvalidations::all().begin(), PactedTableInvalidations::all().end());
        return applied;
    });
}

} // namespace pacted::PactedTableEngine
