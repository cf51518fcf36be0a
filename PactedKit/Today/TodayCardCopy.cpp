#include "PactedKit/Today/TodayCardCopy.h"

#include <QtCore/QStringList>
#include <QtCore/QTextBoundaryFinder>

namespace pacted::TodayCardCopy {

namespace {

const QStringList &separators()
{
    static const QStringList list{
        QStringLiteral(","),        QStringLiteral(";"),        QStringLiteral(":"),
        QStringLiteral(" \u00B7 "), QStringLiteral(" - "),      QStringLiteral(" \u2013 "),
        QStringLiteral(" \u2014 "), QStringLiteral(" ("),       QStringLiteral(". "),
        QStringLiteral("? "),       QStringLiteral("! "),
    };
    return list;
}

QStringList words(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Trims characters matching `trim` from both ends, by code point.
template <class Pred>
QString trimBoth(const QString &text, Pred trim)
{
    const auto points = text.toUcs4();
    qsizetype from = 0;
    qsizetype to = points.size();
    while (from < to && trim(points[from]))
        ++from;
    while (to > from && trim(points[to - 1]))
        --to;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()) + from, to - from);
}

bool isPunctuation(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

} // namespace

const QSet<QString> &abbreviations()
{
    static const QSet<QString> set = [] {
        QSet<QString> out;
        for (const char *word :
             {"mr",   "mrs",  "ms",   "mx",   "dr",    "prof",  "sr",   "jr",  "st",   "mt",
              "fr",   "rev",  "hon",  "gen",  "col",   "capt",  "lt",   "sgt", "gov",  "sen",
              "rep",  "pres", "supt", "vs",   "etc",   "e.g",   "i.e",  "approx", "dept", "univ",
              "assn", "bros", "inc",  "ltd",  "co",    "corp",  "no",   "vol", "fig",  "ch",
              "sec",  "pp",   "ave",  "rd",   "blvd",  "jan",   "feb",  "mar", "apr",  "jun",
              "jul",  "aug",  "sep",  "sept", "oct",   "nov",   "dec",  "mon", "tue",  "tues",
              "wed",  "thu",  "thur", "thurs", "fri",  "sat",   "sun",  "a.m", "p.m"})
            out.insert(QString::fromLatin1(word));
        return out;
    }();
    return set;
}

const QSet<QString> &trailingStopWords()
{
    static const QSet<QString> set = [] {
        QSet<QString> out;
        for (const char *word :
             {"a",     "an",   "the",   "and",  "or",    "but",   "to",   "of",   "for",
              "with",  "about", "in",   "on",   "at",    "by",    "from", "into", "as",
              "so",    "my",   "your",  "our",  "their", "his",   "her",  "then", "when",
              "if",    "before", "after", "until", "via", "per",  "is",   "are",  "was",
              "its",   "this", "that",  "these", "those"})
            out.insert(QString::fromLatin1(word));
        return out;
    }();
    return set;
}

QString trimTrailingPunctuation(const QString &text)
{
    static const QString trailing = QStringLiteral(",;:-\u2013\u2014\u00B7(");
    const auto trimSpaces = [](const QString &t) {
        return trimBoth(t, [](char32_t c) { return c == U' ' || c == U'\t'; });
    };
    QString out = trimSpaces(text);
    while (!out.isEmpty() && trailing.contains(out.back())) {
        out.chop(1);
        out = trimSpaces(out);
    }
    return out;
}

std::optional<qsizetype> clauseBreak(const QString &separator, const QString &text)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype match = text.indexOf(separator, from, Qt::CaseSensitive);
        if (match < 0)
            return std::nullopt;
        if (separator != QStringLiteral(". "))
            return match;
        const QStringList before = words(text.left(match));
        if (before.isEmpty())
            return match;
        const QString last = trimBoth(before.back(), [](char32_t c) {
                                 return c == U'(' || c == U'"' || c == U'\'' || c == U'\u201C'
                                     || c == U'\u2018';
                             }).toLower();
        const auto points = last.toUcs4();
        const bool initial = points.size() == 1 && QChar::isLetter(points[0]);
        if (initial || abbreviations().contains(last)) {
            from = match + separator.size();
            continue;
        }
        return match;
    }
}

std::optional<QString> firstClause(const QString &text)
{
    std::optional<qsizetype> earliest;
    for (const QString &separator : separators()) {
        const auto at = clauseBreak(separator, text);
        if (at && (!earliest || *at < *earliest))
            earliest = at;
    }
    if (!earliest)
        return std::nullopt;
    const QString clause = trimTrailingPunctuation(text.left(*earliest));
    if (words(clause).size() < 2)
        return std::nullopt;
    return clause;
}

QString shortTitle(const QString &title, int limit)
{
    QStringList pieces;
    {
        QString current;
        for (const QChar c : title) {
            if (c.isSpace()) {
                if (!current.isEmpty())
                    pieces << current;
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.isEmpty())
            pieces << current;
    }
    const QString collapsed = pieces.join(QLatin1Char(' '));
    if (collapsed.size() <= limit)
        return collapsed;
    if (const auto clause = firstClause(collapsed); clause && clause->size() <= limit)
        return *clause;
    const int budget = std::max(limit - 1, 1);
    QStringList taken;
    qsizetype length = 0;
    for (const QString &word : words(collapsed)) {
        const qsizetype next = taken.isEmpty() ? word.size() : length + 1 + word.size();
        if (next > budget)
            break;
        taken << word;
        length = next;
    }
    while (taken.size() >= 2) {
        const QString last = trimBoth(taken.back().toLower(), isPunctuation);
        if (!trailingStopWords().contains(last))
            break;
        taken.removeLast();
    }
    QString text;
    if (!taken.isEmpty()) {
        text = trimTrailingPunctuation(taken.join(QLatin1Char(' ')));
        if (taken.size() > 1 && text.endsWith(QStringLiteral("'s")))
            text.chop(2);
        if (taken.size() > 1 && text.endsWith(QStringLiteral("\u2019s")))
            text.chop(2);
    } else {
        text = firstGraphemes(collapsed, budget);
    }
    return text + QStringLiteral("\u2026");
}

} // namespace pacted::TodayCardCopy
