#include "PactedKit/Document/TypedTable.h"

#include <QtCore/QDate>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace pacted {

namespace {

// Reading stops at the first failure; the error travels as an exception only
// inside this file and leaves it as a PactedTableDecodeError.
struct Malformed {
    QString message;
};

[[noreturn]] void fail(const QString &message) { throw Malformed{message}; }

const JSONValue *member(const JSONObject &o, const char *key)
{
    auto it = o.find(QLatin1String(key));
    return it == o.end() ? nullptr : &it->second;
}

QString path(const char *context, const char *key)
{
    return QLatin1String(context) + QLatin1Char('.') + QLatin1String(key);
}

const JSONObject &objectOf(const JSONValue &v, const QString &what)
{
    if (!v.isObject())
        fail(what + QStringLiteral(" is not an object"));
    return v.object();
}

QString requiredString(const JSONObject &o, const char *context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v || !v->isString())
        fail(path(context, key) + QStringLiteral(" must be a string"));
    return v->string();
}

QString requiredID(const JSONObject &o, const char *context, const char *key)
{
    QString s = requiredString(o, context, key);
    if (s.isEmpty())
        fail(path(context, key) + QStringLiteral(" is empty"));
    return s;
}

std::optional<QString> optionalString(const JSONObject &o, const char *context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isString())
        fail(path(context, key) + QStringLiteral(" must be a string"));
    return v->string();
}

std::optional<double> optionalNumber(const JSONObject &o, const char *context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isNumber() || !std::isfinite(v->number()))
        fail(path(context, key) + QStringLiteral(" must be a finite number"));
    return v->number();
}

std::optional<qint64> revision(const JSONObject &o, const char *context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v)
        return std::nullopt;
    const double n = v->isNumber() ? v->number() : -1;
    if (!v->isNumber() || !std::isfinite(n) || n < 0 || n != std::floor(n) || n >= 9223372036854775808.0)
        fail(path(context, key) + QStringLiteral(" must be a nonnegative integer"));
    return qint64(n);
}

bool requiredBool(const JSONObject &o, const char *context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v || !v->isBool())
        fail(path(context, key) + QStringLiteral(" must be a boolean"));
    return v->boolValue();
}

const JSONArray &requiredArray(const JSONObject &o, const char *context, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v || !v->isArray())
        fail(path(context, key) + QStringLiteral(" must be an array"));
    return v->array();
}

QStringList requiredStrings(const JSONObject &o, const char *context, const char *key)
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

struct OperatorName {
    PactedTableFilterOperator op;
    const char *wire;
};

using Op = PactedTableFilterOperator;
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
    if (column.align && *column.align != QLatin1String("leading") && *column.align != QLatin1String("center")
        && *column.align != QLatin1String("trailing"))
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
    const auto found = std::find_if(std::begin(kOperators), std::end(kOperators),
                                    [&op](const OperatorName &n) { return op == QLatin1String(n.wire); });
    if (found == std::end(kOperators))
        fail(QStringLiteral("condition.operator ") + op + QStringLiteral(" is unknown"));
    condition.op = found->op;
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

PactedTableView readView(const JSONValue &v)
{
    const JSONObject &o = objectOf(v, QStringLiteral("view"));
    PactedTableView view;
    view.id = requiredID(o, "view", "id");
    view.rev = revision(o, "view", "rev");
    PactedTableViewDefinition &d = view.definition;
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
    d.extra = extraOf(o, {"id", "rev", "name", "kind", "filters", "sorts", "group_by", "visible_property_ids",
                          "property_order"});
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

} // namespace

std::optional<PactedTablePropertyType> PactedTablePropertyTypes::fromWire(const QString &name)
{
    using T = PactedTablePropertyType;
    static const std::pair<const char *, T> names[] = {
        {"title", T::title}, {"text", T::text}, {"number", T::number}, {"select", T::select},
        {"multi_select", T::multiSelect}, {"date", T::date}, {"checkbox", T::checkbox}, {"link", T::link},
    };
    for (const auto &[wire, type] : names) {
        if (name == QLatin1String(wire))
            return type;
    }
    return std::nullopt;
}

int PactedTableFilterGroup::conditionCount() const
{
    int count = 0;
    for (const auto &item : items) {
        if (const auto *group = std::get_if<PactedTableFilterGroup>(&item.item))
            count += group->conditionCount();
        else
            ++count;
    }
    return count;
}

bool PactedTableFilterGroup::operator==(const PactedTableFilterGroup &other) const
{
    return id == other.id && match == other.match && items == other.items && extra == other.extra;
}

int PactedTableAttrs::typedTableStatus(const std::optional<JSONObject> &attrs)
{
    if (!attrs || attrs->empty())
        return 0;
    const JSONValue *schema = member(*attrs, "table_schema");
    if (!schema)
        return 0;
    if (!schema->isString() || schema->string() != schemaTag)
        return 2;
    const JSONValue *columns = member(*attrs, "columns");
    const JSONValue *views = member(*attrs, "views");
    if (!columns || !columns->isArray() || !views || !views->isArray())
        return 2;
    const auto named = [](const JSONValue &e, const char *key, auto known) {
        if (!e.isObject() || e.object().empty())
            return false;
        const JSONValue *v = member(e.object(), key);
        return v && v->isString() && known(v->string());
    };
    const auto isPropertyType = [](const QString &t) { return PactedTablePropertyTypes::fromWire(t).has_value(); };
    const auto isViewKind = [](const QString &k) {
        return k == QLatin1String("table") || k == QLatin1String("list") || k == QLatin1String("board");
    };
    for (const JSONValue &c : columns->array()) {
        if (!named(c, "type", isPropertyType))
            return 2;
    }
    for (const JSONValue &v : views->array()) {
        if (!named(v, "kind", isViewKind))
            return 2;
    }
    return 1;
}

PactedTableDecoded<PactedTableAttrs> PactedTableAttrs::fromAttrs(const JSONObject &attrs)
{
    try {
        return readAttrs(attrs);
    } catch (const Malformed &m) {
        return tl::unexpected(PactedTableDecodeError{m.message});
    }
}

std::optional<PactedTableView> PactedTableAttrs::view(const QString &id) const
{
    for (const auto &v : views) {
        if (v.id == id)
            return v;
    }
    return std::nullopt;
}

std::optional<PactedTableColumn> PactedTableAttrs::column(const QString &id) const
{
    for (const auto &c : columns) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

PactedTableDecoded<PactedTableRowValues> decodeTableRowValues(const JSONValue &props)
{
    if (!props.isObject())
        return tl::unexpected(PactedTableDecodeError{QStringLiteral("props is not an object")});
    try {
        PactedTableRowValues values;
        for (const auto &[key, value] : props.object())
            values.emplace(key, readCellValue(value));
        return values;
    } catch (const Malformed &m) {
        return tl::unexpected(PactedTableDecodeError{m.message});
    }
}

// MARK: Texts

namespace PactedTableText {

QString plainText(const JSONArray &runs)
{
    QString out;
    for (const JSONValue &run : runs) {
        if (!run.isObject())
            continue;
        const JSONValue *t = member(run.object(), "t");
        if (t && t->isString())
            out += t->string();
    }
    return out;
}

bool isRunArray(const JSONValue &value)
{
    if (!value.isArray())
        return false;
    return std::all_of(value.array().begin(), value.array().end(), [](const JSONValue &e) {
        if (!e.isObject() || e.object().empty())
            return false;
        const JSONValue *t = member(e.object(), "t");
        return t && t->isString();
    });
}

QString folded(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const char32_t scalar : decomposed.toUcs4()) {
        if (QChar::category(scalar) == QChar::Mark_NonSpacing)
            continue;
        kept += QString::fromUcs4(&scalar, 1);
    }
    return kept.toLower();
}

QString lowercasedComposed(const QString &text) { return text.normalized(QString::NormalizationForm_C).toLower(); }

int compareScalars(const QString &a, const QString &b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    const auto c = std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare(const QString &a, const QString &b)
{
    if (const int c = compareScalars(folded(a), folded(b)))
        return c;
    if (const int c = compareScalars(lowercasedComposed(a), lowercasedComposed(b)))
        return c;
    return compareScalars(a, b);
}

int compareDecimals(const QString &a, const QString &b)
{
    const auto split = [](const QString &t) {
        const qsizetype dot = t.indexOf(QLatin1Char('.'));
        return dot < 0 ? std::pair{t, QString()} : std::pair{t.left(dot), t.mid(dot + 1)};
    };
    const auto [ai, af] = split(a);
    const auto [bi, bf] = split(b);
    if (ai.size() != bi.size())
        return ai.size() < bi.size() ? -1 : 1;
    if (const int c = compareScalars(ai, bi))
        return c;
    const qsizetype width = std::max(af.size(), bf.size());
    return compareScalars(af.leftJustified(width, QLatin1Char('0')), bf.leftJustified(width, QLatin1Char('0')));
}

std::optional<QString> numberText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([+-]?)([0-9]+)(?:\\.([0-9]+))?$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(2);
    QString fraction = m.captured(3);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > 6)
        return std::nullopt;
    QString digits = (whole == QLatin1String("0") ? QString() : whole) + fraction;
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.size() > 15)
        return std::nullopt;
    const bool zero = digits.isEmpty();
    QString out = (m.captured(1) == QLatin1String("-") && !zero) ? QStringLiteral("-") : QString();
    out += whole;
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction;
    return out;
}

bool isDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    return form.match(text).hasMatch() && QDate::fromString(text, Qt::ISODate).isValid();
}

QString cellText(const PactedTableColumn &column, const std::optional<JSONValue> &stored)
{
    const JSONValue value = stored.value_or(JSONValue());
    const auto type = column.propertyType();
    if (!type)
        return QString();
    switch (*type) {
    case PactedTablePropertyType::title:
    case PactedTablePropertyType::text:
        return isRunArray(value) ? plainText(value.array()) : QString();
    case PactedTablePropertyType::number:
    case PactedTablePropertyType::date:
    case PactedTablePropertyType::link:
        return value.isString() ? value.string() : QString();
    case PactedTablePropertyType::select:
        if (value.isString() && column.options) {
            for (const auto &option : *column.options) {
                if (option.id == value.string())
                    return option.name;
            }
        }
        return QString();
    case PactedTablePropertyType::multiSelect: {
        const auto ids = value.isArray() ? value.stringArray() : std::nullopt;
        if (!ids || !column.options)
            return QString();
        QStringList names;
        for (const auto &option : *column.options) {
            if (ids->contains(option.id))
                names.append(option.name);
        }
        return names.join(QStringLiteral(", "));
    }
    case PactedTablePropertyType::checkbox:
        return value.isBool() && value.boolValue() ? QStringLiteral("Yes") : QStringLiteral("No");
    }
    return QString();
}

bool isEmptyValue(const JSONValue &value, const PactedTableColumn &column)
{
    const auto type = column.propertyType();
    if (type == PactedTablePropertyType::checkbox)
        return false;
    if (value.isString())
        return value.string().isEmpty();
    if (value.isArray()) {
        if (type == PactedTablePropertyType::title || type == PactedTablePropertyType::text)
            return plainText(value.array()).isEmpty();
        return value.array().empty();
    }
    return value.isNull();
}

PactedTableDisplayValue displayValue(const JSONValue &value, const PactedTableColumn &column)
{
    const QString text = cellText(column, value);
    if (column.propertyType() == PactedTablePropertyType::title && text.isEmpty())
        return {QStringLiteral("Untitled"), true, true};
    return {text, isEmptyValue(value, column), false};
}

} // namespace PactedTableText

// MARK: Query

namespace {

using Type = PactedTablePropertyType;
using Properties = std::map<QString, PactedTableColumn>;

JSONValue storedValue(const PactedDocBlock &row, const QString &propertyID)
{
    if (!row.attrs)
        return JSONValue();
    const auto props = row.attrs->find(QStringLiteral("props"));
    if (props == row.attrs->end() || !props->second.isObject())
        return JSONValue();
    const auto it = props->second.object().find(propertyID);
    return it == props->second.object().end() ? JSONValue() : it->second;
}

// The text a title, text or link value reads as: a string itself, runs joined.
QString valueText(const JSONValue &value)
{
    if (value.isString())
        return value.string();
    if (value.isArray())
        return PactedTableText::plainText(value.array());
    return QString();
}

int compareNumbers(QString a, QString b)
{
    const bool negativeA = a.startsWith(QLatin1Char('-'));
    const bool negativeB = b.startsWith(QLatin1Char('-'));
    if (negativeA != negativeB)
        return negativeA ? -1 : 1;
    if (negativeA) {
        a.remove(0, 1);
        b.remove(0, 1);
    }
    const int c = PactedTableText::compareDecimals(a, b);
    return negativeA ? -c : c;
}

bool isNormalNumber(const QString &text) { return PactedTableText::numberText(text) == text; }

const std::vector<Op> &operatorsOf(Type type)
{
    static const std::vector<Op> textual{Op::contains, Op::doesNotContain, Op::is, Op::isNot, Op::isEmpty,
                                         Op::isNotEmpty};
    static const std::vector<Op> number{Op::equals, Op::doesNotEqual, Op::greaterThan, Op::lessThan,
                                        Op::greaterThanOrEqual, Op::lessThanOrEqual, Op::between, Op::isEmpty,
                                        Op::isNotEmpty};
    static const std::vector<Op> select{Op::is, Op::isNot, Op::isEmpty, Op::isNotEmpty};
    static const std::vector<Op> multi{Op::containsAny, Op::containsAll, Op::containsNone, Op::isEmpty,
                                       Op::isNotEmpty};
    static const std::vector<Op> date{Op::on, Op::before, Op::after, Op::onOrBefore, Op::onOrAfter, Op::between,
                                      Op::isEmpty, Op::isNotEmpty};
    static const std::vector<Op> checkbox{Op::checked, Op::unchecked};
    switch (type) {
    case Type::number: return number;
    case Type::select: return select;
    case Type::multiSelect: return multi;
    case Type::date: return date;
    case Type::checkbox: return checkbox;
    default: return textual;
    }
}

// Whether a condition can be applied to its property: the operator is one of
// the property type's, and the value has the shape the operator needs.
bool conditionFits(const PactedTableColumn &property, const PactedTableFilterCondition &condition)
{
    using Kind = PactedTableFilterValue::Kind;
    const auto type = property.propertyType();
    if (!type)
        return true;
    const auto &ops = operatorsOf(*type);
    if (std::find(ops.begin(), ops.end(), condition.op) == ops.end())
        return false;
    const PactedTableFilterValue value = condition.value.value_or(PactedTableFilterValue{});
    switch (condition.op) {
    case Op::isEmpty:
    case Op::isNotEmpty:
    case Op::checked:
    case Op::unchecked:
        return value.kind == Kind::null;
    case Op::between:
        if (value.kind != Kind::range)
            return false;
        if (*type == Type::number)
            return isNormalNumber(value.from) && isNormalNumber(value.to) && compareNumbers(value.from, value.to) <= 0;
        return PactedTableText::isDate(value.from) && PactedTableText::isDate(value.to)
            && PactedTableText::compareScalars(value.to, value.from) >= 0;
    default:
        break;
    }
    switch (*type) {
    case Type::title:
    case Type::text:
    case Type::link:
        return value.kind == Kind::string;
    case Type::number:
        return value.kind == Kind::string && isNormalNumber(value.text);
    case Type::select:
        return value.kind == Kind::string && !value.text.isEmpty();
    case Type::multiSelect:
        return value.kind == Kind::strings && !value.texts.isEmpty();
    case Type::date:
        return value.kind == Kind::string && PactedTableText::isDate(value.text);
    case Type::checkbox:
        return true;
    }
    return true;
}

bool conditionMatches(const PactedTableColumn &property, const PactedTableFilterCondition &condition,
                      const JSONValue &stored)
{
    using Kind = PactedTableFilterValue::Kind;
    const PactedTableFilterValue value = condition.value.value_or(PactedTableFilterValue{});
    if (condition.op == Op::isEmpty)
        return PactedTableText::isEmptyValue(stored, property);
    if (condition.op == Op::isNotEmpty)
        return !PactedTableText::isEmptyValue(stored, property);
    const auto type = property.propertyType();
    if (!type)
        return true;
    switch (*type) {
    case Type::title:
    case Type::text:
    case Type::link: {
        const QString cell = PactedTableText::folded(valueText(stored));
        const QString wanted = PactedTableText::folded(value.kind == Kind::string ? value.text : QString());
        const QList<uint> c = cell.toUcs4();
        const QList<uint> w = wanted.toUcs4();
        const bool contains = std::search(c.begin(), c.end(), w.begin(), w.end()) != c.end();
        switch (condition.op) {
        case Op::contains: return contains;
        case Op::doesNotContain: return !contains;
        case Op::is: return c == w;
        case Op::isNot: return c != w;
        default: return true;
        }
    }
    case Type::number: {
        if (PactedTableText::isEmptyValue(stored, property))
            return condition.op == Op::doesNotEqual;
        const QString cell = stored.isString() ? stored.string() : QStringLiteral("0");
        if (condition.op == Op::between)
            return value.kind != Kind::range
                || (compareNumbers(value.from, cell) <= 0 && compareNumbers(cell, value.to) <= 0);
        if (value.kind != Kind::string)
            return true;
        const int c = compareNumbers(cell, value.text);
        switch (condition.op) {
        case Op::equals: return c == 0;
        case Op::doesNotEqual: return c != 0;
        case Op::greaterThan: return c > 0;
        case Op::lessThan: return c < 0;
        case Op::greaterThanOrEqual: return c >= 0;
        case Op::lessThanOrEqual: return c <= 0;
        default: return true;
        }
    }
    case Type::select: {
        const std::optional<QString> cell = stored.isString() ? std::optional(stored.string()) : std::nullopt;
        const std::optional<QString> wanted = value.kind == Kind::string ? std::optional(value.text) : std::nullopt;
        const bool same = cell && wanted && *cell == *wanted;
        switch (condition.op) {
        case Op::is: return same;
        case Op::isNot: return !same;
        default: return true;
        }
    }
    case Type::multiSelect: {
        const QStringList cell = stored.isArray() ? stored.stringArray().value_or(QStringList()) : QStringList();
        const QStringList wanted = value.kind == Kind::strings ? value.texts : QStringList();
        const auto in = [&cell](const QString &id) { return cell.contains(id); };
        switch (condition.op) {
        case Op::containsAny: return std::any_of(wanted.begin(), wanted.end(), in);
        case Op::containsAll: return std::all_of(wanted.begin(), wanted.end(), in);
        case Op::containsNone: return std::none_of(wanted.begin(), wanted.end(), in);
        default: return true;
        }
    }
    case Type::date: {
        if (PactedTableText::isEmptyValue(stored, property))
            return false;
        const QString cell = stored.isString() ? stored.string() : QString();
        if (condition.op == Op::between)
            return value.kind != Kind::range
                || (PactedTableText::compareScalars(value.from, cell) <= 0
                    && PactedTableText::compareScalars(cell, value.to) <= 0);
        if (value.kind != Kind::string)
            return true;
        const int c = PactedTableText::compareScalars(cell, value.text);
        switch (condition.op) {
        case Op::on: return c == 0;
        case Op::before: return c < 0;
        case Op::after: return c > 0;
        case Op::onOrBefore: return c <= 0;
        case Op::onOrAfter: return c >= 0;
        default: return true;
        }
    }
    case Type::checkbox: {
        const bool checked = stored.isBool() && stored.boolValue();
        switch (condition.op) {
        case Op::checked: return checked;
        case Op::unchecked: return !checked;
        default: return true;
        }
    }
    }
    return true;
}

const PactedTableColumn *applicable(const Properties &properties, const PactedTableFilterCondition &condition)
{
    const auto it = properties.find(condition.propertyID);
    if (it == properties.end() || !conditionFits(it->second, condition))
        return nullptr;
    return &it->second;
}

void collectIgnored(const PactedTableFilterGroup &group, const Properties &properties, QStringList &ignored)
{
    for (const auto &item : group.items) {
        if (const auto *nested = std::get_if<PactedTableFilterGroup>(&item.item))
            collectIgnored(*nested, properties, ignored);
        else if (const auto &condition = std::get<PactedTableFilterCondition>(item.item);
                 !applicable(properties, condition))
            ignored.append(condition.id);
    }
}

// True or false, or none when no condition of the group applies.
std::optional<bool> groupMatches(const PactedTableFilterGroup &group, const Properties &properties,
                                 const PactedDocBlock &row)
{
    std::vector<bool> answers;
    for (const auto &item : group.items) {
        if (const auto *nested = std::get_if<PactedTableFilterGroup>(&item.item)) {
            if (const auto answer = groupMatches(*nested, properties, row))
                answers.push_back(*answer);
            continue;
        }
        const auto &condition = std::get<PactedTableFilterCondition>(item.item);
        if (const PactedTableColumn *property = applicable(properties, condition))
            answers.push_back(conditionMatches(*property, condition, storedValue(row, condition.propertyID)));
    }
    if (answers.empty())
        return std::nullopt;
    if (group.match == PactedTableFilterGroup::Match::all)
        return std::all_of(answers.begin(), answers.end(), [](bool b) { return b; });
    return std::any_of(answers.begin(), answers.end(), [](bool b) { return b; });
}

int optionPosition(const PactedTableColumn &property, const QString &id)
{
    if (!property.options)
        return -1;
    for (size_t i = 0; i < property.options->size(); ++i) {
        if (property.options->at(i).id == id)
            return int(i);
    }
    return -1;
}

bool sortEmpty(const PactedTableColumn &property, const JSONValue &value)
{
    const auto type = property.propertyType();
    if (type == Type::multiSelect) {
        const auto ids = value.isArray() ? value.stringArray() : std::nullopt;
        if (!ids)
            return true;
        return std::none_of(ids->begin(), ids->end(),
                            [&property](const QString &id) { return optionPosition(property, id) >= 0; });
    }
    if (type == Type::select)
        return !value.isString() || optionPosition(property, value.string()) < 0;
    return PactedTableText::isEmptyValue(value, property);
}

int sortCompare(const PactedTableColumn &property, const JSONValue &a, const JSONValue &b)
{
    const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const auto type = property.propertyType();
    if (!type)
        return 0;
    switch (*type) {
    case Type::number:
        return compareNumbers(a.isString() ? a.string() : QStringLiteral("0"),
                              b.isString() ? b.string() : QStringLiteral("0"));
    case Type::select:
        return sign(a.isString() ? optionPosition(property, a.string()) : -1,
                    b.isString() ? optionPosition(property, b.string()) : -1);
    case Type::multiSelect: {
        const auto positions = [&property](const JSONValue &v) {
            std::vector<int> out;
            for (const QString &id : v.stringArray().value_or(QStringList())) {
                if (const int p = optionPosition(property, id); p >= 0)
                    out.push_back(p);
            }
            return out;
        };
        return sign(positions(a), positions(b));
    }
    case Type::date:
        return PactedTableText::compareScalars(a.isString() ? a.string() : QString(),
                                               b.isString() ? b.string() : QString());
    case Type::checkbox:
        return sign(a.isBool() && a.boolValue(), b.isBool() && b.boolValue());
    case Type::title:
    case Type::text:
    case Type::link:
        return PactedTableText::compare(valueText(a), valueText(b));
    }
    return 0;
}

QStringList idsOf(const std::vector<const PactedDocBlock *> &rows)
{
    QStringList ids;
    for (const auto *row : rows)
        ids.append(row->id);
    return ids;
}

} // namespace

PactedTableDecoded<PactedTableQueryResult> PactedTableQuery::run(const PactedDocBlock &block, const QString &viewID)
{
    if (!block.attrs)
        return tl::unexpected(PactedTableDecodeError{QStringLiteral("table has no attrs")});
    const auto attrs = PactedTableAttrs::fromAttrs(*block.attrs);
    if (!attrs)
        return tl::unexpected(attrs.error());
    std::optional<PactedTableView> chosen = attrs->view(viewID);
    if (!chosen)
        chosen = attrs->view(attrs->defaultViewID);
    if (!chosen)
        chosen = attrs->views.front();
    const PactedTableViewDefinition &view = chosen->definition;

    Properties properties;
    for (const auto &column : attrs->columns)
        properties.insert_or_assign(column.id, column);
    std::vector<const PactedDocBlock *> records;
    std::map<QString, int> positions;
    std::map<QString, const PactedDocBlock *> byID;
    if (block.children) {
        for (const auto &child : *block.children) {
            if (child.id == attrs->headerRowID)
                continue;
            positions.insert_or_assign(child.id, int(records.size()));
            byID.insert_or_assign(child.id, &child);
            records.push_back(&child);
        }
    }

    PactedTableQueryResult result;
    result.viewID = chosen->id;
    result.totalRows = int(records.size());
    collectIgnored(view.filters, properties, result.ignoredConditionIDs);

    std::vector<const PactedDocBlock *> staying;
    for (const auto *row : records) {
        if (groupMatches(view.filters, properties, *row).value_or(true))
            staying.push_back(row);
    }

    std::vector<std::pair<const PactedTableColumn *, bool>> sorts;
    for (const auto &sort : view.sorts) {
        const auto it = properties.find(sort.propertyID);
        if (it == properties.end())
            result.ignoredSortPropertyIDs.append(sort.propertyID);
        else
            sorts.emplace_back(&it->second, sort.descending);
    }
    std::stable_sort(staying.begin(), staying.end(), [&](const PactedDocBlock *a, const PactedDocBlock *b) {
        for (const auto &[property, descending] : sorts) {
            const JSONValue va = storedValue(*a, property->id);
            const JSONValue vb = storedValue(*b, property->id);
            const bool emptyA = sortEmpty(*property, va);
            const bool emptyB = sortEmpty(*property, vb);
            if (emptyA != emptyB)
                return emptyB;
            if (emptyA)
                continue;
            if (const int c = sortCompare(*property, va, vb))
                return descending ? c > 0 : c < 0;
        }
        const int pa = positions.at(a->id);
        const int pb = positions.at(b->id);
        if (pa != pb)
            return pa < pb;
        return PactedTableText::compareScalars(a->id, b->id) < 0;
    });

    if (view.groupBy) {
        const auto it = properties.find(view.groupBy->propertyID);
        std::optional<Type> type;
        if (it != properties.end())
            type = it->second.propertyType();
        if (type != Type::select && type != Type::checkbox) {
            result.ignoredGroupBy = true;
        } else {
            std::vector<PactedTableQueryGroup> groups;
            const PactedTableColumn &property = it->second;
            const auto keep = [&](PactedTableQueryGroup group) {
                if (view.groupBy->showEmpty || !group.rowIDs.isEmpty())
                    groups.push_back(std::move(group));
            };
            if (*type == Type::checkbox) {
                PactedTableQueryGroup unchecked{QStringLiteral("unchecked"), QStringLiteral("Unchecked"), {}};
                PactedTableQueryGroup checked{QStringLiteral("checked"), QStringLiteral("Checked"), {}};
                for (const auto *row : staying) {
                    const JSONValue v = storedValue(*row, property.id);
                    (v.isBool() && v.boolValue() ? checked : unchecked).rowIDs.append(row->id);
                }
                keep(std::move(unchecked));
                keep(std::move(checked));
            } else {
                for (const auto &option : property.options.value_or(std::vector<PactedTableOption>())) {
                    PactedTableQueryGroup group{QStringLiteral("option:") + option.id, option.name, {}};
                    for (const auto *row : staying) {
                        const JSONValue v = storedValue(*row, property.id);
                        if (v.isString() && v.string() == option.id)
                            group.rowIDs.append(row->id);
                    }
                    keep(std::move(group));
                }
                PactedTableQueryGroup none{QStringLiteral("none"), QStringLiteral("No value"), {}};
                for (const auto *row : staying) {
                    const JSONValue v = storedValue(*row, property.id);
                    if (!v.isString() || optionPosition(property, v.string()) < 0)
                        none.rowIDs.append(row->id);
                }
                if (!none.rowIDs.isEmpty())
                    groups.push_back(std::move(none));
            }
            for (const auto &group : groups)
                result.rowIDs += group.rowIDs;
            result.groups = std::move(groups);
        }
    }
    if (!result.groups)
        result.rowIDs = idsOf(staying);

    const QString &first = attrs->columns.front().id;
    result.visiblePropertyIDs.append(first);
    QStringList candidates = view.propertyOrder;
    for (const auto &column : attrs->columns)
        candidates.append(column.id);
    for (const QString &id : candidates) {
        if (id != first && !result.visiblePropertyIDs.contains(id) && view.visiblePropertyIDs.contains(id)
            && properties.count(id))
            result.visiblePropertyIDs.append(id);
    }

    for (const QString &rowID : result.rowIDs) {
        auto &cells = result.display[rowID];
        for (const QString &propertyID : result.visiblePropertyIDs)
            cells.insert_or_assign(propertyID, PactedTableText::displayValue(storedValue(*byID.at(rowID), propertyID),
                                                                             properties.at(propertyID)));
    }
    return result;
}

} // namespace pacted
