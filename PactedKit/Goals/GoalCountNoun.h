#pragma once

// Count nouns of goal copy: "1 pages" becomes "1 page", and a unit phrase
// takes its singular ("minutes of reading" for a value of 1 reads "minute of
// reading").

#include <QtCore/QString>

#include <optional>

namespace pacted::GoalCountNoun {

// The singular of one of the 36 plural count nouns (lower case), or nothing.
std::optional<QString> singularOf(const QString &lowercasePlural);

// Every table noun right after a lone 1 (not after a digit, ".", ",", ":",
// a currency sign, "/", "+" or "-") put in the singular, keeping a leading
// capital.
QString singularizeAfterOne(const QString &text);

// The singular of a unit phrase's first word: from the table, else by
// dropping the final "s" of a longer all-letter word; otherwise unchanged.
QString singularUnit(const QString &unit);

// The singular with the replaced word's leading capital.
QString matchingCapital(const QString &singular, const QString &replacedWord);

} // namespace pacted::GoalCountNoun
