#pragma once

// The goal catalog's patterns: written in ECMAScript syntax (a pattern and a
// flag text, as in /pattern/flags), translated to ICU syntax so they match
// what the ECMAScript pattern would, compiled once per process and shared.
// Constructs that cannot be carried over are refused with a GoalBuilderError.

#include "PactedKit/Text/IcuRegex.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace pacted {

class GoalRegex
{
public:
    using Span = IcuRegex::Span;

    // One match: the whole match and its groups (index 0 the whole match), in
    // UTF-16 code units of `source`, the searched text.
    struct Match
    {
        Span range;
        std::vector<Span> groups;
        QString source;

        // The text of group i; none when the pattern has no such group or the
        // group took no part in the match.
        std::optional<QString> group(qsizetype i) const;
        QString substring(const Span &span) const;
    };

    // The flags may hold only "i" (any number of times); throws for any other
    // flag, for a refused construct and for a translation ICU rejects.
    static GoalRegex compile(const QString &pattern, const QString &flags = {});
    // The ICU pattern text for an ECMAScript pattern; throws for refusals.
    static QString translate(const QString &pattern, bool caseInsensitive);

    std::optional<Match> firstMatch(const QString &text) const;
    std::vector<Match> allMatches(const QString &text) const;
    bool test(const QString &text) const;
    // The replacement is taken literally ("$1" stays "$1").
    QString replaceFirst(const QString &text, const QString &replacement) const;
    QString replaceAll(const QString &text, const QString &replacement) const;

private:
    explicit GoalRegex(std::shared_ptr<const IcuRegex> regex) : m_regex(std::move(regex)) {}
    std::vector<Match> matches(const QString &text, qsizetype limit) const;
    QString replaced(const QString &text, const QString &replacement, qsizetype limit) const;

    std::shared_ptr<const IcuRegex> m_regex;
};

} // namespace pacted
