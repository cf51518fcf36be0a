#pragma once

// Small text and number operations of the goal builder, with the results that
// the catalog's authors expect from a JavaScript engine: the ECMAScript white
// space set, positions and lengths in UTF-16 code units, texts read as Number
// and parseInt read them, and numbers written as Number-to-String writes them.

#include <QtCore/QString>

#include <array>
#include <functional>
#include <optional>

namespace pacted::GoalText {

// The white space and line terminators that ECMAScript trims (25 scalars).
bool isScriptWhitespace(char32_t scalar);
QString trim(const QString &text);

// ECMAScript's Number() of a decimal text: "" gives 0; NaN when it is no number.
double parseNumber(const QString &text);
// ECMAScript's parseInt(text, 10): NaN when no digit leads.
double parseLeadingInt(const QString &text);
// A count word ("one" ... "twelve", "fifteen", "twenty", "thirty") or a leading integer.
double countValue(const QString &text);
// The value of x.toFixed(places) read back as a number.
double toFixedValue(double x, int places);

// slice() over UTF-16 code units; a cut surrogate pair becomes U+FFFD.
QString slice(const QString &text, qsizetype start, std::optional<qsizetype> end = std::nullopt);
qsizetype indexOf(const QString &text, const QString &needle);
qsizetype lastIndexOf(const QString &text, const QString &needle);
bool endsWith(const QString &text, const QString &needle);

// The first scalar upper-cased (possibly into several characters); an empty
// text, or one whose first scalar lies above U+FFFF, is given back unchanged.
QString capitalizeFirst(const QString &text);
QString lowercaseFirst(const QString &text);

// ECMAScript's Number-to-String: "1.5", "1500", "0.000001", "1e-7", "1e+21".
QString plainDecimalString(double value);
// A number in copy: a fraction rounded to two places, half up. Throws
// GoalBuilderError "not a finite number: inf" for infinities and NaN.
QString numberText(double value);
// English words for whole numbers 0 to 99 ("forty-two"); numberText otherwise.
QString numberWords(double value);
// Cents as dollars: "$1,234.56", "$1,000", "$-1.50".
QString moneyText(double cents);

// Indexed by the tens digit; 0 and 1 are empty.
extern const std::array<const char *, 10> tensWords;
// Words a date phrase may lead with ("by", "on", "before", "until", "from").
bool isDateLeadWord(const QString &lowercaseWord);

} // namespace pacted::GoalText
