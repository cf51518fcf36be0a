#include "PactedKit/Document/TypedTableReading.h"

#include "PactedKit/Document/TypedTableCoding.h"

#include <algorithm>
#include <cmath>

namespace pacted::TypedTableReading {

void fail(const QString &message) { throw Malformed{message}; }

const JSONValue *member(const JSONObject &o, const char *key)
{
    auto it = o.find(QLatin1String(key));
    return it == o.end() ? nullptr : &it->second;
}

QString path(QAnyStringView context, const char *key)
{
    return context.toString() + QLatin1Char('.') + QLatin1String(key);
}

const JSONObject &objectOf(const JSONValue &v, const QString &what)
{
    if (!v.isObject())
        fail(what + QStringLiteral(" is not an object"));
    return v.object();
}

QString requiredString(const JSONObject &o, QAnyStringView context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v || !v->isString())
        fail(path(context, key) + QStringLiteral(" must be a string"));
    return v->string();
}

QString requiredID(const JSONObject &o, QAnyStringView context, const char *key)
{
    QString s = requiredString(o, context, key);
    if (s.isEmpty())
        fail(path(context, key) + QStringLiteral(" is empty"));
    return s;
}

std::optional<QString> optionalString(const JSONObject &o, QAnyStringView context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        fail(path(context, key) + QStringLiteral(" must be a string"));
    return v->string();
}

std::optional<double> optionalNumber(const JSONObject &o, QAnyStringView context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isNumber() || !std::isfinite(v->number()))
        fail(path(context, key) + QStringLiteral(" must be a finite number"));
    return v->number();
}

std::optional<qint64> revision(const JSONObject &o, QAnyStringView context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v)
        return std::nullopt;
    const double n = v->isNumber() ? v->number() : -1;
    if (!v->isNumber() || !std::isfinite(n) || n < 0 || n != std::floor(n) || n >= 9223372036854775808.0)
        fail(path(context, key) + QStringLiteral(" must be a nonnegative integer"));
    return qint64(n);
}

bool requiredBool(const JSONObject &o, QAnyStringView context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v || !v->isBool())
        fail(path(context, key) + QStringLiteral(" must be a boolean"));
    return v->boolValue();
}

const JSONArray &requiredArray(const JSONObject &o, QAnyStringView context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v || !v->isArray())
        fail(path(context, key) + QStringLiteral(" must be an array"));
    return v->array();
}

QStringList requiredStrings(const JSONObject &o, QAnyStringView context, const char *key)
{
    QStringList out;
    for (const JSONValue &e : requiredArray(o, context, key)) {
        if (!e.isString())
            fail(path(context, key) + QStringLiteral(" must hold strings"));
        out.append(e.string());
    }
    return out;
}

JSONObject extraOf(const JSONObject &o, std::initializer_list<const char *> known)
{
    JSONObject extra;
    for (const auto &[key, value] : o) {
        const bool isKnown = std::any_of(known.begin(), known.end(),
                                         [&key = key](const char *k) { return key == QLatin1String(k); });
        if (!isKnown)
            extra.emplace(key, value);
    }
    return extra;
}

PactedTableOption readOption(const JSONValue &v)
{
    const JSONObject &o = objectOf(v, QStringLiteral("option"));
    PactedTableOption option;
    option.id = requiredID(o, "option", "id");
    option.name = requiredString(o, "option", "name");
    option.color = optionalString(o, "option", "color");
    option.extra = extraOf(o, {"id", "name", "color"});
    return option;
}

PactedTableColumn readColumn(const JSONValue &v)
{
    const JSONObject &o = objectOf(v, QStringLiteral("column"));
    PactedTableColumn column;
    column.id = requiredID(o, "column", "id");
    column.name = requiredString(o, "column", "name");
    column.type = requiredID(o, "column", "type");
    if (member(o, "options")) {
        std::vector<PactedTableOption> options;
        for (const JSONValue &e : requiredArray(o, "column", "options"))
            options.push_back(readOption(e));
        column.options = std::move(options);
    }
    column.width = optionalNumber(o, "column", "width");
    column.align = optionalString(o, "column", "align");
    if (column.align && !PactedTableCoding::alignmentFromWire(*column.align))
        fail(QStringLiteral("column.align ") + *column.align + QStringLiteral(" is unknown"));
    column.rev = revision(o, "column", "rev");
    column.extra = extraOf(o, {"id", "name", "type", "options", "width", "align", "rev"});
    return column;
}

PactedTableFilterValue readFilterValue(const JSONValue &v)
{
    PactedTableFilterValue value;
    switch (v.kind()) {
    case JSONValue::Kind::String:
        value.kind = PactedTableFilterValue::Kind::string;
        value.text = v.string();
        return value;
    case JSONValue::Kind::Array:
        value.kind = PactedTableFilterValue::Kind::strings;
        for (const JSONValue &e : v.array()) {
            if (!e.isString())
                fail(QStringLiteral("a filter value list holds strings"));
            value.texts.append(e.string());
        }
        return value;
    case JSONValue::Kind::Object: {
        const JSONObject &o = v.object();
        const JSONValue *from = member(o, "from");
        const JSONValue *to = member(o, "to");
        if (o.size() != 2 || !from || !to || !from->isString() || !to->isString())
            fail(QStringLiteral("a filter range is {from, to}"));
        value.kind = PactedTableFilterValue::Kind::range;
        value.from = from->string();
        value.to = to->string();
        return value;
    }
    case JSONValue::Kind::Null:
        return value;
    default:
        fail(QStringLiteral("a filter value is a string, strings, a range or null"));
    }
}

PactedTableFilterCondition readCondition(const JSONObject &o)
{
    PactedTableFilterCondition condition;
    condition.id = requiredID(o, "condition", "id");
    condition.propertyID = requiredID(o, "condition", "property_id");
    const QString op = requiredString(o, "condition", "operator");
    const auto found = PactedTableCoding::operatorFromWire(op);
    if (!found)
        fail(QStringLiteral("condition.operator ") + op + QStringLiteral(" is unknown"));
    condition.op = *found;
    if (const JSONValue *value = member(o, "value"))
        condition.value = readFilterValue(*value);
    condition.extra = extraOf(o, {"id", "property_id", "operator", "value"});
    return condition;
}

PactedTableFilterGroup readGroup(const JSONValue &v, int depth)
{
    const JSONObject &o = objectOf(v, QStringLiteral("filter group"));
    PactedTableFilterGroup group;
    group.id = requiredID(o, "filter group", "id");
    const QString match = requiredString(o, "filter group", "match");
    if (match == QLatin1String("all"))
        group.match = PactedTableFilterGroup::Match::all;
    else if (match == QLatin1String("any"))
        group.match = PactedTableFilterGroup::Match::any;
    else
        fail(QStringLiteral("filter group match ") + match + QStringLiteral(" is unknown"));
    for (const JSONValue &e : requiredArray(o, "filter group", "items")) {
        if (!e.isObject())
            fail(QStringLiteral("filter item is not an object"));
        if (member(e.object(), "items")) {
            if (depth > 0)
                fail(QStringLiteral("filters nest at most one group level"));
            group.items.push_back(PactedTableFilterItem{readGroup(e, depth + 1)});
        } else {
            group.items.push_back(PactedTableFilterItem{readCondition(e.object())});
        }
    }
    group.extra = extraOf(o, {"id", "match", "items"});
    if (depth == 0 && group.conditionCount() > 12)
        fail(QStringLiteral("a view filters on at most 12 conditions"));
    return group;
}

PactedTableSort readSort(const JSONValue &v)
{
    const JSONObject &o = objectOf(v, QStringLiteral("sort"));
    PactedTableSort sort;
    sort.propertyID = requiredID(o, "sort", "property_id");
    const QString direction = requiredString(o, "sort", "direction");
    if (direction == QLatin1String("descending"))
        sort.descending = true;
    else if (direction != QLatin1String("ascending"))
        fail(QStringLiteral("sort.direction ") + direction + QStringLiteral(" is unknown"));
    sort.extra = extraOf(o, {"property_id", "direction"});
    return sort;
}

PactedTableGroupBy readGroupBy(const JSONValue &v)
{
    const JSONObject &o = objectOf(v, QStringLiteral("group_by"));
    PactedTableGroupBy groupBy;
    groupBy.propertyID = requiredID(o, "group_by", "property_id");
    groupBy.showEmpty = requiredBool(o, "group_by", "show_empty");
    groupBy.extra = extraOf(o, {"property_id", "show_empty"});
    return groupBy;
}

PactedTableViewDefinition readDefinition(const JSONObject &o, bool ofView)
{
    PactedTableViewDefinition d;
    d.name = requiredString(o, "view", "name");
    d.kind = requiredID(o, "view", "kind");
    const JSONValue *filters = member(o, "filters");
    if (!filters)
        fail(QStringLiteral("view.filters is missing"));
    d.filters = readGroup(*filters, 0);
    for (const JSONValue &e : requiredArray(o, "view", "sorts"))
        d.sorts.push_back(readSort(e));
    if (d.sorts.size() > 3)
        fail(QStringLiteral("a view sorts by at most 3 rules"));
    const JSONValue *groupBy = member(o, "group_by");
    if (!groupBy)
        fail(QStringLiteral("view.group_by is missing"));
    if (!groupBy->isNull())
        d.groupBy = readGroupBy(*groupBy);
    d.visiblePropertyIDs = requiredStrings(o, "view", "visible_property_ids");
    d.propertyOrder = requiredStrings(o, "view", "property_order");
    if (ofView)
        d.extra = extraOf(o, {"id", "rev", "name", "kind", "filters", "sorts", "group_by", "visible_property_ids",
                              "property_order"});
    else
        d.extra = extraOf(o, {"name", "kind", "filters", "sorts", "group_by", "visible_property_ids",
                              "property_order"});
    return d;
}

PactedTableViewDefinition readDefinition(const JSONValue &v)
{
    return readDefinition(objectOf(v, QStringLiteral("view")), false);
}

PactedTableView readView(const JSONValue &v)
{
    const JSONObject &o = objectOf(v, QStringLiteral("view"));
    PactedTableView view;
    view.id = requiredID(o, "view", "id");
    view.rev = revision(o, "view", "rev");
    view.definition = readDefinition(o, true);
    return view;
}

PactedTableAttrs readAttrs(const JSONObject &o)
{
    PactedTableAttrs attrs;
    attrs.tableSchema = requiredString(o, "table", "table_schema");
    if (attrs.tableSchema != PactedTableAttrs::schemaTag)
        fail(QStringLiteral("table_schema ") + attrs.tableSchema + QStringLiteral(" is not ")
             + PactedTableAttrs::schemaTag);
    attrs.name = requiredString(o, "table", "name");
    for (const JSONValue &e : requiredArray(o, "table", "columns"))
        attrs.columns.push_back(readColumn(e));
    for (const JSONValue &e : requiredArray(o, "table", "views"))
        attrs.views.push_back(readView(e));
    if (attrs.columns.empty() || attrs.columns.size() > 12)
        fail(QStringLiteral("a table has 1...12 properties"));
    if (attrs.views.empty() || attrs.views.size() > 8)
        fail(QStringLiteral("a table has 1...8 views"));
    attrs.defaultViewID = requiredID(o, "table", "default_view_id");
    attrs.headerRowID = requiredID(o, "table", "header_row_id");
    attrs.metaRev = revision(o, "table", "meta_rev");
    attrs.extra = extraOf(o, {"table_schema", "name", "columns", "views", "default_view_id", "header_row_id",
                              "meta_rev"});
    return attrs;
}

JSONValue readCellValue(const JSONValue &v)
{
    switch (v.kind()) {
    case JSONValue::Kind::Bool:
    case JSONValue::Kind::String:
    case JSONValue::Kind::Null:
        return v;
    case JSONValue::Kind::Array: {
        const JSONArray &a = v.array();
        if (a.empty())
            return JSONValue();
        if (std::all_of(a.begin(), a.end(), [](const JSONValue &e) { return e.isString(); }))
            return v;
        if (PactedTableText::isRunArray(v))
            return v;
        fail(QStringLiteral("a value array must hold only option ids or only text runs"));
    }
    default:
        fail(QStringLiteral("a value must be text runs, a string, strings, a boolean or null"));
    }
}

PactedTableRowValues readProps(const JSONValue &v)
{
    if (!v.isObject())
        fail(QStringLiteral("props is not an object"));
    PactedTableRowValues values;
    for (const auto &[key, value] : v.object())
        values.emplace(key, readCellValue(value));
    return values;
}

} // namespace pacted::TypedTableReading
