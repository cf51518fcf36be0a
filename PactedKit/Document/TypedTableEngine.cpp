#include "PactedKit/Document/TypedTableEngine.h"

#include "PactedKit/Document/TypedTableEnginePrivate.h"

#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Support/Digest.h"

#include <QtCore/QUuid>

#include <algorithm>
#include <cmath>

namespace pacted::PactedTableEngine {

namespace Cmd = PactedTableCommands;
using Code = PactedTableRejection::Code;
using Inv = PactedTableInvalidation;

namespace {

qsizetype scalarCount(const QString &text) { return text.toUcs4().size(); }

const QString kProps = QStringLiteral("props");

// The rows of a table block, to take stable pointers into.
const PactedDocBlocks &children(const PactedDocBlock &table)
{
    static const PactedDocBlocks none;
    return table.children ? *table.children : none;
}
const QString kPage = QStringLiteral("page");
const QString kCells = QStringLiteral("cells");

std::optional<QString> pageOf(const PactedDocBlock &row) { return row.attr(kPage).asString(); }

std::optional<QString> lowered(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return text->toLower();
}

void setAttr(PactedDocBlock &block, const QString &key, JSONValue value)
{
    if (!block.attrs)
        block.attrs = JSONObject();
    block.attrs->insert_or_assign(key, std::move(value));
}

void removeAttr(PactedDocBlock &block, const QString &key)
{
    if (block.attrs)
        block.attrs->erase(key);
}

int childIndex(const Work &work, const QString &id)
{
    const auto &children = work.table.children.value_or(PactedDocBlocks());
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].id == id)
            return int(i);
    }
    return -1;
}

PactedDocBlocks &children(Work &work)
{
    if (!work.table.children)
        work.table.children = PactedDocBlocks();
    return *work.table.children;
}

// The id of the child before `index`; none when it is the header row or there
// is none.
std::optional<QString> anchorBefore(const Work &work, int index)
{
    if (index <= 0)
        return std::nullopt;
    const QString &id = (*work.table.children)[index - 1].id;
    if (id == work.attrs.headerRowID)
        return std::nullopt;
    return id;
}

// A stored value read back as a cell value; JSON that does not read is empty.
JSONValue asCellValue(const JSONValue &value)
{
    return PactedTableCoding::cellValueFromJSON(value).value_or(JSONValue());
}

JSONValue checked(const JSONValue &value, const PactedTableColumn &column, const QString &rowID)
{
    const auto check = PactedTableValues::check(value, column);
    if (!check.isOK())
        refuse(Code::invalidValue, check.message, QStringList{rowID});
    return check.value;
}

void checkFilterItems(const Work &work, const std::vector<PactedTableFilterItem> &items)
{
    for (const auto &item : items) {
        if (const auto *group = std::get_if<PactedTableFilterGroup>(&item.item)) {
            checkFilterItems(work, group->items);
            continue;
        }
        const auto &condition = std::get<PactedTableFilterCondition>(item.item);
        if (const auto property = work.attrs.column(condition.propertyID)) {
            if (const auto problem = conditionProblem(*property, condition))
                refuse(Code::invalidView, *problem);
        }
    }
}

Step stepUpdate(Work &work, const Cmd::Update &c)
{
    orRefuse(checkRevision(work.attrs.metaRev, c.expectedRev));
    std::optional<QString> oldName;
    std::optional<QString> oldDefault;
    if (c.name) {
        orRefuse(checkName(*c.name));
        oldName = work.attrs.name;
    }
    if (c.defaultViewID) {
        orRefuse(viewIndex(work, *c.defaultViewID));
        oldDefault = work.attrs.defaultViewID;
    }
    if (c.name)
        work.attrs.name = *c.name;
    if (c.defaultViewID)
        work.attrs.defaultViewID = *c.defaultViewID;
    work.attrs.metaRev = c.expectedRev + 1;
    Step step;
    step.inverse.push_back(Cmd::Update{*work.attrs.metaRev, oldName, oldDefault});
    step.table = true;
    step.invalidations = {Inv::meta};
    step.project = QStringList();
    return step;
}

Step stepCellSet(Work &work, const Cmd::CellSet &c)
{
    const int row = orRefuse(recordRowIndex(work, c.rowID));
    const PactedTableColumn &column = work.attrs.columns[orRefuse(propertyIndex(work, c.propertyID))];
    const auto base = PactedTableValues::check(c.base, column);
    const JSONValue value = checked(c.value, column, c.rowID);
    PactedDocBlock &block = children(work)[row];
    const JSONValue current = rowValue(block, c.propertyID);
    if (!base.isOK() || !PactedTableText::sameScalars(CollabCanonical::encode(current), CollabCanonical::encode(base.value)))
        refuse(Code::cellConflict, QStringLiteral("this cell changed since it was read"), QStringList{c.rowID});
    setRowValue(block, c.propertyID, value);
    Step step;
    step.inverse.push_back(Cmd::CellSet{c.rowID, c.propertyID, asCellValue(value), asCellValue(current)});
    step.rows = {c.rowID};
    step.properties = {c.propertyID};
    step.project = QStringList{c.rowID};
    step.invalidations = {Inv::values};
    return step;
}

void checkRestoredRow(const PactedDocBlock &row, const QString &rowID)
{
    if (row.id != rowID || row.type != QLatin1String("table_row") || (row.children && !row.children->empty()))
        refuse(Code::invalidCommand, QStringLiteral("restored row identity or fields are invalid"));
    if (row.hasAttr(QStringLiteral("min_height"))) {
        const JSONValue height = row.attr(QStringLiteral("min_height"));
        if (!height.isNumber() || !std::isfinite(height.number()) || height.number() < 36 || height.number() > 480)
            refuse(Code::invalidCommand, QStringLiteral("restored row height is invalid"));
    }
    if (row.hasAttr(kProps) && !row.attr(kProps).isObject())
        refuse(Code::invalidCommand, QStringLiteral("restored row props are invalid"));
    if (row.hasAttr(kPage)) {
        const JSONValue page = row.attr(kPage);
        if (!page.isString() || QUuid::fromString(page.string()).isNull())
            refuse(Code::invalidCommand, QStringLiteral("restored row page is invalid"));
    }
}

bool pageTaken(const Work &work, const QString &page, const QString &exceptRowID)
{
    for (const auto &child : work.table.children.value_or(PactedDocBlocks())) {
        if (child.id != exceptRowID && pageOf(child) == page)
            return true;
    }
    return false;
}

Step stepRowInsert(Work &work, const Cmd::RowInsert &c)
{
    if (childIndex(work, c.rowID) >= 0)
        refuse(Code::rowExists, QStringLiteral("row ") + c.rowID + QStringLiteral(" exists"));
    if (work.dataRows().size() >= size_t(PactedTableLimits::maxRows))
        refuse(Code::limitExceeded, QStringLiteral("a table holds at most 1000 rows"));
    const QString anchor = c.afterRowID.value_or(work.attrs.headerRowID);
    if (c.afterRowID && *c.afterRowID == work.attrs.headerRowID)
        refuse(Code::anchorMissing, QStringLiteral("anchor rows are records"));
    const int anchorIndex = childIndex(work, anchor);
    if (anchorIndex < 0)
        refuse(Code::anchorMissing, QStringLiteral("no row ") + anchor);
    std::vector<std::pair<QString, JSONValue>> props(c.props.begin(), c.props.end());
    std::stable_sort(props.begin(), props.end(),
                     [](const auto &a, const auto &b) { return PactedTableText::compareScalars(a.first, b.first) < 0; });
    JSONObject stored;
    for (const auto &[id, value] : props) {
        const auto column = work.attrs.column(id);
        if (!column)
            refuse(Code::propertyMissing, QStringLiteral("no property ") + id);
        JSONValue normal = checked(value, *column, c.rowID);
        if (!normal.isNull())
            stored.emplace(id, std::move(normal));
    }
    PactedDocBlock row;
    if (c.restoredRow) {
        checkRestoredRow(*c.restoredRow, c.rowID);
        row = *c.restoredRow;
    } else {
        row = PactedDocBlock(c.rowID, QStringLiteral("table_row"), std::nullopt, std::nullopt, JSONObject());
    }
    setAttr(row, kProps, std::move(stored));
    setAttr(row, kCells, JSONArray());
    removeAttr(row, kPage);
    if (c.page && !c.page->isEmpty()) {
        const QString page = c.page->toLower();
        if (pageTaken(work, page, QString()))
            refuse(Code::pageConflict, QStringLiteral("that page belongs to another row"));
        setAttr(row, kPage, page);
    }
    auto &rows = children(work);
    rows.insert(rows.begin() + anchorIndex + 1, std::move(row));
    Step step;
    step.inverse.push_back(Cmd::RowDelete{c.rowID});
    step.rows = {c.rowID};
    step.project = QStringList{c.rowID};
    step.invalidations = {Inv::values, Inv::order};
    return step;
}

Step stepRowDelete(Work &work, const Cmd::RowDelete &c)
{
    const int index = orRefuse(recordRowIndex(work, c.rowID));
    const std::optional<QString> anchor = anchorBefore(work, index);
    auto &rows = children(work);
    PactedDocBlock removed = std::move(rows[index]);
    rows.erase(rows.begin() + index);
    PactedTableRowValues props = decodeTableRowValues(removed.attr(kProps)).value_or(PactedTableRowValues());
    Step step;
    step.inverse.push_back(Cmd::RowInsert{c.rowID, anchor, std::move(props), pageOf(removed), std::move(removed)});
    step.rows = {c.rowID};
    step.project = QStringList();
    step.invalidations = {Inv::values, Inv::order};
    return step;
}

Step stepRowMove(Work &work, const Cmd::RowMove &c)
{
    if (c.afterRowID == c.rowID)
        refuse(Code::invalidCommand, QStringLiteral("a row cannot be its own anchor"));
    const int index = orRefuse(recordRowIndex(work, c.rowID));
    const std::optional<QString> oldAnchor = anchorBefore(work, index);
    if (c.afterRowID && (*c.afterRowID == work.attrs.headerRowID || childIndex(work, *c.afterRowID) < 0))
        refuse(Code::anchorMissing, QStringLiteral("no row ") + *c.afterRowID);
    auto &rows = children(work);
    PactedDocBlock moving = std::move(rows[index]);
    rows.erase(rows.begin() + index);
    const int anchorIndex = childIndex(work, c.afterRowID.value_or(work.attrs.headerRowID));
    rows.insert(rows.begin() + anchorIndex + 1, std::move(moving));
    Step step;
    step.inverse.push_back(Cmd::RowMove{c.rowID, oldAnchor});
    step.rows = {c.rowID};
    step.project = QStringList();
    step.invalidations = {Inv::order};
    return step;
}

Step stepRowPageSet(Work &work, const Cmd::RowPageSet &c)
{
    const int index = orRefuse(recordRowIndex(work, c.rowID));
    PactedDocBlock &row = children(work)[index];
    const std::optional<QString> current = pageOf(row);
    if (lowered(c.base) != current)
        refuse(Code::pageConflict, QStringLiteral("this row's page changed"));
    const std::optional<QString> page = lowered(c.page);
    if (page && pageTaken(work, *page, c.rowID))
        refuse(Code::pageConflict, QStringLiteral("that page belongs to another row"));
    if (page)
        setAttr(row, kPage, *page);
    else
        removeAttr(row, kPage);
    Step step;
    step.inverse.push_back(Cmd::RowPageSet{c.rowID, page, current});
    step.rows = {c.rowID};
    step.project = QStringList();
    step.invalidations = {Inv::values};
    return step;
}

Step stepPropertyInsert(Work &work, const Cmd::PropertyInsert &c)
{
    const QString &id = c.property.id;
    if (work.attrs.column(id))
        refuse(Code::propertyExists, QStringLiteral("property ") + id + QStringLiteral(" exists"));
    if (work.attrs.columns.size() >= size_t(PactedTableLimits::maxProperties))
        refuse(Code::limitExceeded, QStringLiteral("a table has at most 12 properties"));
    if (c.property.type == QLatin1String("title"))
        refuse(Code::titleProtected, QStringLiteral("a table has exactly one Title property"));
    orRefuse(validateProperty(c.property));
    const int anchor = orRefuse(propertyIndex(work, c.afterPropertyID).or_else([&](const PactedTableRejection &) {
        return PactedTableResult<int>(
            tableRejection(Code::anchorMissing, QStringLiteral("no property ") + c.afterPropertyID));
    }));
    std::map<QString, JSONValue> collected;
    if (c.values) {
        std::vector<QString> ids;
        for (const auto &entry : *c.values)
            ids.push_back(entry.first);
        std::stable_sort(ids.begin(), ids.end(),
                         [](const QString &a, const QString &b) { return PactedTableText::compareScalars(a, b) < 0; });
        for (const QString &rowID : ids) {
            const int row = childIndex(work, rowID);
            if (row < 0 || rowID == work.attrs.headerRowID)
                continue;
            collected[rowID] = checked(c.values->at(rowID), c.property, rowID);
        }
    }
    Step step;
    for (auto &row : children(work)) {
        if (row.id == work.attrs.headerRowID)
            continue;
        const auto it = collected.find(row.id);
        const JSONValue value = it == collected.end() ? JSONValue() : it->second;
        if (!rowValue(row, id).isNull() || !value.isNull()) {
            setRowValue(row, id, value);
            step.rows.append(row.id);
        }
    }
    work.attrs.columns.insert(work.attrs.columns.begin() + anchor + 1, c.property);
    step.inverse.push_back(Cmd::PropertyDelete{id, c.property.rev.value_or(0)});
    step.properties = {id};
    step.invalidations = {Inv::schema, Inv::values};
    return step;
}

Step stepPropertyDelete(Work &work, const Cmd::PropertyDelete &c)
{
    const int index = orRefuse(propertyIndex(work, c.propertyID));
    const PactedTableColumn column = work.attrs.columns[index];
    orRefuse(checkRevision(column.rev, c.expectedRev));
    if (column.type == QLatin1String("title"))
        refuse(Code::titleProtected, QStringLiteral("the Title property cannot be deleted"));
    PactedTableRowValues removed;
    Step step;
    for (auto &row : children(work)) {
        if (row.id == work.attrs.headerRowID)
            continue;
        const JSONValue value = rowValue(row, c.propertyID);
        if (value.isNull())
            continue;
        removed[row.id] = asCellValue(value);
        step.rows.append(row.id);
        setRowValue(row, c.propertyID, JSONValue());
    }
    work.attrs.columns.erase(work.attrs.columns.begin() + index);
    // The Title property is always first, so a deleted property has one before it.
    const QString after = work.attrs.columns[std::max(0, index - 1)].id;
    std::optional<PactedTableRowValues> values;
    if (!removed.empty())
        values = std::move(removed);
    step.inverse.push_back(Cmd::PropertyInsert{column, after, std::move(values)});
    step.properties = {c.propertyID};
    step.invalidations = {Inv::schema, Inv::values};
    return step;
}

Step stepPropertyMove(Work &work, const Cmd::PropertyMove &c)
{
    if (c.afterPropertyID == c.propertyID)
        refuse(Code::invalidCommand, QStringLiteral("a property cannot be its own anchor"));
    const int index = orRefuse(propertyIndex(work, c.propertyID));
    orRefuse(checkRevision(work.attrs.columns[index].rev, c.expectedRev));
    if (work.attrs.columns[index].type == QLatin1String("title"))
        refuse(Code::titleProtected, QStringLiteral("the Title property stays first"));
    if (!work.attrs.column(c.afterPropertyID))
        refuse(Code::anchorMissing, QStringLiteral("no property ") + c.afterPropertyID);
    const QString oldAnchor = work.attrs.columns[std::max(0, index - 1)].id;
    PactedTableColumn column = work.attrs.columns[index];
    work.attrs.columns.erase(work.attrs.columns.begin() + index);
    column.rev = c.expectedRev + 1;
    const int anchor = orRefuse(propertyIndex(work, c.afterPropertyID));
    work.attrs.columns.insert(work.attrs.columns.begin() + anchor + 1, column);
    Step step;
    step.inverse.push_back(Cmd::PropertyMove{c.propertyID, *column.rev, oldAnchor});
    step.properties = {c.propertyID};
    step.invalidations = {Inv::schema};
    return step;
}

Step stepViewCreate(Work &work, const Cmd::ViewCreate &c)
{
    const QString &id = c.view.id;
    if (work.attrs.view(id))
        refuse(Code::viewExists, QStringLiteral("view ") + id + QStringLiteral(" exists"));
    if (work.attrs.views.size() >= size_t(PactedTableLimits::maxViews))
        refuse(Code::limitExceeded, QStringLiteral("a table has at most 8 views"));
    orRefuse(checkViewDefinition(work, c.view.definition));
    int at = 0;
    if (c.afterViewID) {
        const auto anchor = viewIndex(work, *c.afterViewID);
        if (!anchor)
            refuse(Code::anchorMissing, QStringLiteral("no view ") + *c.afterViewID);
        at = *anchor + 1;
    }
    work.attrs.views.insert(work.attrs.views.begin() + at, c.view);
    Step step;
    step.inverse.push_back(Cmd::ViewDelete{id, c.view.rev.value_or(0)});
    step.views = {id};
    step.project = QStringList();
    step.invalidations = {Inv::views};
    return step;
}

Step stepViewUpdate(Work &work, const Cmd::ViewUpdate &c)
{
    const int index = orRefuse(viewIndex(work, c.viewID));
    PactedTableView &view = work.attrs.views[index];
    orRefuse(checkRevision(view.rev, c.expectedRev));
    orRefuse(checkViewDefinition(work, c.view));
    PactedTableViewDefinition old = std::move(view.definition);
    view.definition = c.view;
    view.rev = c.expectedRev + 1;
    Step step;
    step.inverse.push_back(Cmd::ViewUpdate{c.viewID, *view.rev, std::move(old)});
    step.views = {c.viewID};
    step.project = QStringList();
    step.invalidations = {Inv::views};
    return step;
}

Step stepViewDelete(Work &work, const Cmd::ViewDelete &c)
{
    const int index = orRefuse(viewIndex(work, c.viewID));
    orRefuse(checkRevision(work.attrs.views[index].rev, c.expectedRev));
    if (work.attrs.views.size() == 1)
        refuse(Code::lastView, QStringLiteral("a table keeps at least one view"));
    PactedTableView removed = work.attrs.views[index];
    std::optional<QString> after;
    if (index > 0)
        after = work.attrs.views[index - 1].id;
    work.attrs.views.erase(work.attrs.views.begin() + index);
    Step step;
    step.inverse.push_back(Cmd::ViewCreate{removed, after});
    step.invalidations = {Inv::views};
    if (work.attrs.defaultViewID == c.viewID) {
        work.attrs.defaultViewID = work.attrs.views.front().id;
        work.attrs.metaRev = work.attrs.metaRev.value_or(0) + 1;
        step.inverse.push_back(Cmd::Update{*work.attrs.metaRev, std::nullopt, c.viewID});
        step.table = true;
        step.invalidations.push_back(Inv::meta);
    }
    step.views = {c.viewID};
    step.project = QStringList();
    return step;
}

} // namespace

std::vector<const PactedDocBlock *> Work::dataRows() const
{
    std::vector<const PactedDocBlock *> rows;
    for (const auto &child : children(table)) {
        if (child.id != attrs.headerRowID)
            rows.push_back(&child);
    }
    return rows;
}

PactedDocBlock Work::block() const
{
    PactedDocBlock out = table;
    out.attrs = PactedTableCoding::json(attrs);
    return out;
}

PactedTableResult<Work> work(const PactedDocBlock &block)
{
    if (block.type != QLatin1String("table"))
        return tableRejection(Code::notTypedTable, QStringLiteral("not a table"));
    switch (PactedTableCoding::tableMode(block.attrs)) {
    case PactedTableMode::legacy: return tableRejection(Code::notTypedTable, QStringLiteral("adopt this grid first"));
    case PactedTableMode::readOnly: return tableRejection(Code::unsupportedVersion, PactedTableCopy::readOnlyTable);
    case PactedTableMode::typed: break;
    }
    auto attrs = PactedTableAttrs::fromAttrs(*block.attrs);
    if (!attrs)
        return tableRejection(Code::invalidCommand, QStringLiteral("malformed table"));
    return Work{block, std::move(*attrs)};
}

PactedTableResult<void> checkRevision(std::optional<qint64> current, qint64 expected)
{
    const qint64 found = current.value_or(0);
    if (found != expected)
        return tableRejection(Code::staleRevision, QStringLiteral("expected revision %1, found %2").arg(expected).arg(found));
    return {};
}

PactedTableResult<void> checkName(const QString &name)
{
    if (scalarCount(name) > PactedTableLimits::maxNameLength)
        return tableRejection(Code::limitExceeded, QStringLiteral("names hold at most 200 characters"));
    return {};
}

PactedTableResult<int> viewIndex(const Work &work, const QString &viewID)
{
    for (size_t i = 0; i < work.attrs.views.size(); ++i) {
        if (work.attrs.views[i].id == viewID)
            return int(i);
    }
    return tableRejection(Code::viewMissing, QStringLiteral("no view ") + viewID);
}

PactedTableResult<int> recordRowIndex(const Work &work, const QString &rowID)
{
    if (rowID == work.attrs.headerRowID)
        return tableRejection(Code::headerRowProtected, QStringLiteral("the header row is not a record"));
    const int index = childIndex(work, rowID);
    if (index < 0)
        return tableRejection(Code::rowMissing, QStringLiteral("no row ") + rowID);
    return index;
}

PactedTableResult<int> propertyIndex(const Work &work, const QString &propertyID)
{
    for (size_t i = 0; i < work.attrs.columns.size(); ++i) {
        if (work.attrs.columns[i].id == propertyID)
            return int(i);
    }
    return tableRejection(Code::propertyMissing, QStringLiteral("no property ") + propertyID);
}

PactedTableResult<void> validateProperty(const PactedTableColumn &property)
{
    return guarded([&] {
        const auto type = property.propertyType();
        if (!type)
            refuse(Code::invalidCommand, QStringLiteral("unknown property type ") + property.type);
        orRefuse(checkName(property.name));
        if (property.options) {
            if (*type != PactedTablePropertyType::select && *type != PactedTablePropertyType::multiSelect)
                refuse(Code::invalidCommand, QStringLiteral("only Select and Multi-select properties have options"));
            if (property.options->size() > size_t(PactedTableLimits::maxOptions))
                refuse(Code::limitExceeded, QStringLiteral("a property has at most 64 options"));
            static const QStringList colors = {QStringLiteral("ink"),  QStringLiteral("sage"),  QStringLiteral("clay"),
                                               QStringLiteral("sky"),  QStringLiteral("blush"), QStringLiteral("mist")};
            QSet<QString> seen;
            for (const auto &option : *property.options) {
                if (seen.contains(option.id))
                    refuse(Code::invalidCommand, QStringLiteral("duplicate option ") + option.id);
                seen.insert(option.id);
                orRefuse(checkName(option.name));
                if (option.color && !colors.contains(*option.color))
                    refuse(Code::invalidCommand, QStringLiteral("unknown option color ") + *option.color);
            }
        }
        if (property.width && (*property.width < PactedTableLimits::minWidth || *property.width > PactedTableLimits::maxWidth))
            refuse(Code::invalidCommand, QStringLiteral("a width is 48...960 points"));
    });
}

JSONValue rowValue(const PactedDocBlock &row, const QString &propertyID)
{
    const JSONValue props = row.attr(kProps);
    if (!props.isObject())
        return JSONValue();
    return props[propertyID];
}

void setRowValue(PactedDocBlock &row, const QString &propertyID, const JSONValue &value)
{
    const JSONValue props = row.attr(kProps);
    JSONObject object = props.isObject() ? props.object() : JSONObject();
    if (value.isNull())
        object.erase(propertyID);
    else
        object.insert_or_assign(propertyID, value);
    setAttr(row, kProps, std::move(object));
}

QString sourceDigest(const PactedDocBlock &table, const QString &propertyID)
{
    const auto attrs = PactedTableCoding::typedTableAttrs(table);
    std::optional<PactedTableColumn> column;
    if (attrs)
        column = attrs->column(propertyID);
    std::vector<const PactedDocBlock *> rows;
    for (const auto &child : children(table)) {
        if (!attrs || child.id != attrs->headerRowID)
            rows.push_back(&child);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const PactedDocBlock *a, const PactedDocBlock *b) {
        return PactedTableText::compareScalars(a->id, b->id) < 0;
    });
    JSONArray pairs;
    pairs.reserve(rows.size());
    for (const auto *row : rows) {
        JSONValue value = rowValue(*row, propertyID);
        if (column) {
            const auto check = PactedTableValues::check(value, *column);
            if (check.isOK())
                value = check.value;
        }
        pairs.emplace_back(JSONArray{row->id, std::move(value)});
    }
    return stringSHA256Hex(CollabCanonical::encode(JSONValue(std::move(pairs))));
}

PactedTableResult<void> checkViewDefinition(const Work &work, const PactedTableViewDefinition &definition)
{
    return guarded([&] {
        if (!PactedTableCoding::viewKindFromWire(definition.kind))
            refuse(Code::invalidView, QStringLiteral("unknown view kind ") + definition.kind);
        orRefuse(checkName(definition.name));
        if (!PactedTableCoding::definitionFromJSON(PactedTableCoding::json(definition)))
            refuse(Code::invalidView, QStringLiteral("malformed view definition"));
        checkFilterItems(work, definition.filters.items);
        if (definition.groupBy) {
            const auto property = work.attrs.column(definition.groupBy->propertyID);
            if (property) {
                const auto type = property->propertyType();
                if (!type || !PactedTableCoding::isGroupable(*type))
                    refuse(Code::invalidView, QStringLiteral("group by a Select or Checkbox property"));
            }
        }
        if (definition.kind == QLatin1String("board") && !definition.groupBy)
            refuse(Code::invalidView, QStringLiteral("a Board groups by a Select or Checkbox property"));
    });
}

std::optional<QString> conditionProblem(const PactedTableColumn &property, const PactedTableFilterCondition &condition)
{
    using Kind = PactedTableFilterValue::Kind;
    using Type = PactedTablePropertyType;
    using Op = PactedTableFilterOperator;
    const auto type = property.propertyType();
    if (!type)
        return std::nullopt;
    const auto &ops = PactedTableCoding::filterOperators(*type);
    const QString opName = PactedTableCoding::operatorName(condition.op);
    if (std::find(ops.begin(), ops.end(), condition.op) == ops.end())
        return opName + QStringLiteral(" does not apply to ") + property.type;
    const PactedTableFilterValue value = condition.value.value_or(PactedTableFilterValue{});
    const auto isNormalNumber = [](const QString &text) { return PactedTableText::numberText(text) == text; };
    if (!PactedTableCoding::takesValue(condition.op)) {
        if (value.kind != Kind::null)
            return opName + QStringLiteral(" takes no value");
        return std::nullopt;
    }
    if (condition.op == Op::between) {
        if (value.kind != Kind::range)
            return QStringLiteral("between takes a range");
        if (*type == Type::number) {
            if (!isNormalNumber(value.from) || !isNormalNumber(value.to))
                return QStringLiteral("a range needs two numbers");
            if (PactedTableValues::compareNumbers(value.from, value.to) > 0)
                return QStringLiteral("a range runs low to high");
            return std::nullopt;
        }
        if (!PactedTableValues::isValidDate(value.from) || !PactedTableValues::isValidDate(value.to))
            return QStringLiteral("a range needs two dates");
        if (PactedTableText::compareScalars(value.to, value.from) < 0)
            return QStringLiteral("a range runs early to late");
        return std::nullopt;
    }
    switch (*type) {
    case Type::title:
    case Type::text:
    case Type::link:
        if (value.kind != Kind::string)
            return QStringLiteral("this condition needs text");
        break;
    case Type::number:
        if (value.kind != Kind::string || !isNormalNumber(value.text))
            return QStringLiteral("this condition needs a number");
        break;
    case Type::select:
        if (value.kind != Kind::string || value.text.isEmpty())
            return QStringLiteral("this condition needs an option");
        break;
    case Type::multiSelect:
        if (value.kind != Kind::strings || value.texts.isEmpty())
            return QStringLiteral("this condition needs options");
        break;
    case Type::date:
        if (value.kind != Kind::string || !PactedTableValues::isValidDate(value.text))
            return QStringLiteral("this condition needs a date");
        break;
    case Type::checkbox: break;
    }
    return std::nullopt;
}

PactedTableResult<Step> step(Work &work, const PactedTableCommand &command)
{
    return guarded([&]() -> Step {
        return std::visit(
            [&](const auto &c) -> Step {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Cmd::Create> || std::is_same_v<C, Cmd::Adopt>)
                    refuse(Code::invalidCommand,
                           command.wireName() + QStringLiteral(" creates a table; use createTable or adoptLegacy"));
                else if constexpr (std::is_same_v<C, Cmd::Update>)
                    return stepUpdate(work, c);
                else if constexpr (std::is_same_v<C, Cmd::CellSet>)
                    return stepCellSet(work, c);
                else if constexpr (std::is_same_v<C, Cmd::RowInsert>)
                    return stepRowInsert(work, c);
                else if constexpr (std::is_same_v<C, Cmd::RowDelete>)
                    return stepRowDelete(work, c);
                else if constexpr (std::is_same_v<C, Cmd::RowMove>)
                    return stepRowMove(work, c);
                else if constexpr (std::is_same_v<C, Cmd::RowPageSet>)
                    return stepRowPageSet(work, c);
                else if constexpr (std::is_same_v<C, Cmd::PropertyInsert>)
                    return stepPropertyInsert(work, c);
                else if constexpr (std::is_same_v<C, Cmd::PropertyUpdate>)
                    return orRefuse(updateProperty(work, c));
                else if constexpr (std::is_same_v<C, Cmd::PropertyDelete>)
                    return stepPropertyDelete(work, c);
                else if constexpr (std::is_same_v<C, Cmd::PropertyMove>)
                    return stepPropertyMove(work, c);
                else if constexpr (std::is_same_v<C, Cmd::ViewCreate>)
                    return stepViewCreate(work, c);
                else if constexpr (std::is_same_v<C, Cmd::ViewUpdate>)
                    return stepViewUpdate(work, c);
                else
                    return stepViewDelete(work, c);
            },
            command.payload);
    });
}

} // namespace pacted::PactedTableEngine
