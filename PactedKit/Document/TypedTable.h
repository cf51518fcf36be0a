#pragma once

// The reading side of typed tables, as far as a read-only consumer needs it:
// the table attributes of a "pacted.table/1" table block, the classification
// of a block's attributes, one view's query (filters, sorts, grouping and the
// shown properties) and the display text of a cell. Nothing here edits a
// table. All functions are pure and may run on any thread.

#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Records/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <tl/expected.hpp>

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace pacted {

// Why a table's attributes or a row's values could not be read.
struct PactedTableDecodeError {
    QString message;
    QString description() const { return QStringLiteral("pacted.table/1: ") + message; }
    bool operator==(const PactedTableDecodeError &) const = default;
};

template <typename T>
using PactedTableDecoded = tl::expected<T, PactedTableDecodeError>;

enum class PactedTablePropertyType { title, text, number, select, multiSelect, date, checkbox, link };

namespace PactedTablePropertyTypes {
std::optional<PactedTablePropertyType> fromWire(const QString &name);
} // namespace PactedTablePropertyTypes

struct PactedTableOption {
    QString id;
    QString name;
    std::optional<QString> color;
    JSONObject extra;
    bool operator==(const PactedTableOption &) const = default;
};

// A property of the table. `type` is held as text so that an unknown type
// survives reading; `propertyType` is none for it.
struct PactedTableColumn {
    QString id;
    QString name;
    QString type;
    std::optional<std::vector<PactedTableOption>> options;
    std::optional<double> width;
    std::optional<QString> align;
    std::optional<qint64> rev;
    JSONObject extra;

    std::optional<PactedTablePropertyType> propertyType() const { return PactedTablePropertyTypes::fromWire(type); }
    bool operator==(const PactedTableColumn &) const = default;
};

enum class PactedTableFilterOperator {
    contains, doesNotContain, is, isNot, isEmpty, isNotEmpty, equals, doesNotEqual, greaterThan, lessThan,
    greaterThanOrEqual, lessThanOrEqual, between, on, before, after, onOrBefore, onOrAfter, containsAny,
    containsAll, containsNone, checked, unchecked,
};

// A condition's value: a text, a list of texts, a range of two texts, or null.
struct PactedTableFilterValue {
    enum class Kind { string, strings, range, null };
    Kind kind = Kind::null;
    QString text;
    QStringList texts;
    QString from;
    QString to;
    bool operator==(const PactedTableFilterValue &) const = default;
};

struct PactedTableFilterCondition {
    QString id;
    QString propertyID;
    PactedTableFilterOperator op = PactedTableFilterOperator::contains;
    std::optional<PactedTableFilterValue> value;
    JSONObject extra;
    bool operator==(const PactedTableFilterCondition &) const = default;
};

struct PactedTableFilterItem;

struct PactedTableFilterGroup {
    enum class Match { all, any };
    QString id;
    Match match = Match::all;
    std::vector<PactedTableFilterItem> items;
    JSONObject extra;
    // Conditions of the group and of its nested groups.
    int conditionCount() const;
    bool operator==(const PactedTableFilterGroup &) const;
};

struct PactedTableFilterItem {
    std::variant<PactedTableFilterCondition, PactedTableFilterGroup> item;
    bool operator==(const PactedTableFilterItem &) const = default;
};

struct PactedTableSort {
    QString propertyID;
    bool descending = false;
    JSONObject extra;
    bool operator==(const PactedTableSort &) const = default;
};

struct PactedTableGroupBy {
    QString propertyID;
    bool showEmpty = false;
    JSONObject extra;
    bool operator==(const PactedTableGroupBy &) const = default;
};

struct PactedTableViewDefinition {
    QString name;
    QString kind;
    PactedTableFilterGroup filters;
    std::vector<PactedTableSort> sorts;
    std::optional<PactedTableGroupBy> groupBy;
    QStringList visiblePropertyIDs;
    QStringList propertyOrder;
    JSONObject extra;
    bool operator==(const PactedTableViewDefinition &) const = default;
};

struct PactedTableView {
    QString id;
    std::optional<qint64> rev;
    PactedTableViewDefinition definition;
    bool operator==(const PactedTableView &) const = default;
};

// The attribute map of a typed table block.
struct PactedTableAttrs {
    static inline const QString schemaTag = QStringLiteral("pacted.table/1");

    QString tableSchema = schemaTag;
    QString name;
    std::vector<PactedTableColumn> columns;
    std::vector<PactedTableView> views;
    QString defaultViewID;
    QString headerRowID;
    std::optional<qint64> metaRev;
    JSONObject extra;

    // 0: a plain table (no attributes, none, or no "table_schema"); 1: a
    // well-formed typed table ("pacted.table/1", every column of a known
    // property type and every view of a known kind); 2: anything else, a table
    // of another schema or a malformed one.
    static int typedTableStatus(const std::optional<JSONObject> &attrs);
    // Reads the attributes; the first failing key gives the error.
    static PactedTableDecoded<PactedTableAttrs> fromAttrs(const JSONObject &attrs);

    // A copy of the first view with that id.
    std::optional<PactedTableView> view(const QString &id) const;
    // The first column with that id.
    std::optional<PactedTableColumn> column(const QString &id) const;

    bool operator==(const PactedTableAttrs &) const = default;
};

// A row's stored values by property id; a property without an entry is empty.
using PactedTableRowValues = std::map<QString, JSONValue>;

// Reads a row's "props": an object whose members are each a boolean, a text,
// null, a list of option ids or a list of text runs (an empty list reads as
// null).
PactedTableDecoded<PactedTableRowValues> decodeTableRowValues(const JSONValue &props);

struct PactedTableDisplayValue {
    QString text;
    bool isEmpty = false;
    bool isPlaceholder = false;
    bool operator==(const PactedTableDisplayValue &) const = default;
};

struct PactedTableQueryGroup {
    QString key;
    QString label;
    QStringList rowIDs;
    bool operator==(const PactedTableQueryGroup &) const = default;
};

struct PactedTableQueryResult {
    QString viewID;
    QStringList rowIDs;
    std::optional<std::vector<PactedTableQueryGroup>> groups;
    QStringList visiblePropertyIDs;
    // Row id to property id to the cell's display value.
    std::map<QString, std::map<QString, PactedTableDisplayValue>> display;
    int totalRows = 0;
    QStringList ignoredConditionIDs;
    QStringList ignoredSortPropertyIDs;
    bool ignoredGroupBy = false;
};

namespace PactedTableQuery {
// Evaluates a view of a table block: the view with `viewID`, else the default
// view, else the first. Conditions, sorts and a grouping that do not fit the
// table are skipped and reported; only a block without attributes ("table has
// no attrs") or with attributes that do not read fails.
PactedTableDecoded<PactedTableQueryResult> run(const PactedDocBlock &block, const QString &viewID);
} // namespace PactedTableQuery

namespace PactedTableText {
// The text shown for a stored value under the column's property type: runs'
// text for a title or text, the string of a number, date or link, the option
// name of a select, the option names in option order joined with ", " for a
// multi-select, "Yes" or "No" for a checkbox (no value reads "No"); the empty
// text for a value that does not fit the type and for an unknown type.
QString cellText(const PactedTableColumn &column, const std::optional<JSONValue> &value);
// Whether a stored value counts as empty in the column (a checkbox never does).
bool isEmptyValue(const JSONValue &value, const PactedTableColumn &column);
// The cell text with its empty flag; an empty title shows "Untitled".
PactedTableDisplayValue displayValue(const JSONValue &value, const PactedTableColumn &column);

// The "t" texts of the run objects, joined.
QString plainText(const JSONArray &runs);
// Every element a non-empty object with a string "t" (an empty list passes).
bool isRunArray(const JSONValue &value);
// Canonically decomposed, nonspacing marks removed, lower-cased.
QString folded(const QString &text);
// Canonically composed, lower-cased.
QString lowercasedComposed(const QString &text);
// Three-way comparison by Unicode scalar values.
int compareScalars(const QString &a, const QString &b);
// Ignoring case and accents, then ignoring case, then exactly.
int compare(const QString &a, const QString &b);
// Two non-negative decimal texts by value, without floating point.
int compareDecimals(const QString &a, const QString &b);
// The normal text of a decimal number (no "+", no leading zeros of the whole
// part, no trailing zeros of the fraction); none for other texts and for more
// than 6 fraction digits or 15 significant digits.
std::optional<QString> numberText(const QString &text);
// A real date written "YYYY-MM-DD".
bool isDate(const QString &text);
} // namespace PactedTableText

} // namespace pacted
