#pragma once

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QTextBoundaryFinder>

namespace pacted::text {

// Unicode letters, marks and numbers: the alphanumeric class of area keys,
// slugs and plan words.
inline bool isAlphanumeric(char32_t c)
{
    const auto category = QChar::category(c);
    return QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing
           || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
}

// The number of user-perceived characters (grapheme clusters).
inline qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace pacted::text
