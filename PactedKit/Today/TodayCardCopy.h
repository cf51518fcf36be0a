#pragma once

// Card texts of the Today cards: shortening a task title to a card title.

#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

namespace pacted::TodayCardCopy {

inline constexpr int cardTitleLimit = 40;

const QSet<QString> &abbreviations();
const QSet<QString> &trailingStopWords();

// The title with white space collapsed when it fits the limit; else its first
// clause of two or more words when that fits; else the words that fit with
// dangling small words and a trailing possessive dropped, and "…".
QString shortTitle(const QString &title, int limit = cardTitleLimit);

// The text before its earliest clause break, when that has two or more words.
std::optional<QString> firstClause(const QString &text);

// Where the first real occurrence of the separator begins; ". " after an
// initial or a known abbreviation is no break.
std::optional<qsizetype> clauseBreak(const QString &separator, const QString &text);

// Spaces and tabs trimmed, then trailing ",;:-–—·(" removed.
QString trimTrailingPunctuation(const QString &text);

} // namespace pacted::TodayCardCopy
