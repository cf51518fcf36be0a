#include "PactedKit/Document/TypedTable.h"

#include "PactedKit/Document/TypedTableCoding.h"
#include "PactedKit/Document/TypedTableEngine.h"
#include "PactedKit/Document/TypedTableReading.h"
#include "PactedKit/Document/TypedTableValues.h"

#include <QtCore/QDate>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace pacted {

using namespace TypedTableReading;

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
    return decoded([&] { return readAttrs(attrs); });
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
    return decoded([&] { return readProps(props); });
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

bool isDate(const QString &text) { return PactedTableValues::isValidDate(text); }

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
        if (!ids || ids->size() != qsizetype(value.array().size()) || !column.options)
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
using Op = PactedTableFilterOperator;
using Properties = std::map<QString, PactedTableColumn>;


// Whether a condition can be applied to its property: the operator is one of
// the property type's, and the value has the shape the operator needs.
bool conditionFits(const PactedTableColumn &property, const PactedTableFilterCondition &condition)
{
    return !PactedTableEngine::conditionProblem(property, condition);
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
        const QString cell = PactedTableText::folded(PactedTableCoding::valuePlainText(stored));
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
                || (PactedTableValues::compareNumbers(value.from, cell) <= 0 && PactedTableValues::compareNumbers(cell, value.to) <= 0);
        if (value.kind != Kind::string)
            return true;
        const int c = PactedTableValues::compareNumbers(cell, value.text);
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
            answers.push_back(conditionMatches(*property, condition, PactedTableEngine::rowValue(row, condition.propertyID)));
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
        return PactedTableValues::compareNumbers(a.isString() ? a.string() : QStringLiteral("0"),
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
        return PactedTableText::compare(PactedTableCoding::valuePlainText(a), PactedTableCoding::valuePlainText(b));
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
            const JSONValue va = PactedTableEngine::rowValue(*a, property->id);
            const JSONValue vb = PactedTableEngine::rowValue(*b, property->id);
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
                    const JSONValue v = PactedTableEngine::rowValue(*row, property.id);
                    (v.isBool() && v.boolValue() ? checked : unchecked).rowIDs.append(row->id);
                }
                keep(std::move(unchecked));
                keep(std::move(checked));
            } else {
                for (const auto &option : property.options.value_or(std::vector<PactedTableOption>())) {
                    PactedTableQueryGroup group{QStringLiteral("option:") + option.id, option.name, {}};
                    for (const auto *row : staying) {
                        const JSONValue v = PactedTableEngine::rowValue(*row, property.id);
                        if (v.isString() && v.string() == option.id)
                            group.rowIDs.append(row->id);
                    }
                    keep(std::move(group));
                }
                PactedTableQueryGroup none{QStringLiteral("none"), QStringLiteral("No value"), {}};
                for (const auto *row : staying) {
                    const JSONValue v = PactedTableEngine::rowValue(*row, property.id);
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
            cells.insert_or_assign(propertyID, PactedTableText::displayValue(PactedTableEngine::rowValue(*byID.at(rowID), propertyID),
                                                                             properties.at(propertyID)));
    }
    return result;
}

} // namespace pacted
