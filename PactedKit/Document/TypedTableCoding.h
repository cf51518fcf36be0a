#pragma once

// The writing side of the "pacted.table/1" format and its vocabulary: the wire
// names of the enumerations, the limits, default names and display words, the
// classification of a table block, and the JSON object of every table type.
// A decoded value encodes back to an object with the same keys and content;
// unknown keys ride in each type's `extra`, and a type's own keys win over an
// extra entry of the same name. Pure functions, any thread.

#include "PactedKit/Document/TypedTable.h"

#include <array>

namespace pacted {

enum class PactedTableAlignment { leading, center, trailing };
enum class PactedTableViewKind { table, list, board };
enum class PactedTableMode { legacy, typed, readOnly };

namespace PactedTableLimits {
constexpr int maxRows = 1000;
constexpr int maxProperties = 12;
constexpr int maxViews = 8;
constexpr int maxSorts = 3;
constexpr int maxConditions = 12;
constexpr int maxGroupDepth = 1;
constexpr int maxOptions = 64;
constexpr int maxNameLength = 200;
constexpr int maxTextLength = 2000;
constexpr int maxLinkLength = 2048;
constexpr int maxTitleLength = 200;
constexpr int maxNumberDigits = 15;
constexpr int maxFractionDigits = 6;
constexpr int maxTableBytes = 1048576;
constexpr double minWidth = 48.0;
constexpr double maxWidth = 960.0;
} // namespace PactedTableLimits

namespace PactedTableDefaults {
inline const QString titleName = QStringLiteral("Name");
inline const QString statusName = QStringLiteral("Status");
inline const QString tableViewName = QStringLiteral("Table");
inline const QString listViewName = QStringLiteral("List");
inline const QString boardViewName = QStringLiteral("Board");
inline const QString todoOption = QStringLiteral("To do");
inline const QString inProgressOption = QStringLiteral("In progress");
inline const QString doneOption = QStringLiteral("Done");
constexpr double addedPropertyWidth = 160.0;
constexpr double adoptedGridWidth = 720.0;
} // namespace PactedTableDefaults

namespace PactedTableCopy {
inline const QString untitled = QStringLiteral("Untitled");
inline const QString noValue = QStringLiteral("No value");
inline const QString checked = QStringLiteral("Checked");
inline const QString unchecked = QStringLiteral("Unchecked");
inline const QString yes = QStringLiteral("Yes");
inline const QString no = QStringLiteral("No");
inline const QString optionSeparator = QStringLiteral(", ");
inline const QString readOnlyTable = QStringLiteral("Update Pacted to edit this table.");
} // namespace PactedTableCopy

namespace PactedTableGroupKey {
inline const QString none = QStringLiteral("none");
inline const QString checked = QStringLiteral("checked");
inline const QString unchecked = QStringLiteral("unchecked");
inline QString option(const QString &optionID) { return QStringLiteral("option:") + optionID; }
} // namespace PactedTableGroupKey

// The account feature flag that turns typed tables on.
inline const QString kTablesFeatureFlag = QStringLiteral("tablesV2");

namespace PactedTableCoding {

// Wire names; the readers accept exactly these texts.
QString propertyTypeName(PactedTablePropertyType type);
const std::array<PactedTablePropertyType, 8> &allPropertyTypes();
// The operators a view offers for a property of the type, in order.
const std::vector<PactedTableFilterOperator> &filterOperators(PactedTablePropertyType type);
// A board or grouped view groups by select and checkbox properties only.
bool isGroupable(PactedTablePropertyType type);

QString operatorName(PactedTableFilterOperator op);
std::optional<PactedTableFilterOperator> operatorFromWire(const QString &name);
// Is-empty, is-not-empty, checked and unchecked need no value.
bool takesValue(PactedTableFilterOperator op);

QString alignmentName(PactedTableAlignment alignment);
std::optional<PactedTableAlignment> alignmentFromWire(const QString &name);
QString viewKindName(PactedTableViewKind kind);
std::optional<PactedTableViewKind> viewKindFromWire(const QString &name);
QString modeName(PactedTableMode mode);

// Plain (no schema tag), typed (this format with known types and kinds) or
// read-only (anything else); the table is not decoded.
PactedTableMode tableMode(const std::optional<JSONObject> &attrs);

// The decoded attributes of a typed "table" block; none for any other block
// and for attributes that do not decode.
std::optional<PactedTableAttrs> typedTableAttrs(const PactedDocBlock &block);
// The row's "props"; none without attributes, without "props" or when they
// do not decode.
std::optional<PactedTableRowValues> tableRowProperties(const PactedDocBlock &row);
// The row's "page" attribute when it is a string.
std::optional<QString> tableRowPageID(const PactedDocBlock &row);
// The view named by the default id, else the first; none without views.
std::optional<PactedTableView> defaultView(const PactedTableAttrs &attrs);

JSONObject json(const PactedTableOption &option);
JSONObject json(const PactedTableColumn &column);
JSONValue json(const PactedTableFilterValue &value);
JSONObject json(const PactedTableFilterCondition &condition);
JSONObject json(const PactedTableFilterGroup &group);
JSONObject json(const PactedTableSort &sort);
JSONObject json(const PactedTableGroupBy &groupBy);
JSONObject json(const PactedTableViewDefinition &definition);
JSONObject json(const PactedTableView &view);
JSONObject json(const PactedTableAttrs &attrs);
JSONObject propsJSON(const PactedTableRowValues &props);

PactedTableDecoded<PactedTableOption> optionFromJSON(const JSONValue &value);
PactedTableDecoded<PactedTableColumn> columnFromJSON(const JSONValue &value);
PactedTableDecoded<PactedTableView> viewFromJSON(const JSONValue &value);
PactedTableDecoded<PactedTableViewDefinition> definitionFromJSON(const JSONValue &value);
PactedTableDecoded<PactedTableFilterGroup> filterGroupFromJSON(const JSONValue &value);
// A cell value: runs, a string, option ids, a boolean or null (an empty list
// reads as null).
PactedTableDecoded<JSONValue> cellValueFromJSON(const JSONValue &value);

// A cell value's text: the string, or the runs' "t" texts joined (elements
// that are not runs add nothing); empty for other values.
QString valuePlainText(const JSONValue &value);

} // namespace PactedTableCoding

} // namespace pacted
