#pragma once

// The gate every typed table cell value passes before it is stored: the check
// of a value against its property's type, which answers the value's one stored
// form or a short message saying what was expected, and what the check is
// made of (canonical numbers, dates, links, option ids, run normalisation).
// Pure functions, any thread.

#include "PactedKit/Document/TypedTable.h"

namespace pacted {

namespace PactedTableValues {

struct Check {
    // The stored form when `message` is empty; null means nothing is stored.
    JSONValue value;
    QString message;
    bool isOK() const { return message.isEmpty(); }
    static Check ok(JSONValue value) { return {std::move(value), {}}; }
    static Check invalid(QString message) { return {JSONValue(), std::move(message)}; }
    bool operator==(const Check &) const = default;
};

// Null passes for every column. Title and text take run arrays (normalised;
// null when no text is left; a title holds at most 200 scalars, a text 2000
// UTF-16 units), number a decimal string (canonical text), select an option's
// id, multi-select option ids (in the column's option order, each once), date
// "YYYY-MM-DD", checkbox a boolean (false stores null), link an https, http
// or mailto link. Option ids match canonically equivalent texts and the
// option's own id is stored, so a later query, sort or display finds it.
Check check(const JSONValue &value, const PactedTableColumn &column);

// The canonical text of an exact decimal number (trimmed; optional sign; no
// exponent; at most 6 fraction and 15 significant digits), else none.
std::optional<QString> canonicalNumber(const QString &text);
// Two canonical texts without sign: -1, 0 or 1.
int compareMagnitudes(const QString &a, const QString &b);
// Two canonical texts, either possibly negative: -1, 0 or 1.
int compareNumbers(const QString &a, const QString &b);
// "YYYY-MM-DD" naming a real day of the proleptic Gregorian calendar; years
// 0000 to 9999, 0000 a leap year.
bool isValidDate(const QString &text);
// 1 to 2048 UTF-16 units, no controls or spaces, and "mailto:" with something
// after it, or "https://"/"http://" followed by a host that does not start
// with "/", "?" or "#". The scheme's case does not matter.
bool isValidLink(const QString &text);
// The string elements of an array, in order, repeats kept.
QStringList optionIDs(const JSONValue &value);

} // namespace PactedTableValues

namespace PactedTableText {
// Without leading and trailing spaces, tabs, line feeds and carriage returns.
QString trimmed(const QString &text);
// The same Unicode scalars in the same order (no normalisation).
bool sameScalars(const QString &a, const QString &b);
// Known marks first in a fixed order, then the others by their scalars.
bool markPrecedes(const QString &a, const QString &b);
// Runs without text dropped; each run's marks deduplicated and ordered.
JSONArray normalizedRuns(const JSONArray &runs);
// A value stored under the column as runs: its normalised runs for a title
// or text, one linked run for a link, else one run of its display text (no
// run when that is empty).
JSONArray runsFromValue(const JSONValue &value, const PactedTableColumn &column);
// Some run object holds more than its "t".
bool hasFormatting(const JSONArray &runs);
// The pieces between commas, untrimmed, empty ones kept.
QStringList splitAtCommas(const QString &text);
// The scalars of `part` occur in order somewhere in `text`; nothing folded.
bool containsScalars(const QString &text, const QString &part);
} // namespace PactedTableText

} // namespace pacted
