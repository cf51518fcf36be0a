#pragma once

#include <QtCore/QString>

#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pacted {

// A regular expression written in ICU syntax, compiled once. Safe to share
// between threads: each match uses its own matcher.
class IcuRegex
{
public:
    enum Option { CaseInsensitive = 1, DotMatchesLineSeparators = 2 };

    explicit IcuRegex(const QString &pattern, int options = 0);
    // The pattern text matching `literal` exactly.
    static QString escaped(const QString &literal);
    ~IcuRegex();
    IcuRegex(const IcuRegex &) = delete;
    IcuRegex &operator=(const IcuRegex &) = delete;

    bool isValid() const;
    // Why the pattern did not compile (the ICU error name and the position),
    // or an empty text when it did.
    QString errorText() const;

    // Where a capture group matched, in UTF-16 code units; a group that took
    // no part in the match has the start -1.
    struct Span
    {
        qsizetype start = -1;
        qsizetype length = 0;
        bool operator==(const Span &) const = default;
    };
    // The group spans of every match (group 0 first, one entry per group of
    // the pattern), at most `limit` matches when it is not negative.
    std::vector<std::vector<Span>> matchSpans(const QString &text, qsizetype limit = -1) const;
    // The whole text matches the pattern.
    bool matchesWhole(const QString &text) const;
    // The text holds a match somewhere.
    bool containsMatch(const QString &text) const;
    // The capture groups of every match, group 0 (the whole match) first; a
    // group that took no part is an empty text.
    std::vector<QStringList> allMatches(const QString &text) const;
    // One match with the UTF-16 positions of its groups (group 0 first). A
    // group that took no part has start -1, which tells it from an empty one.
    struct Match
    {
        struct Span
        {
            qsizetype start = -1;
            qsizetype end = -1;
            bool matched() const { return start >= 0; }
            qsizetype length() const { return matched() ? end - start : 0; }
        };
        std::vector<Span> groups;

        bool has(int group) const { return group < int(groups.size()) && groups[group].matched(); }
        const Span &span(int group) const { return groups.at(group); }
        // The group's text; empty for a group that took no part.
        QString text(const QString &subject, int group) const;
    };
    // Every match, in order, with positions.
    std::vector<Match> matches(const QString &text) const;
    // The first match at or after `from`, when there is one.
    std::optional<Match> firstMatch(const QString &text, qsizetype from = 0) const;
    // Every match replaced by what `replacement` makes of its groups.
    QString replacing(const QString &text, const std::function<QString(const QStringList &)> &replacement) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pacted
