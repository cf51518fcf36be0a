#include "PactedKit/Goals/GoalCountNoun.h"

#include "PactedKit/Text/IcuRegex.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <algorithm>

namespace pacted::GoalCountNoun {

namespace {

constexpr std::pair<const char *, const char *> table[] = {
    {"applications", "application"}, {"books", "book"}, {"calls", "call"}, {"chapters", "chapter"},
    {"classes", "class"}, {"conversations", "conversation"}, {"days", "day"}, {"dollars", "dollar"},
    {"drafts", "draft"}, {"emails", "email"}, {"glasses", "glass"}, {"hours", "hour"},
    {"kgs", "kg"}, {"lbs", "lb"}, {"lessons", "lesson"}, {"meals", "meal"},
    {"miles", "mile"}, {"minutes", "minute"}, {"months", "month"}, {"nights", "night"},
    {"pages", "page"}, {"places", "place"}, {"posts", "post"}, {"pounds", "pound"},
    {"reps", "rep"}, {"runs", "run"}, {"seconds", "second"}, {"sessions", "session"},
    {"sets", "set"}, {"steps", "step"}, {"times", "time"}, {"walks", "walk"},
    {"weeks", "week"}, {"words", "word"}, {"workouts", "workout"}, {"years", "year"},
};

const QHash<QString, QString> &singulars()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> out;
        for (const auto &[plural, singular] : table)
            out.insert(QString::fromLatin1(plural), QString::fromLatin1(singular));
        return out;
    }();
    return map;
}

const IcuRegex &afterOnePattern()
{
    static const QString text = [] {
        QStringList plurals;
        for (const auto &entry : table)
            plurals << QString::fromLatin1(entry.first);
        // Longer nouns first, so a shorter one never wins a prefix.
        std::stable_sort(plurals.begin(), plurals.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        return QStringLiteral("(?<![\\d.,:$\u00a3\u20ac/+-])\\b1(\\s+)(") + plurals.join(QLatin1Char('|')) + QStringLiteral(")\\b");
    }();
    static const IcuRegex compiled(text, IcuRegex::CaseInsensitive);
    return compiled;
}

} // namespace

std::optional<QString> singularOf(const QString &lowercasePlural)
{
    const auto it = singulars().constFind(lowercasePlural);
    if (it == singulars().constEnd())
        return std::nullopt;
    return *it;
}

QString matchingCapital(const QString &singular, const QString &replacedWord)
{
    if (replacedWord.isEmpty() || !replacedWord.front().isUpper() || singular.isEmpty())
        return singular;
    return singular.left(1).toUpper() + singular.mid(1);
}

QString singularizeAfterOne(const QString &text)
{
    const IcuRegex &pattern = afterOnePattern();
    if (!text.contains(QLatin1Char('1')) || !pattern.isValid())
        return text;
    QString out = text;
    const auto matches = pattern.matchSpans(text);
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        const IcuRegex::Span noun = (*it)[2];
        const QString word = text.mid(noun.start, noun.length);
        if (const auto singular = singularOf(word.toLower()))
            out.replace(noun.start, noun.length, matchingCapital(*singular, word));
    }
    return out;
}

QString singularUnit(const QString &unit)
{
    qsizetype start = 0;
    qsizetype end = unit.size();
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && isBlank(unit[start]))
        ++start;
    while (end > start && isBlank(unit[end - 1]))
        --end;
    const QString trimmed = unit.mid(start, end - start);
    qsizetype wordEnd = 0;
    while (wordEnd < trimmed.size() && !trimmed[wordEnd].isSpace())
        ++wordEnd;
    const QString first = trimmed.left(wordEnd);
    const QString rest = trimmed.mid(wordEnd);
    const QString lower = first.toLower();
    if (const auto singular = singularOf(lower))
        return matchingCapital(*singular, first) + rest;
    const bool allLetters = std::all_of(first.begin(), first.end(), [](QChar c) { return c.isLetter(); });
    if (first.size() >= 5 && allLetters && lower.endsWith(QLatin1Char('s')) && !lower.endsWith(QLatin1String("ss"))
        && !lower.endsWith(QLatin1String("us")) && !lower.endsWith(QLatin1String("is")) && !lower.endsWith(QLatin1String("ies")))
        return first.chopped(1) + rest;
    return unit;
}

} // namespace pacted::GoalCountNoun
