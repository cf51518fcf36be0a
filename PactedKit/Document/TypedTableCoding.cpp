#include "PactedKit/Document/TypedTableCoding.h"

#include "PactedKit/Document/TypedTableReading.h"

#include <algorithm>

namespace pacted::PactedTableCoding {

using namespace TypedTableReading;

namespace {

using Op = PactedTableFilterOperator;
using Type = PactedTablePropertyType;

struct OperatorName {
    Op op;
    const char *wire;
};

const OperatorName kOperators[] = {
    {Op::contains, "contains"}, {Op::doesNotContain, "does_not_contain"}, {Op::is, "is"}, {Op::isNot, "is_not"},
    {Op::isEmpty, "is_empty"}, {Op::isNotEmpty, "is_not_empty"}, {Op::equals, "equals"},
    {Op::doesNotEqual, "does_not_equal"}, {Op::greaterThan, "greater_than"}, {Op::lessThan, "less_than"},
    {Op::greaterThanOrEqual, "greater_than_or_equal"}, {Op::lessThanOrEqual, "less_than_or_equal"},
    {Op::between, "between"}, {Op::on, "on"}, {Op::before, "before"}, {Op::after, "after"},
    {Op::onOrBefore, "on_or_before"}, {Op::onOrAfter, "on_or_after"}, {Op::containsAny, "contains_any"},
    {Op::containsAll, "contains_all"}, {Op::containsNone, "contains_none"}, {Op::checked, "checked"},
    {Op::unchecked, "unchecked"},
};

const char *const kAlignments[] = {"leading", "center", "trailing"};
const char *const kViewKinds[] = {"table", "list", "board"};

// Known keys are laid over a copy of the extra entries: they always win.
JSONObject over(const JSONObject &extra, std::initializer_list<std::pair<const char *, JSONValue>> known)
{
    JSONObject out = extra;
    for (const auto &[key, value] : known)
        out.insert_or_assign(QString::fromLatin1(key), value);
    return out;
}

JSONValue strings(const QStringList &list)
{
    JSONArray out;
    out.reserve(list.size());
    for (const QString &s : list)
        out.emplace_back(s);
    return out;
}

} // namespace

QString propertyTypeName(PactedTablePropertyType type)
{
    switch (type) {
    case Type::title: return QStringLiteral("title");
    case Type::text: return QStringLiteral("text");
    case Type::number: return QStringLiteral("number");
    case Type::select: return QStringLiteral("select");
    case Type::multiSelect: return QStringLiteral("multi_select");
    case Type::date: return QStringLiteral("date");
    case Type::checkbox: return QStringLiteral("checkbox");
    case Type::link: return QStringLiteral("link");
    }
    return {};
}

const std::array<PactedTablePropertyType, 8> &allPropertyTypes()
{
    static const std::array<Type, 8> all = {Type::title,       Type::text, Type::number,   Type::select,
                                            Type::multiSelect, Type::date, Type::checkbox, Type::link};
    return all;
}

const std::vector<PactedTableFilterOperator> &filterOperators(PactedTablePropertyType type)
{
    static const std::vector<Op> textual = {Op::contains, Op::doesNotContain, Op::is,
                                            Op::isNot,    Op::isEmpty,        Op::isNotEmpty};
    static const std::vector<Op> number = {Op::equals,   Op::doesNotEqual,       Op::greaterThan,
                                           Op::lessThan, Op::greaterThanOrEqual, Op::lessThanOrEqual,
                                           Op::between,  Op::isEmpty,            Op::isNotEmpty};
    static const std::vector<Op> select = {Op::is, Op::isNot, Op::isEmpty, Op::isNotEmpty};
    static const std::vector<Op> multi = {Op::containsAny, Op::containsAll, Op::containsNone, Op::isEmpty,
                                          Op::isNotEmpty};
    static const std::vector<Op> date = {Op::on,        Op::before,  Op::after,   Op::onOrBefore,
                                         Op::onOrAfter, Op::between, Op::isEmpty, Op::isNotEmpty};
    static const std::vector<Op> checkbox = {Op::checked, Op::unchecked};
    switch (type) {
    case Type::number: return number;
    case Type::select: return select;
    case Type::multiSelect: return multi;
    case Type::date: return date;
    case Type::checkbox: return checkbox;
    case Type::title:
    case Type::text:
    case Type::link: break;
    }
    return textual;
}

bool isGroupable(PactedTablePropertyType type) { return type == Type::select || type == Type::checkbox; }

QString operatorName(PactedTableFilterOperator op)
{
    for (const auto &n : kOperators) {
        if (n.op == op)
            return QString::fromLatin1(n.wire);
    }
    return {};
}

std::optional<PactedTableFilterOperator> operatorFromWire(const QString &name)
{
    for (const auto &n : kOperators) {
        if (name == QLatin1String(n.wire))
            return n.op;
    }
    return std::nullopt;
}

bool takesValue(PactedTableFilterOperator op)
{
    return op != Op::isEmpty && op != Op::isNotEmpty && op != Op::checked && op != Op::unchecked;
}

QString alignmentName(PactedTableAlignment alignment)
{
    return QString::fromLatin1(kAlignments[int(alignment)]);
}

std::optional<PactedTableAlignment> alignmentFromWire(const QString &name)
{
    for (int i = 0; i < 3; ++i) {
        if (name == QLatin1String(kAlignments[i]))
            return PactedTableAlignment(i);
    }
    return std::nullopt;
}

QString viewKindName(PactedTableViewKind kind) { return QString::fromLatin1(kViewKinds[int(kind)]); }

std::optional<PactedTableViewKind> viewKindFromWire(const QString &name)
{
    for (int i = 0; i < 3; ++i) {
        if (name == QLatin1String(kViewKinds[i]))
            return PactedTableViewKind(i);
    }
    return std::nullopt;
}

QString modeName(PactedTableMode mode)
{
    switch (mode) {
    case PactedTableMode::legacy: return QStringLiteral("legacy");
    case PactedTableMode::typed: return QStringLiteral("typed");
    case PactedTableMode::readOnly: return QStringLiteral("read_only");
    }
    return {};
}

PactedTableMode tableMode(const std::optional<JSONObject> &attrs)
{
    switch (PactedTableAttrs::typedTableStatus(attrs)) {
    case 0: return PactedTableMode::legacy;
    case 1: return PactedTableMode::typed;
    default: return PactedTableMode::readOnly;
    }
}

std::optional<PactedTableAttrs> typedTableAttrs(const PactedDocBlock &block)
{
    if (block.type != QLatin1String("table") || tableMode(block.attrs) != PactedTableMode::typed)
        return std::nullopt;
    auto attrs = PactedTableAttrs::fromAttrs(*block.attrs);
    if (!attrs)
        return std::nullopt;
    return std::move(*attrs);
}

std::optional<PactedTableRowValues> tableRowProperties(const PactedDocBlock &row)
{
    if (!row.hasAttr(QStringLiteral("props")))
        return std::nullopt;
    auto props = decodeTableRowValues(row.attr(QStringLiteral("props")));
    if (!props)
        return std::nullopt;
    return std::move(*props);
}

std::optional<QString> tableRowPageID(const PactedDocBlock &row) { return row.attr(QStringLiteral("page")).asString(); }

std::optional<PactedTableView> defaultView(const PactedTableAttrs &attrs)
{
    if (auto view = attrs.view(attrs.defaultViewID))
        return view;
    if (attrs.views.empty())
        return std::nullopt;
    return attrs.views.front();
}

JSONObject json(const PactedTableOption &option)
{
    JSONObject out = over(option.extra, {{"id", option.id}, {"name", option.name}});
    if (option.color)
        out.insert_or_assign(QStringLiteral("color"), *option.color);
    return out;
}

JSONObject json(const PactedTableColumn &column)
{
    JSONObject out = over(column.extra, {{"id", column.id}, {"name", column.name}, {"type", column.type}});
    if (column.options) {
        JSONArray options;
        for (const auto &option : *column.options)
            options.emplace_back(json(option));
        out.insert_or_assign(QStringLiteral("options"), std::move(options));
    }
    if (column.width)
        out.insert_or_assign(QStringLiteral("width"), *column.width);
    if (column.align)
        out.insert_or_assign(QStringLiteral("align"), *column.align);
    if (column.rev)
        out.insert_or_assign(QStringLiteral("rev"), double(*column.rev));
    return out;
}

JSONValue json(const PactedTableFilterValue &value)
{
    switch (value.kind) {
    case PactedTableFilterValue::Kind::string: return value.text;
    case PactedTableFilterValue::Kind::strings: return strings(value.texts);
    case PactedTableFilterValue::Kind::range:
        return JSONObject{{QStringLiteral("from"), value.from}, {QStringLiteral("to"), value.to}};
    case PactedTableFilterValue::Kind::null: break;
    }
    return JSONValue();
}

JSONObject json(const PactedTableFilterCondition &condition)
{
    JSONObject out = over(condition.extra, {{"id", condition.id},
                                            {"property_id", condition.propertyID},
                                            {"operator", operatorName(condition.op)}});
    if (condition.value)
        out.insert_or_assign(QStringLiteral("value"), json(*condition.value));
    return out;
}

JSONObject json(const PactedTableFilterGroup &group)
{
    JSONArray items;
    for (const auto &item : group.items) {
        if (const auto *nested = std::get_if<PactedTableFilterGroup>(&item.item))
            items.emplace_back(json(*nested));
        else
            items.emplace_back(json(std::get<PactedTableFilterCondition>(item.item)));
    }
    const QString match = group.match == PactedTableFilterGroup::Match::any ? QStringLiteral("any")
                                                                              : QStringLiteral("all");
    return over(group.extra, {{"id", group.id}, {"match", match}, {"items", std::move(items)}});
}

JSONObject json(const PactedTableSort &sort)
{
    const QString direction = sort.descending ? QStringLiteral("descending") : QStringLiteral("ascending");
    return over(sort.extra, {{"property_id", sort.propertyID}, {"direction", direction}});
}

JSONObject json(const PactedTableGroupBy &groupBy)
{
    return over(groupBy.extra, {{"property_id", groupBy.propertyID}, {"show_empty", groupBy.showEmpty}});
}

JSONObject json(const PactedTableViewDefinition &definition)
{
    JSONArray sorts;
    for (const auto &sort : definition.sorts)
        sorts.emplace_back(json(sort));
    return over(definition.extra,
                {{"name", definition.name},
                 {"kind", definition.kind},
                 {"filters", json(definition.filters)},
                 {"sorts", std::move(sorts)},
                 {"group_by", definition.groupBy ? JSONValue(json(*definition.groupBy)) : JSONValue()},
                 {"visible_property_ids", strings(definition.visiblePropertyIDs)},
                 {"property_order", strings(definition.propertyOrder)}});
}

JSONObject json(const PactedTableView &view)
{
    JSONObject out = json(view.definition);
    out.insert_or_assign(QStringLiteral("id"), view.id);
    if (view.rev)
        out.insert_or_assign(QStringLiteral("rev"), double(*view.rev));
    return out;
}

JSONObject json(const PactedTableAttrs &attrs)
{
    JSONArray columns;
    for (const auto &column : attrs.columns)
        columns.emplace_back(json(column));
    JSONArray views;
    for (const auto &view : attrs.views)
        views.emplace_back(json(view));
    JSONObject out = over(attrs.extra, {{"table_schema", attrs.tableSchema},
                                        {"name", attrs.name},
                                        {"columns", std::move(columns)},
                                        {"views", std::move(views)},
                                        {"default_view_id", attrs.defaultViewID},
                                        {"header_row_id", attrs.headerRowID}});
    if (attrs.metaRev)
        out.insert_or_assign(QStringLiteral("meta_rev"), double(*attrs.metaRev));
    return out;
}

JSONObject propsJSON(const PactedTableRowValues &props)
{
    return JSONObject(props.begin(), props.end());
}

PactedTableDecoded<PactedTableOption> optionFromJSON(const JSONValue &value)
{
    return decoded([&] { return readOption(value); });
}

PactedTableDecoded<PactedTableColumn> columnFromJSON(const JSONValue &value)
{
    return decoded([&] { return readColumn(value); });
}

PactedTableDecoded<PactedTableView> viewFromJSON(const JSONValue &value)
{
    return decoded([&] { return readView(value); });
}

PactedTableDecoded<PactedTableViewDefinition> definitionFromJSON(const JSONValue &value)
{
    return decoded([&] { return readDefinition(value); });
}

PactedTableDecoded<PactedTableFilterGroup> filterGroupFromJSON(const JSONValue &value)
{
    return decoded([&] { return readGroup(value, 0); });
}

PactedTableDecoded<JSONValue> cellValueFromJSON(const JSONValue &value)
{
    return decoded([&] { return readCellValue(value); });
}

QString valuePlainText(const JSONValue &value)
{
    if (value.isString())
        return value.string();
    if (value.isArray())
        return PactedTableText::plainText(value.array());
    return {};
}

} // namespace pacted::PactedTableCoding
