#include "PactedKit/Document/TypedTableTemplates.h"

#include "PactedKit/Document/TypedTableEngine.h"

namespace pacted::PactedTableTemplates {

namespace {

using Type = PactedTablePropertyType;

PactedTableColumn property(const QString &id, const QString &name, Type type)
{
    return {id, name, PactedTableCoding::propertyTypeName(type), std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}};
}

PactedTableColumn select(const std::function<QString()> &nextID, const QString &name,
                         std::initializer_list<std::pair<const char *, const char *>> options)
{
    PactedTableColumn column = property(nextID(), name, Type::select);
    std::vector<PactedTableOption> list;
    for (const auto &[optionName, color] : options)
        list.push_back({nextID(), QString::fromUtf8(optionName), QString::fromLatin1(color), {}});
    column.options = std::move(list);
    return column;
}

PactedTableView view(const std::function<QString()> &nextID, const QString &name, PactedTableViewKind kind,
                     const std::vector<PactedTableColumn> &columns, int visible)
{
    PactedTableView out;
    out.id = nextID();
    out.definition.name = name;
    out.definition.kind = PactedTableCoding::viewKindName(kind);
    out.definition.filters.id = nextID();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (int(i) < visible)
            out.definition.visiblePropertyIDs.append(columns[i].id);
        out.definition.propertyOrder.append(columns[i].id);
    }
    return out;
}

} // namespace

PactedDocBlock makeBlock(PactedTableTemplate tableTemplate, const std::function<QString()> &nextID)
{
    PactedDocBlock table(nextID(), QStringLiteral("table"));
    PactedDocBlock header(nextID(), QStringLiteral("table_row"), std::nullopt, std::nullopt,
                          JSONObject{{QStringLiteral("cells"), JSONArray()}});
    std::vector<PactedTableColumn> columns;
    columns.push_back(property(nextID(), PactedTableDefaults::titleName, Type::title));
    columns.push_back(select(nextID, PactedTableDefaults::statusName, {{"To do", "mist"}, {"In progress", "sky"}, {"Done", "sage"}}));
    if (tableTemplate == PactedTableTemplate::projectTracker) {
        columns.push_back(property(nextID(), QStringLiteral("Due date"), Type::date));
        columns.push_back(select(nextID, QStringLiteral("Priority"), {{"High", "clay"}, {"Medium", "sky"}, {"Low", "mist"}}));
    } else if (tableTemplate == PactedTableTemplate::readingList) {
        columns.push_back(property(nextID(), QStringLiteral("Author"), Type::text));
        columns.push_back(property(nextID(), QStringLiteral("Link"), Type::link));
        PactedTableColumn rating = property(nextID(), QStringLiteral("Rating"), Type::number);
        rating.align = PactedTableCoding::alignmentName(PactedTableAlignment::trailing);
        columns.push_back(std::move(rating));
    }
    const int all = int(columns.size());
    PactedTableAttrs attrs;
    attrs.views.push_back(view(nextID, PactedTableDefaults::tableViewName, PactedTableViewKind::table, columns, all));
    attrs.views.push_back(view(nextID, PactedTableDefaults::listViewName, PactedTableViewKind::list, columns, 3));
    if (tableTemplate == PactedTableTemplate::projectTracker) {
        PactedTableView board = view(nextID, PactedTableDefaults::boardViewName, PactedTableViewKind::board, columns, all);
        board.definition.groupBy = PactedTableGroupBy{columns[1].id, true, {}};
        attrs.views.push_back(std::move(board));
    }
    attrs.columns = std::move(columns);
    attrs.defaultViewID = attrs.views.front().id;
    attrs.headerRowID = header.id;
    attrs.extra = JSONObject{{QStringLiteral("width"), double(attrs.columns.size())},
                             {QStringLiteral("header_row"), true},
                             {QStringLiteral("pin_header"), true}};
    table.children = PactedDocBlocks{std::move(header)};
    PactedTableEngine::Work work{std::move(table), std::move(attrs)};
    PactedTableEngine::project(work);
    return work.block();
}

} // namespace pacted::PactedTableTemplates
