#pragma once

// Intentions read out of the sentence a person types when starting a goal: a
// weight to lose from one number to another, the book a page count is read
// from, a seed round to raise, and a practice that repeats only monthly.
// Every reading gives nothing (or its input back) rather than failing. Only
// the first 2,000 characters of a text are searched, so a long paste cannot
// hold up the window.

#include <QtCore/QString>

#include <optional>

namespace pacted::GoalTypedIntent {

inline constexpr qsizetype searchedLength = 2000;
inline constexpr double kilogramsPerPound = 0.45359237;

struct WeightRange
{
    double baselineKg = 0;
    double targetKg = 0;
    QString label; // the target as typed, a space and "kg" or "lb"
    QString said;  // the matched words

    bool operator==(const WeightRange &) const = default;
};

// "from 92 to 85 kg": a loss only, in one unit (the target's, else the
// baseline's, else a unit word elsewhere in the text, else `defaultUnit`).
std::optional<WeightRange> weightRange(const std::optional<QString> &text, const std::optional<QString> &defaultUnit);

// "Read 20 pages" typed as "Read 20 pages of Dune every night" becomes
// "Read 20 pages of Dune"; a title that already names the book is kept.
std::optional<QString> pagesTitle(const std::optional<QString> &title, const std::optional<QString> &typed);

// The trimmed text when it is one statement of raising or closing a seed round.
std::optional<QString> seedRoundStatement(const QString &text);

// Whether a "move" practice is typed as repeating monthly ("3 runs a month", "4/mo").
bool isMonthlyCadence(const QString &presetID, const QString &text);
QString monthlyCadenceMessage(const QString &text);

} // namespace pacted::GoalTypedIntent
