#pragma once

// The field readers behind every typed table JSON reader of this folder: the
// table format, the operations and the patches. Reading stops at the first
// failure, which travels as a `Malformed` exception only inside the readers
// and leaves them as a PactedTableDecodeError (`decoded`). Messages name a
// context and a key joined by a point ("column.id is empty").

#include "PactedKit/Document/TypedTable.h"

#include <QtCore/QAnyStringView>

#include <initializer_list>

namespace pacted::TypedTableReading {

struct Malformed {
    QString message;
};

[[noreturn]] void fail(const QString &message);

const JSONValue *member(const JSONObject &o, const char *key);
QString path(QAnyStringView context, const char *key);
const JSONObject &objectOf(const JSONValue &v, const QString &what);
QString requiredString(const JSONObject &o, QAnyStringView context, const char *key);
QString requiredID(const JSONObject &o, QAnyStringView context, const char *key);
std::optional<QString> optionalString(const JSONObject &o, QAnyStringView context, const char *key);
std::optional<double> optionalNumber(const JSONObject &o, QAnyStringView context, const char *key);
std::optional<qint64> revision(const JSONObject &o, QAnyStringView context, const char *key);
bool requiredBool(const JSONObject &o, QAnyStringView context, const char *key);
const JSONArray &requiredArray(const JSONObject &o, QAnyStringView context, const char *key);
QStringList requiredStrings(const JSONObject &o, QAnyStringView context, const char *key);
JSONObject extraOf(const JSONObject &o, std::initializer_list<const char *> known);

PactedTableOption readOption(const JSONValue &v);
PactedTableColumn readColumn(const JSONValue &v);
PactedTableFilterValue readFilterValue(const JSONValue &v);
PactedTableFilterCondition readCondition(const JSONObject &o);
PactedTableFilterGroup readGroup(const JSONValue &v, int depth);
PactedTableSort readSort(const JSONValue &v);
PactedTableGroupBy readGroupBy(const JSONValue &v);
// A definition read on its own: its extra is every key but its seven.
PactedTableViewDefinition readDefinition(const JSONValue &v);
PactedTableView readView(const JSONValue &v);
PactedTableAttrs readAttrs(const JSONObject &o);
JSONValue readCellValue(const JSONValue &v);
PactedTableRowValues readProps(const JSONValue &v);

// Runs a reader and turns its failure into the decode error.
template <class Read>
auto decoded(Read read) -> PactedTableDecoded<decltype(read())>
{
    try {
        return read();
    } catch (const Malformed &m) {
        return tl::unexpected(PactedTableDecodeError{m.message});
    }
}

} // namespace pacted::TypedTableReading
